/*
 * Checks the JSON writer: the string escaping table case by case, and that a chained Writer puts
 * commas between members and elements, a colon after each key, and no spaces anywhere.
 */
#include "common/json/writer.h"

#include <gtest/gtest.h>

namespace json {
namespace {

TEST(JsonStringTest, EscapesForTheAgent) {
  // Each case pairs raw input bytes with the full quoted output, so the surrounding quote
  // characters are part of every expected string.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {"\n\r\t\b\f\x01\x1f", "\"\\n\\r\\t\\b\\f\\u0001\\u001f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"ok\xff", "\"ok\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate is invalid
      {"é€😀\x7f", "\"é€😀\x7f\""},
      {std::string("\0", 1), "\"\\u0000\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonWriterTest, CompactNestedValues) {
  std::string out;
  Writer w(out);
  w.BeginObject()
      .Key("a").Int(-1)
      .Key("b").BeginArray().Bool(true).Null().Uint(2).EndArray()
      .Key("c").BeginObject().EndObject()
      .Key("d").BeginArray().EndArray()
      .Key("e").Raw("{\"x\":1}")
      .EndObject();
  // Empty containers stay "{}" and "[]", and Raw inserts its text unchanged as the value of "e".
  EXPECT_EQ(out, "{\"a\":-1,\"b\":[true,null,2],\"c\":{},\"d\":[],\"e\":{\"x\":1}}");
}

}  // namespace
}  // namespace json
