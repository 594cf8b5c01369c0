/*
 * Checks the three renderings of a LogContent against exact text: the structured members written
 * into an object that the Structured helper opens and closes, the compact JSON of EncodeJson, and
 * the field-name form of DescribeWithFields. FullContent fills every field so that key names and
 * order can be compared. An empty LogContent shows what each form leaves out. A NaN in Data shows
 * the one value that EncodeJson refuses, while the other two forms still print it.
 */
#include "common/runtime/logger/event.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace logger {
namespace {

// Writes "Who" in its structured form and "who" in its JSON form, so each expectation shows which
// of the two paths wrote it.
class Audit : public StructuredValue {
 public:
  void WriteStructured(json::Writer& w) const override { w.Key("Who").String("admin"); }
  base::Error AppendJson(std::string& out) const override {
    out += "{\"who\":\"admin\"}";
    return {};
  }
  std::string Describe() const override { return "{Who:admin}"; }
};

// Every field is set; the 120000000 ns of the date appear as ".12", with the trailing zeros
// dropped.
LogContent FullContent() {
  LogContent c;
  c.Event.Date = base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 120000000});
  c.Event.Source = "src";
  c.Event.LogLevel = "INFO";
  c.Event.Message = "m<1>";
  c.Event.ID = "e1";
  c.Event.Description = "d";
  c.Event.Duration = 42;
  c.Event.Error = std::make_shared<const Error>(Error{"E7", "bad", "T", "st"});
  // The map orders its keys, so the entries come out as "a", "n", "obj" whatever order they are
  // given in here.
  c.Event.Data = {{"n", int64_t{3}}, {"a", std::string("x")}, {"obj", std::make_shared<const Audit>()}};
  c.Event.Audit = std::make_shared<const Audit>();
  // Aggregate order follows the declaration: ClientID, PartnerID, CorrelationID, RequestID,
  // UserID, CompanyID, SiteID, AgentID, EndpointID.
  c.Resource = {"cl", "pa", "co", "rq", "us", "cm", "si", "ag", "en"};
  return c;
}

// WriteStructuredEntry only adds members, so the caller must open and close the enclosing object
// around it.
std::string Structured(const LogContent& c, const Host& h, const Service& s) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  WriteStructuredEntry(w, c, h, s);
  w.EndObject();
  return out;
}

TEST(EventTest, StructuredKeysAndOrder) {
  const Service service{"svc", "1", "own", "7", "abc", "1.7", "prod"};
  EXPECT_EQ(Structured(FullContent(), Host{"H"}, service),
            "{\"Event\":{\"Date\":\"2026-02-05T10:11:12.12Z\",\"Source\":\"src\",\"Type\":\"INFO\","
            "\"Message\":\"m\\u003c1\\u003e\",\"Id\":\"e1\",\"Description\":\"d\",\"Duration\":42,"
            "\"Error\":{\"ID\":\"E7\",\"Message\":\"bad\",\"Type\":\"T\",\"StackTrace\":\"st\"},"
            "\"a\":\"x\",\"n\":3,\"obj\":{\"Who\":\"admin\"},\"Audit\":{\"Who\":\"admin\"}},"
            "\"Host\":{\"HostName\":\"H\"},"
            "\"Service\":{\"Name\":\"svc\",\"Version\":\"1\",\"Owner\":\"own\",\"BuildNumber\":\"7\","
            "\"CommitId\":\"abc\",\"BuildVersion\":\"1.7\",\"Environment\":\"prod\"},"
            "\"Resource\":{\"ClientId\":\"cl\",\"PartnerId\":\"pa\",\"CorrelationId\":\"co\",\"UserId\":\"us\","
            "\"CompanyId\":\"cm\",\"SiteId\":\"si\",\"AgentId\":\"ag\",\"EndpointId\":\"en\",\"RequestId\":\"rq\"}}");
}

