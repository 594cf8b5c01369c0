/*
 * Checks Sprintf's output for each verb, flag and mismatch form, checks that Errorf records %w
 * causes by identity, and checks that AppendFormat escapes only what the arguments bring.
 */
#include "common/base/format.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(SprintfTest, VerbsOfTheMessages) {
  const Error boom = NewError("boom");
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("error details: %s", boom), "error details: boom"},
      {Sprintf("%v|%+v", boom, boom), "boom|boom"},
      {Sprintf("Status %d", 500), "Status 500"},
      {Sprintf("%d %d", int64_t{-7}, uint8_t{255}), "-7 255"},
      {Sprintf("%t %v", true, false), "true false"},
      {Sprintf("%X %x %X", 0x80240024u, 255, -26), "80240024 ff -1A"},
      {Sprintf("%X", 1), "1"},
      {Sprintf("%q", "a\"b\n\x01"), "\"a\\\"b\\n\\x01\""},
      {Sprintf("%q", "\xff""é"), "\"\\xffé\""},
      {Sprintf("%5s|%-5s|%05d", "ab", "ab", -42), "   ab|ab   |-0042"},
      {Sprintf("%.2s", "héllo"), "hé"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%v %v", 1.5, 1e21), "1.5 1e+21"},
      {Sprintf("%v", 100000.0), "100000"},
      {Sprintf("%.3f", 2.0), "2.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, MismatchesAreSpelledOut) {
  EXPECT_EQ(Sprintf("%d", "abc"), "%!d(string=abc)");
  EXPECT_EQ(Sprintf("%s", 5), "%!s(int=5)");
  EXPECT_EQ(Sprintf("%d %s"), "%!d(MISSING) %!s(MISSING)");
  EXPECT_EQ(Sprintf("x", 1, "y"), "x%!(EXTRA int=1, string=y)");
  EXPECT_EQ(Sprintf("%s", Error()), "%!s(<nil>)");
  EXPECT_EQ(Sprintf("%v", Error()), "<nil>");
  EXPECT_EQ(Sprintf("tail %"), "tail %!(NOVERB)");
}

TEST(SprintfTest, ValuesWithFieldNames) {
  const FmtValue v{"main.T", "{1 x}", "{A:1 B:x}"};
  EXPECT_EQ(Sprintf("%v / %+v", v, v), "{1 x} / {A:1 B:x}");
}

TEST(ErrorfTest, PercentWWrapsTheCause) {
  const Error reader = NewError("unexpected EOF");
  const Error err = Errorf("%s, %w", "ErrOsPatchingMsgListener", reader);
  EXPECT_EQ(err.Text(), "ErrOsPatchingMsgListener, unexpected EOF");
  EXPECT_TRUE(err.Is(reader));
  EXPECT_FALSE(err.Is(NewError("unexpected EOF")));  // identity, not text

  // Two %w verbs give two causes in the order of the verbs, even though the first cause already
  // wraps the second.
  const Error two = Errorf("%w: %w HResult: %X", err, reader, 0x80020009u);
  EXPECT_EQ(two.Text(), "ErrOsPatchingMsgListener, unexpected EOF: unexpected EOF HResult: 80020009");
  ASSERT_EQ(two.Causes().size(), 2u);
}

TEST(ErrorfTest, PercentWOfANonErrorDoesNotWrap) {
  const Error err = Errorf("%w", "text");
  // Without an Error argument, %w falls to the mismatch text and records nothing.
  EXPECT_EQ(err.Text(), "%!w(string=text)");
  EXPECT_TRUE(err.Causes().empty());
}

TEST(FormatTest, EscapingReachesOnlyWhatTheArgumentsBring) {
  std::string out;
  const std::array<FmtArg, 3> args{FmtArg("a\nb"), FmtArg(NewError("x\ry")), FmtArg(7)};
  // The trailing "\n" belongs to the format and stays a real line break, while the ones the
  // arguments bring are escaped. %q finds no fourth argument and writes the MISSING text.
  AppendFormat(out, "%s|%v|%d\n%q", args, nullptr, true);
  EXPECT_EQ(out, "a\\nb|x\\ry|7\n%!q(MISSING)");
  // DEL is escaped, while the two UTF-8 bytes of "é" pass through unchanged.
  EXPECT_EQ(EscapeControls("tab\there\x7f\xc3\xa9"), "tab\\there\\x7f\xc3\xa9");
}

}  // namespace
}  // namespace base
