/*
 * Tests the JSON reader in both parse modes and the record binding built on top of it. Parse and
 * Validate are checked for exact error texts, for where kFirstValue stops, for a depth limit of
 * 10000 that holds without recursion, and for lenient string decoding. Decode is checked against
 * the Outer and Inner tables for key matching, null and repeated keys, type error texts, and which
 * error wins when several occur. Each table-driven case streams its input on failure so the
 * failing case can be identified.
 */
#include "common/json/reader.h"

#include <gtest/gtest.h>

namespace json {
namespace {

// One input and its expected error text. It is shared by the syntax cases here and the binding
// cases below, and an empty want means success.
struct SyntaxCase {
  std::string text;
  std::string want;  // error text; "" for success
};

// In kWholeText mode the text must hold exactly one value with only whitespace around it. A cut
// value therefore reports end of input, and anything after the value reports "after top-level
// value". For "01", the leading zero ends the number, so the '1' is trailing text.
TEST(JsonParseTest, WholeTextSyntaxErrors) {
  // Non-printable offending bytes appear escaped inside the quotes of the message, so these
  // expectations pin the message formatting as well as the position.
  const SyntaxCase cases[] = {
      {"", "unexpected end of JSON input"},
      {" \t\r\n", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      // The end of the text reads as one space, so a cut literal names it.
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"1e+", "invalid character ' ' in exponent of numeric literal"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"\xff", "invalid character '\xc3\xbf' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"'", "invalid character '\\'' looking for beginning of value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"1 2 3", "invalid character '2' after top-level value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fxlse", "invalid character 'x' in literal false (expecting 'a')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.e", "invalid character 'e' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {" {\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\"} \n", ""},
      {"-0.5e-3", ""},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text, ParseMode::kWholeText);
    // Success maps to the empty string, so one want column covers both outcomes.
    EXPECT_EQ(r.error() ? r.error().Text() : "", c.want) << c.text;
  }
}

// kFirstValue reads one value and reports how many bytes it used, leading whitespace included. "
// [1,2]]" gives 2 + 5 = 7, and "123abc" stops at 3, because nothing after the value is examined.
// Without a value the errors read "EOF" or "unexpected EOF" rather than the whole-text message.
TEST(JsonParseTest, FirstValueReadsOnlyTheFirstValue) {
  struct Case {
    std::string text;
    std::string want_error;
    size_t want_length;
  } cases[] = {
      {"", "EOF", 0},
      {" \n\t", "EOF", 0},
      {"{\"a\":", "unexpected EOF", 0},
      {"tru", "unexpected EOF", 0},
      {"x", "invalid character 'x' looking for beginning of value", 0},
      {"[1,]", "invalid character ']' looking for beginning of value", 0},
      {"{\"a\":1} trailing garbage", "", 7},
      {"  [1,2]]", "", 7},
      {"123abc", "", 3},
      {"\"s\"x", "", 3},
      {"true", "", 4},
      {"7", "", 1},
  };
  for (const auto& c : cases) {
    auto r = Validate(c.text, ParseMode::kFirstValue);
    EXPECT_EQ(r.error() ? r.error().Text() : "", c.want_error) << c.text;
    // Only successful cases are checked for length.
    if (!r.error()) {
      EXPECT_EQ(r.value(), c.want_length) << c.text;
    }
  }
  // Parse in the same mode builds a tree from the first value alone, and the second object never
  // appears in the dump.
  auto v = Parse("{\"a\":1} {\"b\":2}", ParseMode::kFirstValue);
  ASSERT_FALSE(v.error());
  EXPECT_EQ(v.value().dump(), "{\"a\":1}");
}

// Depth 10000 is accepted and 10001 is rejected. A text made only of five million '[' reports the
// depth error rather than end of input, so the limit is hit while reading and the depth is counted
// without using the call stack.
TEST(JsonParseTest, NestingLimitWithoutRecursion) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(Parse(nested(10000), ParseMode::kWholeText).error());
  EXPECT_EQ(Parse(nested(10001), ParseMode::kWholeText).error().Text(), "exceeded max depth");
  // A hostile text far deeper than any stack could recurse.
  EXPECT_EQ(Parse(std::string(5000000, '['), ParseMode::kFirstValue).error().Text(), "exceeded max depth");
  // Each "{\"a\":" opens one object, so 10001 repetitions pass the limit before the missing values
  // could cause an end-of-input error. Validate applies the same limit as Parse.
  std::string objects;
  for (int i = 0; i < 10001; ++i) objects += "{\"a\":";
  EXPECT_EQ(Validate(objects, ParseMode::kWholeText).error().Text(), "exceeded max depth");
}

// String contents never cause a parse failure. Escapes decode to UTF-8, and each lone surrogate
// escape, invalid byte, byte of an encoded surrogate, or byte of a truncated sequence becomes one
// replacement character. A high surrogate followed by another high one yields one replacement, and
// the second pair still joins.
TEST(JsonParseTest, StringsDecodeLeniently) {
  // The last want is built with an explicit length because a NUL inside a C string literal would
  // end it.
  const std::pair<std::string, std::string> cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20ac")", "é€"},
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud800")", "\xef\xbf\xbd"},                       // lone high surrogate
      {R"("\udc00x")", "\xef\xbf\xbdx"},                     // lone low surrogate
      {R"("\ud800\u0041")", "\xef\xbf\xbd" "A"},             // high surrogate, then no low one
      {R"("\ud800\ud800\udc00")", "\xef\xbf\xbd\xf0\x90\x80\x80"},
      {"\"ok\xff\xfe\"", "ok\xef\xbf\xbd\xef\xbf\xbd"},       // each invalid byte
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // encoded surrogate
      {"\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd"},           // truncated sequence
      {"\"\\u0000\"", std::string("\0", 1)},
  };
  for (const auto& [text, want] : cases) {
    auto r = Parse(text, ParseMode::kWholeText);
    // ASSERT leaves the test on the first failure, so get below never runs on a failed result.
    ASSERT_FALSE(r.error()) << text << ": " << r.error().Text();
    EXPECT_EQ(r.value().get<std::string>(), want) << text;
  }
}

