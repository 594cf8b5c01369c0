#include "src/microsoft/olewrapper/object.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/value.h"

namespace olewrapper {
namespace {

// Counts the references to a few objects by address and records the calls;
// a call on a null reference fails as COM's does.
class CountingAutomation final : public Automation {
 public:
  base::Error Initialize() override { return {}; }
  void Uninitialize() override {}
  base::Result<Object> Create(std::string_view) override {
    ++counts[&objects[made]];
    return Object::Adopt(*this, RawDispatch{&objects[made++]});
  }
  base::Result<Value> Invoke(RawDispatch object, CallKind kind, std::string_view name, const Arguments&) override {
    if (!object) return OleError::New(kEPointer, "Invalid pointer");
    calls.push_back(std::string(kind == CallKind::kGet ? "get " : kind == CallKind::kPut ? "put " : "call ") +
                    std::string(name));
    if (name == "Child") return Create("child").value();
    return int32_t{7};
  }
  uint32_t AddRef(RawDispatch object) override { return ++counts[object.ptr]; }
  uint32_t Release(RawDispatch object) override {
    if (counts[object.ptr] == 0) ++over_released;
    return --counts[object.ptr];
  }

  int objects[4] = {};
  int made = 0;
  std::map<void*, uint32_t> counts;
  std::vector<std::string> calls;
  int over_released = 0;
};

TEST(ObjectTest, CountsReferencesTheWayComPtrDoes) {
  CountingAutomation com;
  void* first = &com.objects[0];
  {
    Object a = com.Create("a").value();
    EXPECT_EQ(com.counts[first], 1u);
    Object b = a;  // a copy adds a reference
    EXPECT_EQ(com.counts[first], 2u);
    Object c = std::move(b);  // a move does not
    EXPECT_FALSE(b);
    EXPECT_EQ(com.counts[first], 2u);
    Object& same = c;
    c = same;  // self-assignment keeps the count
    EXPECT_EQ(com.counts[first], 2u);
    Object other = com.Create("other").value();
    c = other;  // the old object is given up, the new one counted
    EXPECT_EQ(com.counts[first], 1u);
    EXPECT_EQ(com.counts[&com.objects[1]], 2u);
    EXPECT_EQ(a.Reset(), 0u);  // the count the object reports afterwards
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Reset(), 0u);  // nothing held: nothing given up
  }
  EXPECT_EQ(com.counts[first], 0u);
  EXPECT_EQ(com.counts[&com.objects[1]], 0u);
  EXPECT_EQ(com.over_released, 0);
}

TEST(ObjectTest, CallsGoThroughItsAutomationAndResultsHoldTheirObjects) {
  CountingAutomation com;
  Object parent = com.Create("parent").value();
  auto child_value_result = parent.Get("Child");
  ASSERT_TRUE(child_value_result.ok()) << child_value_result.error().Text();
  auto child_value = std::move(child_value_result).value();
  EXPECT_EQ(com.counts[&com.objects[1]], 1u);  // held by the Value
  Object child = parent.ObjectIn(std::move(child_value));
  EXPECT_EQ(com.counts[&com.objects[1]], 1u);  // moved out, not copied
  EXPECT_TRUE(child);
  EXPECT_FALSE(child.Put("Name", {"x"}).error());
  EXPECT_FALSE(child.Call("Run").error());
  EXPECT_EQ(com.calls, (std::vector<std::string>{"get Child", "put Name", "call Run"}));

  // A result that is no object gives a handle over nothing whose calls fail
  // as the automation fails a null reference.
  Object none = parent.ObjectIn(Value(int32_t{3}));
  EXPECT_FALSE(none);
  auto failed = none.Get("Title");
  ASSERT_TRUE(failed.error());
  EXPECT_EQ(failed.error().Text(), "Invalid pointer");
  EXPECT_EQ(failed.error().Find<OleError>()->HResult(), kEPointer);
  EXPECT_EQ(com.calls.size(), 3u);
}

}  // namespace
}  // namespace olewrapper
