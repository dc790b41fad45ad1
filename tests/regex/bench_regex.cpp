// Benchmark of the matcher (host tree, optimised; run by scripts/bench.sh):
// 100 typical filter patterns against 10,000 header texts of up to 127
// characters, then a search for the slowest 127-unit pattern against a
// 127-character text.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "regex/matcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// Makes 100 patterns from 25 bases in four rounds: unchanged, with "s?" appended, with "^.*" in
// front, and with "[^a-z]" in front. An anchor that is no longer at its end of the pattern becomes
// an ordinary character, so "^.*^spam" looks for a literal "^".
std::vector<std::string> typicalPatterns() {
  const char* base[] = {
      "^spam",        "free",          "viagra",         "make money",    "[0-9]+% off",
      "^re: ",        "newsletter$",   "unsubscribe",    "win.*prize",    "\\$\\$\\$",
      "@example\\.com$", "^mailer-daemon", "lottery",    "urgent.*reply", "^\\[list\\]",
      "casino",       "loan[s]? approved", "cheap",      "act now",       "!!!+",
      "^undeliverable", "weight loss", "click here",     "^fwd?:",        "[a-z]+@[a-z]+\\.ru",
  };
  std::vector<std::string> out;
  for (int round = 0; out.size() < 100; ++round) {
    for (const char* b : base) {
      if (out.size() == 100) break;
      std::string p = b;
      if (round == 1) p += "s?";
      if (round == 2) p = "^.*" + p;
      if (round == 3) p = "[^a-z]" + p;
      out.push_back(p);
    }
  }
  return out;
}

std::vector<std::string> headerTexts(std::size_t count) {
  const char* words[] = {"re:", "fwd:", "meeting", "free", "offer", "john", "smith",
                         "<john@example.com>", "report", "q3", "spam", "news", "click",
                         "here", "win", "a", "prize", "100%", "off", "urgent", "reply",
                         "lottery", "\"mary\"", "<m@x.ru>", "list", "[list]", "update"};
  // The fixed seed gives the same texts on each run with the same standard library, which keeps
  // timings comparable.
  std::mt19937 rng(12345);
  // Both bounds of the distribution are inclusive, hence the minus one.
  std::uniform_int_distribution<int> pick(0, sizeof words / sizeof *words - 1);
  std::uniform_int_distribution<int> len(1, 127);
  std::vector<std::string> out;
  out.reserve(count);
  while (out.size() < count) {
    const std::size_t target = len(rng);
    std::string t;
    while (t.size() < target) {
      if (!t.empty()) t += ' ';
      t += words[pick(rng)];
    }
    // Words are added until the target is reached, then the excess is cut, so the length is exact
    // but the last word may be broken: with target 5, "re: meeting" becomes "re: m".
    t.resize(target);
    out.push_back(t);
  }
  return out;
}

// Seconds of one match, the best of a few runs.
double timeOne(const CompiledPattern& p, const std::string& text, bool& result) {
  // Starts far above any real time so that the first run replaces it. The minimum of three runs is
  // the one least disturbed by other work on the machine.
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    result = patternMatches(p, text.c_str());
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Joins random pieces up to 127 units, the largest size that compiles. A class costs 18 units
// however short its text, so the units are counted apart from the string length.
std::string randomPattern(std::mt19937& rng) {
  // Pieces with their unit cost: elements likely to backtrack on "aaa...".
  static const struct { const char* text; int units; } pieces[] = {
      {"a*", 2}, {".*", 2}, {"a+", 2}, {".+", 2}, {"a?", 2}, {"a", 1}, {".", 1},
      {"[a]*", 18}, {"[^b]+", 18}, {"b", 1}, {"a*b", 3}, {"$", 1}};
  std::uniform_int_distribution<int> pick(0, sizeof pieces / sizeof *pieces - 1);
  std::string p;
  int units = 0;
  // The cap on tries ends the loop even when the pieces drawn no longer fit. At 110 units, for
  // example, a class would make 128 and is skipped, while "a*" still fits.
  for (int tries = 0; tries < 400 && units < 127; ++tries) {
    const auto& piece = pieces[pick(rng)];
    if (units + piece.units > 127) continue;
    p += piece.text;
    units += piece.units;
  }
  return p;
}

}  // namespace