// Object members keep their text order, and a repeated key keeps its first position but takes the
// last value, so "z" stays first with 3. Numbers that fit int64 stay signed, larger ones within
// uint64 stay unsigned, and the rest become doubles. An exponent that overflows double fails the
// whole parse, while underflow gives a zero that keeps its sign, so -1e-400 dumps as -0.0.
TEST(JsonParseTest, TreeKeepsDocumentOrderAndNumberKinds) {
  auto r = Parse(R"({"z":1,"a":[true,null,"s"],"m":{"k":-2},"z":3,)"
                 R"("big":18446744073709551615,"f":1.5,"huge":1e999999999,"tiny":1e-400})",
                 ParseMode::kWholeText);
  // With no record involved, the error names the number as written and the target type float64.
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal number 1e999999999 into Go value of type float64");
  r = Parse(R"({"z":1,"a":[true,null,"s"],"m":{"k":-2},"z":3,)"
            R"("big":18446744073709551615,"f":1.5,"tiny":-1e-400,"over":1e20})",
            ParseMode::kWholeText);
  ASSERT_FALSE(r.error()) << r.error().Text();
  EXPECT_EQ(r.value().dump(), R"({"z":3,"a":[true,null,"s"],"m":{"k":-2},"big":18446744073709551615,)"
                              R"("f":1.5,"tiny":-0.0,"over":1e+20})");
  // 18446744073709551615 is the largest uint64 and exceeds int64, so it is kept unsigned.
  EXPECT_TRUE(r.value()["m"]["k"].is_number_integer());
  EXPECT_TRUE(r.value()["big"].is_number_unsigned());
}

// --- Binding ---

struct Inner {
  std::string name;
  int64_t count = 0;
};

// Target record for the binding tests. Its members cover each field kind, and kelvin is bound
// twice, by "Text" and by "kelvin", to test exact matching against folded matching.
struct Outer {
  std::string text;
  bool flag = false;
  uint8_t small = 0;
  int32_t i32 = 0;
  int32_t go_int = 0;
  int64_t i64 = 0;
  std::string code;  // parsed text field
  Inner inner;
  std::string any;  // what the Any field saw
  std::string kelvin;
};

// Accepts exactly four characters; stands for a text-decoded value.
base::Result<std::string> ParseCode(std::string_view s) {
  // Any length other than four fails, and the message includes the length, so "toolong" gives
  // "invalid code length: 7".
  if (s.size() != 4) return base::NewError("invalid code length: " + std::to_string(s.size()));
  return std::string(s);
}

void AppendCode(std::string& out, const std::string& code) { AppendString(out, code); }