TEST(EventTest, JsonKeysAndOrder) {
  const base::Result<std::string> json = EncodeJson(FullContent());
  ASSERT_FALSE(json.error());
  // Here Data is its own object, the audit value uses its JSON form, and Resource keeps
  // declaration order with "ID" keys.
  EXPECT_EQ(json.value(),
            "{\"Event\":{\"Date\":\"2026-02-05T10:11:12.12Z\",\"Source\":\"src\",\"Type\":\"INFO\","
            "\"Message\":\"m\\u003c1\\u003e\",\"Id\":\"e1\",\"Description\":\"d\",\"Duration\":42,"
            "\"Error\":{\"Id\":\"E7\",\"Message\":\"bad\",\"Type\":\"T\",\"StackTrace\":\"st\"},"
            "\"Data\":{\"a\":\"x\",\"n\":3,\"obj\":{\"who\":\"admin\"}},\"Audit\":{\"who\":\"admin\"}},"
            "\"Resource\":{\"ClientID\":\"cl\",\"PartnerID\":\"pa\",\"CorrelationID\":\"co\",\"RequestID\":\"rq\","
            "\"UserID\":\"us\",\"CompanyID\":\"cm\",\"SiteID\":\"si\",\"AgentID\":\"ag\",\"EndpointID\":\"en\"}}");
}

TEST(EventTest, EmptyRecordsKeepDateAndBothObjects) {
  const LogContent empty;
  // The structured form keeps empty Host and Service objects; the JSON form has neither, only
  // Event with its date and an empty Resource.
  EXPECT_EQ(Structured(empty, Host{}, Service{}),
            "{\"Event\":{\"Date\":\"0001-01-01T00:00:00Z\"},\"Host\":{},\"Service\":{},\"Resource\":{}}");
  EXPECT_EQ(EncodeJson(empty).value(), "{\"Event\":{\"Date\":\"0001-01-01T00:00:00Z\"},\"Resource\":{}}");
}

TEST(EventTest, NumbersInData) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{1.5, "1.5"}, {100, "100"}, {1e-7, "1e-7"}, {1e21, "1e+21"}, {-0.25, "-0.25"}};
  for (const auto& c : cases) {
    LogContent content;
    content.Event.Data = {{"v", c.v}};
    EXPECT_EQ(
        EncodeJson(content).value(),
        std::string("{\"Event\":{\"Date\":\"0001-01-01T00:00:00Z\",\"Data\":{\"v\":") + c.want + "}},\"Resource\":{}}");
  }
}

TEST(EventTest, ValueWithoutJsonFormFailsEncodingAndHasFieldForm) {
  LogContent c;
  c.Event.Date = base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 123456000});
  c.Event.LogLevel = "INFO";
  c.Event.Message = "m";
  c.Event.Data = {{"ratio", std::numeric_limits<double>::quiet_NaN()}};
  c.Resource.CorrelationID = "t1";
  // NaN has no JSON encoding, so the whole encoding fails rather than dropping the one entry.
  const base::Result<std::string> json = EncodeJson(c);
  ASSERT_TRUE(json.error());
  EXPECT_EQ(json.error().Text(), "json: unsupported value: NaN");
  // The field form lists every field, even empty ones, shows absent references as <nil> and gives
  // the date to microseconds.
  EXPECT_EQ(DescribeWithFields(c),
            "{Event:{Date:2026-02-05 10:11:12.123456 +0000 UTC Source: LogLevel:INFO Message:m ID: "
            "Description: Duration:0 Error:<nil> Data:map[ratio:NaN] Audit:<nil>} Resource:{ClientID: "
            "PartnerID: CorrelationID:t1 RequestID: UserID: CompanyID: SiteID: AgentID: EndpointID:}}");
  // The structured writer spells such numbers out instead.
  EXPECT_NE(Structured(c, Host{}, Service{}).find("\"ratio\":\"NaN\""), std::string::npos);
}

}  // namespace
}  // namespace logger
