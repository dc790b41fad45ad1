// Shared set-up of the filter and sound tests: the library bound, a clean
// message, and side files written next to a configuration file name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/actionport.h"
#include "headers/headertable.h"
#include "regex/rexbind.h"
#include "tests/actions/doubles.h"

namespace fixtures {

template <std::size_t N>
void setText(std::array<char, N>& field, const char* text) {
  std::snprintf(field.data(), N, "%s", text);
}

// The message under test: entry texts and the shared raw/sender copies.
struct Message {
  const char* from = "";
  const char* subject = "";
  const char* rawFrom = "";
  const char* rawSubject = "";
  const char* sender = "";
  const char* rawSender = "";
};

inline HeaderEntry applyMessage(const Message& message) {
  HeaderEntry entry{};
  setText(entry.from, message.from);
  setText(entry.subject, message.subject);
  setText(rawFrom, message.rawFrom);
  setText(rawSubject, message.rawSubject);
  setText(senderText, message.sender);
  setText(rawSender, message.rawSender);
  return entry;
}

// A configuration path in the scratch directory whose side files hold the
// given contents (nullptr: no such file).
inline std::string configWith(const std::string& stem, const char* filterFile,
                              const char* soundFile) {
  if (filterFile != nullptr) doubles::writeScratchFile(stem + ".FLT", filterFile);
  if (soundFile != nullptr) doubles::writeScratchFile(stem + ".TDS", soundFile);
#ifdef _WIN32
  return doubles::scratchDirectory() + "\\" + stem + ".INI";
#else
  return doubles::scratchDirectory() + "/" + stem + ".INI";
#endif
}

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadRegexLibrary()) << "TDBREX32.DLL must be beside the test";
    doubles::clear();
    attachActions(doubles::actionsPort());
    clearRawHeaders();
  }
};

}  // namespace fixtures