// Built on the first call and never freed, since Record's deleted destructor allows no other form.
const Record<Inner>& InnerRecord() {
  static const Record<Inner>& r = *new Record<Inner>("test.Inner", {
      Field<Inner>("name", &Inner::name),
      Field<Inner>("count", &Inner::count),
  });
  return r;
}

// The keys "text" and "Text" point at different members, so a key that matches one exactly cannot
// land on the other.
const Record<Outer>& OuterRecord() {
  static const Record<Outer>& r = *new Record<Outer>("test.Outer", {
      Field<Outer>("text", &Outer::text),
      Field<Outer>("Text", &Outer::kelvin),  // an exact match wins over the folded one
      Field<Outer>("flag", &Outer::flag),
      Field<Outer>("small_value", &Outer::small),
      Field<Outer>("i32", &Outer::i32),
      Field<Outer>::GoInt("goInt", &Outer::go_int),
      Field<Outer>("i64", &Outer::i64),
      Field<Outer>("code", &Outer::code, "test.Code", &ParseCode, &AppendCode),
      Field<Outer>("inner", &Outer::inner, InnerRecord()),
      Field<Outer>::Any("any", [](Outer& o, const Value& v) {
        // An error returned here stops decoding and becomes Decode's result.
        if (v.is_string() && v.get<std::string>() == "fail") return base::NewError("any failed");
        // Stores the compact dump so tests can compare the whole tree the field received, null
        // included.
        o.any = v.dump();
        return base::Error();
      }),
      Field<Outer>("kelvin", &Outer::kelvin),
  });
  return r;
}

// The record as far as it was decoded, beside the error: decoding goes on
// after a type error.
struct DecodedOuter {
  Outer record;
  base::Error error;
};

DecodedOuter DecodeOuter(std::string_view text) {
  DecodedOuter d;
  // Decode writes into the record as it goes and returns only the error, so members set before or
  // after a type error remain.
  d.error = Decode(text, ParseMode::kWholeText, OuterRecord(), &d.record);
  return d;
}

// Keys are matched exactly first and then by case folding, and unknown keys are skipped however
// deeply they nest. Folding covers non-ASCII characters, as the escaped key reaching kelvin shows.
// INT64_MIN fits int64, so it binds without a range error.
TEST(JsonBindTest, MatchesKeysExactlyThenIgnoringCase) {
  auto r = DecodeOuter(
      R"({"TEXT":"folded","FLAG":true,"Small_Value":7,"unknown":{"deep":[1,{"x":2}]},)"
      R"("i64":-9223372036854775808,"INNER":{"NAME":"n","count":3},"\u212aelvin":"k"})");
  ASSERT_FALSE(r.error) << r.error.Text();
  EXPECT_EQ(r.record.text, "folded");
  EXPECT_TRUE(r.record.flag);
  EXPECT_EQ(r.record.small, 7);
  EXPECT_EQ(r.record.i64, INT64_MIN);
  EXPECT_EQ(r.record.inner.name, "n");
  EXPECT_EQ(r.record.inner.count, 3);
  EXPECT_EQ(r.record.kelvin, "k");  // U+212A folds onto "K"

  // When both keys are present, each binds by exact match and neither overwrites the other.
  r = DecodeOuter(R"({"Text":"exact","text":"t"})");
  EXPECT_EQ(r.record.kelvin, "exact");
  EXPECT_EQ(r.record.text, "t");
}

// A null for a plain field changes nothing, repeated keys overwrite in order, and missing keys
// keep their defaults.
TEST(JsonBindTest, NullAndRepeatsAndMissingKeys) {
  auto r = DecodeOuter(R"({"text":"a","text":null,"flag":true,"flag":false,"inner":null,"any":null})");
  ASSERT_FALSE(r.error) << r.error.Text();
  EXPECT_EQ(r.record.text, "a");    // null leaves the earlier value
  EXPECT_FALSE(r.record.flag);      // the last value wins
  EXPECT_EQ(r.record.any, "null");  // Any sees null
  EXPECT_EQ(r.record.i32, 0);

  // A top-level null is no error and leaves the record untouched.
  r = DecodeOuter("null");
  EXPECT_FALSE(r.error);
  // A repeated nested object merges into the same member instead of replacing it.
  r = DecodeOuter(R"({"inner":{"name":"x"},"inner":{"count":2}})");
  EXPECT_EQ(r.record.inner.name, "x");  // a nested record decodes in place
  EXPECT_EQ(r.record.inner.count, 2);
}

