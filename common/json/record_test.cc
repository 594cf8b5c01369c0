/*
 * Tests encoding through Record tables and a round trip through Decode. Doc covers every field
 * kind, including the written-only List and Texts and the read-only Any, so a single Encode shows
 * table order, escaping and number forms together. The round trip shows which keys are read back:
 * written-only lists are skipped, while the Any field sees its encoded null.
 */
#include "common/json/record.h"

#include <optional>

#include <gtest/gtest.h>

#include "common/json/reader.h"

namespace json {
namespace {

struct Item {
  std::string name;
  int32_t rank = 0;
};

struct Doc {
  std::string title;
  bool on = false;
  uint8_t level = 0;
  int64_t big = 0;
  std::string code;
  Item item;
  std::optional<std::vector<Item>> items;
  std::optional<std::vector<std::string>> tags;
  int64_t seen_any = 0;
};

// Codes must be exactly two bytes, so the round trip's "ab" passes through this parser on
// decoding.
base::Result<std::string> ParseCode(std::string_view s) {
  if (s.size() != 2) return base::NewError("bad code");
  return std::string(s);
}
void AppendCode(std::string& out, const std::string& code) { AppendString(out, code); }


const Record<Item>& ItemRecord() {
  static const Record<Item>& r = *new Record<Item>("test.Item", {
      Field<Item>("name", &Item::name),
      Field<Item>("rank", &Item::rank),
  });
  return r;
}

const Record<Doc>& DocRecord() {
  static const Record<Doc>& r = *new Record<Doc>("test.Doc", {
      Field<Doc>("title", &Doc::title),
      Field<Doc>("on", &Doc::on),
      Field<Doc>("level", &Doc::level),
      Field<Doc>("big", &Doc::big),
      Field<Doc>("code", &Doc::code, "test.Code", &ParseCode, &AppendCode),
      Field<Doc>("item", &Doc::item, ItemRecord()),
      Field<Doc>::List("items", &Doc::items, ItemRecord()),
      Field<Doc>::Texts("tags", &Doc::tags),
      Field<Doc>::Any("any", [](Doc& d, const Value&) {
        ++d.seen_any;
        return base::Error();
      }),
  });
  return r;
}

TEST(JsonRecordEncodeTest, WritesEveryFieldInTableOrder) {
  Doc d;
  d.title = "a<b>\"c\"";
  d.on = true;
  d.level = 255;
  // Written as minus max minus one because the literal 9223372036854775808 does not fit int64
  // before negation.
  d.big = -9223372036854775807 - 1;
  d.code = "xy";
  d.item = {"in", -3};
  d.items = std::vector<Item>{{"one", 1}, {"two", 2}};
  d.tags = std::vector<std::string>{"t&"};
  EXPECT_EQ(Encode(DocRecord(), d),
            R"({"title":"a\u003cb\u003e\"c\"","on":true,"level":255,"big":-9223372036854775808,)"
            R"("code":"xy","item":{"name":"in","rank":-3},)"
            R"("items":[{"name":"one","rank":1},{"name":"two","rank":2}],"tags":["t\u0026"],"any":null})");
}

// An empty optional writes null, while an engaged but empty vector writes [], so absent and empty
// stay distinct.
TEST(JsonRecordEncodeTest, AbsentAndEmptyListsDiffer) {
  Doc d;
  EXPECT_NE(Encode(DocRecord(), d).find(R"("items":null,"tags":null)"), std::string::npos);
  d.items.emplace();
  d.tags = std::vector<std::string>{};
  EXPECT_NE(Encode(DocRecord(), d).find(R"("items":[],"tags":[])"), std::string::npos);
}

TEST(JsonRecordEncodeTest, AppendsToWhatIsThereAndKeysAreEscaped) {
  struct Odd {
    int32_t v = 7;
  };
  // The key goes through AppendString when the prefix is built, so it is escaped like any value.
  static const Record<Odd>& odd = *new Record<Odd>("test.Odd", {Field<Odd>("<k>", &Odd::v)});
  struct Empty {};
  static const Record<Empty>& empty = *new Record<Empty>("test.Empty", {});
  // Append adds to the existing text without clearing it, and a table with no fields writes {}.
  std::string out = "[";
  Append(out, odd, Odd{});
  out += ',';
  Append(out, empty, Empty{});
  EXPECT_EQ(out, R"([{"\u003ck\u003e":7},{})");
}

// The same table decodes what it encoded; written-only keys are not read back.
TEST(JsonRecordEncodeTest, DecodingTheEncodingGivesTheRecordBack) {
  Doc d;
  // Characters the writer escapes must decode back to the same bytes.
  d.title = "line\nbreak \xe2\x80\xa8";
  d.on = true;
  d.level = 9;
  d.big = 1234567890123;
  d.code = "ab";
  d.item = {"nested", 42};
  d.items = std::vector<Item>{{"x", 1}};
  const std::string text = Encode(DocRecord(), d);

  Doc back;
  ASSERT_FALSE(Decode(text, ParseMode::kWholeText, DocRecord(), &back));
  EXPECT_EQ(back.title, d.title);
  EXPECT_EQ(back.on, d.on);
  EXPECT_EQ(back.level, d.level);
  EXPECT_EQ(back.big, d.big);
  EXPECT_EQ(back.code, "ab");
  EXPECT_EQ(back.item.name, "nested");
  EXPECT_EQ(back.item.rank, 42);
  EXPECT_FALSE(back.items.has_value());
  EXPECT_FALSE(back.tags.has_value());
  // The encoded "any":null still reaches the Any setter once, since Any accepts null.
  EXPECT_EQ(back.seen_any, 1);
}

}  // namespace
}  // namespace json