int main() {
  const auto patterns = typicalPatterns();
  const auto texts = headerTexts(10000);
  // Allocated before the clock starts, so the compile time leaves out the vector's own allocation.
  std::vector<CompiledPattern> compiled(patterns.size());
  const auto c0 = Clock::now();
  for (std::size_t i = 0; i < patterns.size(); ++i) compilePattern(patterns[i].c_str(), compiled[i]);
  const double compileSeconds = std::chrono::duration<double>(Clock::now() - c0).count();

  long found = 0, calls = 0;
  const auto m0 = Clock::now();
  for (const auto& text : texts) {
    for (const auto& p : compiled) {
      // A hit adds 1 and a miss 0. The sum is printed later, so the calls cannot be dropped as
      // unused work.
      found += patternMatches(p, text.c_str());
      ++calls;
    }
  }
  const double matchSeconds = std::chrono::duration<double>(Clock::now() - m0).count();
  std::printf("compiled %zu patterns in %.3f ms\n", patterns.size(), compileSeconds * 1e3);
  std::printf("%ld matches (%ld hits) in %.3f s: %.0f matches per second\n", calls, found,
              matchSeconds, calls / matchSeconds);

  // Worst case: hand-made shapes, then random 127-unit patterns against texts
  // of 127 "a" (and one "b" at the end), keeping the slowest.
  std::vector<std::string> candidates;
  std::string s;
  // 63 pairs of two units make 126, and the final "b" fills the limit of 127. The shapes below
  // reach 127 the same way.
  for (int i = 0; i < 63; ++i) s += "a*";
  candidates.push_back(s + "b");
  s.clear();
  for (int i = 0; i < 63; ++i) s += ".*";
  candidates.push_back(s + "b");
  s.clear();
  for (int i = 0; i < 63; ++i) s += ".+";
  candidates.push_back(s + "b");
  s.clear();
  // Seven classes of 18 units are also 126.
  for (int i = 0; i < 7; ++i) s += "[a]*";
  candidates.push_back(s + "b");
  s.clear();
  // 42 groups of three units, a repeated "a" and a plain one, again make 126.
  for (int i = 0; i < 42; ++i) s += "a*a";
  candidates.push_back(s + "b");
  std::mt19937 rng(777);
  for (int i = 0; i < 3000; ++i) candidates.push_back(randomPattern(rng));

  // Without a "b" in the text, a pattern that ends in "b" can only fail after its repeats have
  // given back what they took. The other two texts put the "b" at the end and in the middle.
  const std::string allA(127, 'a');
  const std::string endB = std::string(126, 'a') + "b";
  const std::string midB = std::string(63, 'a') + "b" + std::string(63, 'a');
  double worst = 0;
  std::string worstPattern, worstText;
  int worstUnits = 0;
  bool worstResult = false;
  for (const auto& p : candidates) {
    CompiledPattern c;
    // Refused patterns are skipped, so only real matching is timed.
    if (compilePattern(p.c_str(), c) != patternCompiled) continue;
    for (const std::string* text : {&allA, &endB, &midB}) {
      bool result = false;
      const double t = timeOne(c, *text, result);
      // Strictly greater, so the first of equal times is kept.
      if (t > worst) {
        worst = t;
        worstPattern = p;
        worstText = *text;
        worstUnits = c.units;
        worstResult = result;
      }
    }
  }
  std::printf("worst of %zu patterns: \"%s\" (%d units) against \"%s\" (%zu chars): %s in %.1f us\n",
              candidates.size(), worstPattern.c_str(), worstUnits, worstText.c_str(),
              worstText.size(), worstResult ? "match" : "no match", worst * 1e6);
  return 0;
}
