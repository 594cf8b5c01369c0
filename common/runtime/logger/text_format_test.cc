#include "common/runtime/logger/text_format.h"

#include <gtest/gtest.h>

#include "common/runtime/logger/caller.h"

namespace logger {
namespace {

const base::Time kAt = base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 123456789});

TEST(TextFormatTest, ExactLines) {
  struct Case {
    TextRecord record;
    const char* want;
  } cases[] = {
      {{kAt, "HOST01", "DAVADAVI-ZE-DADARE", "t1", "/src/handler/server.cc", 57, "ERROR ", "SERVER_ERROR error details: boom"},
       "2026/02/05 10:11:12.123456 HOST01 DAVADAVI-ZE-DADARE t1 handler/server.cc:57: ERROR  SERVER_ERROR error details: boom\n"},
      // Zero microseconds still print six digits; an empty transaction id leaves two spaces.
      {{base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 999}), "H", "S", "", "a/b.cc", 1, "INFO  ", "m"},
       "2026/02/05 10:11:12.000000 H S  a/b.cc:1: INFO   m\n"},
      // A message ending in a line feed gets no second one; a bare file name prints whole.
      {{kAt, "H", "S", "t", "main.cc", 9, "WARN  ", "done\n"},
       "2026/02/05 10:11:12.123456 H S t main.cc:9: WARN   done\n"},
      // Unknown position; an empty message still ends the line.
      {{kAt, "H", "S", "t", nullptr, 0, "DEBUG ", ""}, "2026/02/05 10:11:12.123456 H S t ????:0: DEBUG  \n"},
      // Times print in UTC whatever offset they carry.
      {{base::Time::FromUnix(kAt.UnixSeconds(), 5000, 3600), "H", "S", "t", "x/y", 2, "INFO  ", "m"},
       "2026/02/05 10:11:12.000005 H S t x/y:2: INFO   m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLine(c.record), c.want);
}

TEST(CallerTest, TrimmedToLastDirectoryAndFile) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/work/main/src/handler/server.cc", "handler/server.cc"},
      // The Windows builds map the tree's path away: the same short forms.
      {"src/handler/server.cc", "handler/server.cc"},
      {"src/main.cc", "src/main.cc"},
      {"handler/server.cc", "handler/server.cc"},
      {"server.cc", "server.cc"},
      {"/server.cc", "/server.cc"},
      {"C:\\src\\server.cc", "C:\\src\\server.cc"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimmedPath(c.path), c.want) << c.path;
  EXPECT_EQ(JsonCaller("/a/b/c.cc", 7), "b/c.cc:7");
  EXPECT_EQ(JsonCaller(nullptr, 0), "undefined");
}

}  // namespace
}  // namespace logger
