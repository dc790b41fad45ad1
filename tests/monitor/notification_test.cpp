// The new-mail notification's title and text, and which listed message is
// the newest.
#include "monitor/notification.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MailNotification, CountSenderAndSubject) {
  const struct {
    int count;
    const char* from;
    const char* subject;
    const char* title;
    const char* text;
  } cases[] = {
      {1, "Ann Smith", "Lunch?", "1 new message", "Ann Smith\nLunch?"},
      {3, "Bob", "<no subject>", "3 new messages", "Bob\n<no subject>"},
      {0, "Bob", "x", "0 new messages", "Bob\nx"},
      {250, nullptr, nullptr, "250 new messages", "Mail: 250"},  // none listed: the caption
  };
  for (const auto& c : cases) {
    const MailNotification n = formatMailNotification(c.count, c.from, c.subject, "Mail: 250");
    EXPECT_EQ(std::string(n.title.data()), c.title) << c.count;
    EXPECT_EQ(std::string(n.text.data()), c.text) << c.count;
  }
  // 55-character fields always fit; a longer fallback is cut to the field.
  const std::string longCaption(400, 'c');
  const MailNotification n = formatMailNotification(2, nullptr, nullptr, longCaption.c_str());
  EXPECT_EQ(std::string(n.text.data()), std::string(n.text.size() - 1, 'c'));
}

TEST(MailNotification, NewestListedIndex) {
  const struct {
    int listed;
    bool reverse;
    int index;
  } cases[] = {{0, false, -1}, {0, true, -1}, {-3, false, -1}, {1, false, 0},
               {1, true, 0},   {3, false, 2}, {3, true, 0},    {100, false, 99}};
  for (const auto& c : cases)
    EXPECT_EQ(newestListedIndex(c.listed, c.reverse), c.index) << c.listed << " " << c.reverse;
}

}  // namespace
