#pragma once
// Patterns and texts with the expected answer, shared by the native test of
// the matcher and the test of TDBREX32.DLL's exports, so both prove the same
// dialect. Texts and patterns are exactly what the library is given.
#include <string>
#include <vector>

struct MatchCase {
  std::string pattern;
  std::string text;
  bool matches;
};

inline std::vector<MatchCase> matchCases() {
  std::vector<MatchCase> cases = {
      // The dialect's reference examples.
      {"^abc", "abcdef", true},
      {"^abc", "xabc", false},
      {"def$", "abcdef", true},
      {"def$", "defx", false},
      {"b.d", "abcde", true},
      {"a\\.b", "a.b", true},
      {"a\\.b", "axb", false},
      {"[a-c]x", "bx", true},
      {"[^a-c]x", "dx", true},
      {"[^a-c]x", "bx", false},
      {"[-a]", "-", true},
      {"[z-a]", "a", true},
      {"ab?c", "ac", true},
      {"ab?c", "abc", true},
      {"a?ab", "ab", false},
      {"colou*r", "color", true},
      {"x+", "abc", false},
      {"x*", "abc", true},
      {"^", "", true},
      {"^$", "", true},
      {"$", "", true},
      {"x*", "", false},
      {"abc", "ABC", false},

      // Patterns that do not compile match nothing, not even their own text.
      {"*foo", "*foo", false},
      {"*foo", "foo", false},
      {"+a", "a", false},
      {"^*", "anything", false},
      {"^", "anything", true},
      {"a**", "aaa", false},
      {"a*?", "aaa", false},
      {"\nabc", "abc", false},
      {"", "abc", false},
      {"", "", false},

      // Anchors and ".".
      {"a.c", "a\nc", false},
      {"ab.", "ab", false},
      {".", "\n", false},
      {"a^b", "a^b", true},
      {"a^b", "ab", false},
      {"^b", "a\nb", false},
      {"a$b", "a$b", true},
      {"$$", "x$", true},
      {"a$", "a\nb", true},
      {"$", "abc", false},
      {"$", "\nabc", true},
      {"$", "a\n", false},
      {"a$*b", "ab", true},
      {"a$*b", "a$$b", true},
      {"^$", "a", false},

      // Repetition: "*" and "+" give back, "?" never does.
      {"a*ab", "aaab", true},
      {"a.*b", "axxbyy", true},
      {"a+b", "b", false},
      {"a+b", "xaab", true},
      {"a?a", "a", false},
      {"a?a", "aa", true},
      {".*x", "abc", false},
      {"[ab]+c", "abbac", true},

      // Start positions: the first one that matches decides.
      {"x*$", "ab", false},
      {"b*$", "ab", true},
      {"x?$", "a\nx", false},
      {"x*", "x", true},

      // Classes.
      {"[^-a]x", "-x", false},
      {"[^-a]x", "bx", true},
      {"[abc", "b", true},
      {"[abc", "d", false},
      {"[]a", "a", false},
      {"[]a", "]a", false},
      {"[^]a", "xa", true},
      {"[\\]]", "]", true},
      {"[\\t]", "\t", true},
      {"[\\t]", "t", false},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[a-\\n]", "n", true},
      {"[a-\\n]", "_", true},
      {"[a-\\n]", "b", false},
      {"[0-9][0-9]", "a12", true},
      {"[^a]", "\n", true},
      {"[a\\", "\\", true},
      {"[\\t-z]", "\t", true},  // the escape is a member; the range starts at "t"
      {"[\\t-z]", "u", true},
      {"[\\t-z]", "s", false},

      // Escapes (letters in either case).
      {"a\\sb", "a b", true},
      {"a\\Sb", "a b", true},
      {"\\t", "x\ty", true},
      {"\\T", "x\ty", true},
      {"\\e", "\x1b", true},
      {"\\b", "\b", true},
      {"\\f", "\f", true},
      {"\\r", "\r", true},
      {"\\n", "a\nb", true},
      {"\\x41", "A", true},
      {"\\X7e", "~", true},
      {"\\x4142", "\x14" "2", true},
      {"\\xb", "\x0b", true},
      {"a\\x", "ba", true},
      {"a\\xq", "ab", true},
      {"\\^a", "\x01", true},
      {"\\^A", "\x01", true},
      {"\\^[", "\x1b", true},
      {"\\101", "A", true},
      {"\\1011", "A1", true},
      {"\\7", "\a", true},
      {"\\777", "\xff", true},
      {"\\8", "8", true},
      {"\\.", "x", false},
      {"\\*a", "*a", true},
      {"\\\\", "\\", true},
      {"\\[a", "[a", true},
      {"a\\$", "a$", true},
      {"a\\$", "a", false},
      {"a\\", "a\\", true},
      {"a\\", "ab", false},
      {"a\\^", "a^", true},
      {"a\\^", "a", false},

      // The pattern ends at its first newline.
      {"ab\ncd", "xab", true},

      // 8-bit characters compare by their whole code.
      {"\xe9t\xe9", "l'\xe9t\xe9", true},
      {"i", "\xe9", false},
      {"[i]", "\xe9", false},
      {"[^i]", "\xe9", true},
      {"[\xe0-\xfc]", "\xe9", true},
      {".", "\xe9", true},
      {"\\xe9", "\xe9", true},
  };

  // The size rule: 127 units compile, 128 do not.
  const std::string a127(127, 'a');
  cases.push_back({a127, a127, true});
  cases.push_back({a127 + "a", a127 + "a", false});
  std::string classes7;
  for (int i = 0; i < 7; ++i) classes7 += "[a]";
  cases.push_back({classes7 + "aaaaaaaa", std::string(15, 'a'), true});
  cases.push_back({classes7 + "aaaaaaaaa", std::string(16, 'a'), false});
  std::string stars63;
  for (int i = 0; i < 63; ++i) stars63 += "a*";
  cases.push_back({stars63 + "b", "aaab", true});
  cases.push_back({stars63 + "a*b", "aaab", false});
  return cases;
}

// Printable form of a pattern or text for failure messages.
inline std::string shown(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}
