/*
 * Turns the text of a test's data file into a StandinBook in one pass, line by line. A section
 * head appends a record and decides where later key lines go, so a key line changes the most
 * recent record. Lookups then search that book by name, and a password can be reduced to a
 * fingerprint for logging. Bad input is skipped or read as zero rather than reported.
 */
#include "tests/standins/rasapi32/phonebook.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Base 0 lets strtoul take decimal and 0x forms, and a leading zero means octal: "0x5" gives 5,
// "010" gives 8.
std::uint32_t number(std::string_view s) {
  const std::string text(trim(s));
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

std::string name(std::string_view s) {
  s = trim(s);
  return std::string(s.substr(0, StandinNameMax));
}

void entryKey(StandinEntry& e, std::string_view key, std::string_view value) {
  const std::string v(value);
  if (key == "phone") e.phone = v;
  else if (key == "callback") e.callback = v;
  else if (key == "user") e.user = v;
  else if (key == "domain") e.domain = v;
  else if (key == "password") { e.password = v; e.hasPassword = true; }
  else if (key == "secret") { e.secret = v; e.hasSecret = true; }
  else if (key == "step") e.stepMs = number(value);
  else if (key == "params") {
    const std::string_view t = trim(value);
    // Both "fail 623" and "fail623" give 623, since number() trims what follows the first four
    // characters.
    if (t.substr(0, 4) == "fail") e.paramsError = number(t.substr(4));
  } else if (key == "dial") {
    const std::string_view t = trim(value);
    if (t.substr(0, 4) == "fail") {
      e.dial = StandinDial::Fail;
      e.dialError = number(t.substr(4));
    } else if (t.substr(0, 4) == "stop") {
      e.dial = StandinDial::Stop;
      e.stopState = number(t.substr(4));
    } else {
      e.dial = StandinDial::Connect;
    }
  }
}

}  // namespace

StandinBook parseStandinBook(std::string_view text) {
  StandinBook book;
  enum { None, Entry, Up } section = None;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // Without a final newline find() gives npos, so the rest is the last line and the remaining
    // text becomes empty, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view head = line.substr(1, line.size() - 2);
      if (head.substr(0, 6) == "entry ") {
        book.entries.push_back({});
        book.entries.back().name = name(head.substr(6));
        section = Entry;
      } else if (head.substr(0, 3) == "up ") {
        book.up.push_back({});
        book.up.back().name = name(head.substr(3));
        section = Up;
      } else {
        section = None;
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    // Only the line's outer blanks are gone, so a text value keeps blanks right after the '='.
    const std::string_view value = line.substr(eq + 1);
    if (section == Entry) {
      entryKey(book.entries.back(), key, value);
    } else if (section == Up && key == "state") {
      const std::string_view t = trim(value);
      book.up.back().state = t == "connected" ? StandinConnected : number(t);
    }
  }
  return book;
}

const StandinEntry* findStandinEntry(const StandinBook& book, std::string_view name) {
  // The first of several entries with one name wins; the pointer is into the book and lasts only
  // while its entries stay unchanged.
  for (const StandinEntry& e : book.entries)
    if (e.name == name) return &e;
  return nullptr;
}

std::string describePassword(std::string_view password) {
  if (password.empty()) return "none";
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : password) {
    hash ^= c;
    hash *= 16777619u;
  }
  char text[48];
  std::snprintf(text, sizeof text, "len:%u,fnv:%08x", static_cast<unsigned>(password.size()),
                static_cast<unsigned>(hash));
  return text;
}