// A type error names the JSON kind, adds the literal for numbers, then gives "Record.key" and the
// field's go_type, or "Go value of type" with the record's go_type at top level. A nested path
// starts with the inner record's name and then the full key path. Integer fields reject fractions
// and exponents, even 1.0 or 1e3, as well as any value out of range.
TEST(JsonBindTest, TypeErrorsNameKindFieldAndType) {
  const SyntaxCase cases[] = {
      {R"({"flag":"true"})", "json: cannot unmarshal string into Go struct field Outer.flag of type bool"},
      {R"({"text":1})", "json: cannot unmarshal number into Go struct field Outer.text of type string"},
      {R"({"text":[1]})", "json: cannot unmarshal array into Go struct field Outer.text of type string"},
      {R"({"flag":{}})", "json: cannot unmarshal object into Go struct field Outer.flag of type bool"},
      {R"({"small_value":256})", "json: cannot unmarshal number 256 into Go struct field Outer.small_value of type uint8"},
      {R"({"small_value":-1})", "json: cannot unmarshal number -1 into Go struct field Outer.small_value of type uint8"},
      {R"({"small_value":1.0})", "json: cannot unmarshal number 1.0 into Go struct field Outer.small_value of type uint8"},
      {R"({"i32":2147483648})", "json: cannot unmarshal number 2147483648 into Go struct field Outer.i32 of type int32"},
      {R"({"goInt":1e3})", "json: cannot unmarshal number 1e3 into Go struct field Outer.goInt of type int"},
      {R"({"i64":9223372036854775808})", "json: cannot unmarshal number 9223372036854775808 into Go struct field Outer.i64 of type int64"},
      {R"({"code":true})", "json: cannot unmarshal bool into Go struct field Outer.code of type test.Code"},
      {R"({"inner":"x"})", "json: cannot unmarshal string into Go struct field Outer.inner of type test.Inner"},
      {R"({"inner":{"count":"3"}})", "json: cannot unmarshal string into Go struct field Inner.inner.count of type int64"},
      {R"([{"text":"a"}])", "json: cannot unmarshal array into Go value of type test.Outer"},
      {R"("text")", "json: cannot unmarshal string into Go value of type test.Outer"},
      {R"({"code":""})", "invalid code length: 0"},
      // The first type error is kept while decoding goes on.
      {R"({"flag":1,"text":true})", "json: cannot unmarshal number into Go struct field Outer.flag of type bool"},
      // A failing text parser stops at once and wins over a saved type error.
      {R"({"flag":1,"code":"toolong","text":true})", "invalid code length: 7"},
      {R"({"any":"fail"})", "any failed"},
      // Syntax comes first: a broken text never reaches the record.
      {R"({"flag":1,"text":)", "unexpected end of JSON input"},
      {"", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeOuter(c.text).error.Text(), c.want) << c.text;
  }
}

// Type errors on "flag" and on the nested "count" do not stop later keys, including the
// text-parsed "code", from being stored.
TEST(JsonBindTest, DecodingGoesOnAfterATypeError) {
  auto r = DecodeOuter(R"({"flag":"x","text":"kept","inner":{"count":true,"name":"n"},"code":"abcd"})");
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.record.text, "kept");
  EXPECT_EQ(r.record.inner.name, "n");
  EXPECT_EQ(r.record.code, "abcd");
}

TEST(JsonBindTest, AnyFieldGetsTheParsedValue) {
  // Any receives the tree after lenient string decoding, so the lone surrogate arrives already
  // replaced, as in StringsDecodeLeniently.
  auto r = DecodeOuter(R"({"any":{"b":[1,2.5,"\ud800"]},"text":"t"})");
  ASSERT_FALSE(r.error) << r.error.Text();
  EXPECT_EQ(r.record.any, "{\"b\":[1,2.5,\"\xef\xbf\xbd\"]}");
  EXPECT_EQ(r.record.text, "t");
}

// kFirstValue binds the first object and ignores everything after it, junk included. Empty input
// reports "EOF", as Validate does.
TEST(JsonBindTest, FirstValueModeIgnoresTheRest) {
  Outer o;
  EXPECT_FALSE(Decode(R"({"text":"a"} {"text":"b"} junk)", ParseMode::kFirstValue, OuterRecord(), &o));
  EXPECT_EQ(o.text, "a");
  EXPECT_EQ(Decode("", ParseMode::kFirstValue, OuterRecord(), &o).Text(), "EOF");
}

}  // namespace
}  // namespace json
