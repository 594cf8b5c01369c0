/*
 * Tests ScopedRef with logging fakes that append a name to a shared vector on every Release, so
 * the vector records how many times and in what order references were given up. The cases cover
 * destruction at the end of a scope, an early Reset, move construction and move assignment, and
 * Hold on a failed and on a successful result.
 */
#include "src/microsoft/olewrapper/scoped_ref.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/variant.h"

namespace olewrapper {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A Dispatch that writes its name into `released` on every Release, so a
// double release or a wrong order shows in the log.
class LoggingDispatch final : public Dispatch {
 public:
  // The vector is held by reference; in the fixture it is a member, so it outlives the holders
  // each test body creates.
  LoggingDispatch(std::string name, std::vector<std::string>& released) : name_(std::move(name)), released_(released) {}
  // These overrides return empty results, because only Release is observed.
  base::Result<std::unique_ptr<Variant>> CallMethod(std::string_view, const Arguments&) override { return {}; }
  RawDispatch GetDispatch() const override { return {}; }
  base::Result<std::unique_ptr<Variant>> GetProperty(std::string_view, const Arguments&) override { return {}; }
  base::Result<std::unique_ptr<Variant>> PutProperty(std::string_view, const Arguments&) override { return {}; }
  // Returns 7 on every call, so a test can tell a real Release count from the 0 that Reset gives
  // on an empty holder.
  int32_t Release() override {
    released_.push_back(name_);
    return 7;
  }

 private:
  std::string name_;
  std::vector<std::string>& released_;
};

class LoggingUnknown final : public Unknown {
 public:
  explicit LoggingUnknown(std::vector<std::string>& released) : released_(released) {}
  base::Result<std::unique_ptr<Dispatch>> ConvertToIDispatch() override { return {}; }
  RawUnknown GetUnknown() const override { return {}; }
  // Unknown::Release returns nothing, so ScopedUnknown::Reset has a void Count and this fake only
  // logs.
  void Release() override { released_.push_back("unknown"); }
  base::Result<std::unique_ptr<Dispatch>> ToIDispatch(const Guid&) override { return {}; }

 private:
  std::vector<std::string>& released_;
};

class ScopedRefTest : public ::testing::Test {
 protected:
  ScopedDispatch Make(const std::string& name) {
    return ScopedDispatch(std::make_unique<LoggingDispatch>(name, released_));
  }
  std::vector<std::string> released_;
};

TEST_F(ScopedRefTest, HoldersReleaseOnceInReverseOrderOfDeclaration) {
  {
    ScopedUnknown unknown(std::make_unique<LoggingUnknown>(released_));
    ScopedDispatch first = Make("first");
    ScopedDispatch second = Make("second");
    EXPECT_THAT(released_, IsEmpty());
  }
  // Destruction runs in reverse order of declaration, so the log reads second, then first, then
  // unknown, each name once.
  EXPECT_THAT(released_, ElementsAre("second", "first", "unknown"));
}

TEST_F(ScopedRefTest, ResetReleasesNowAndTheDestructorDoesNothingMore) {
  {
    ScopedDispatch held = Make("early");
    EXPECT_EQ(held.Reset(), 7);
    EXPECT_FALSE(held);
    // The second Reset finds the holder empty and returns Count{0} without calling Release.
    EXPECT_EQ(held.Reset(), 0);
  }
  EXPECT_THAT(released_, ElementsAre("early"));
}

TEST_F(ScopedRefTest, MovingHandsTheReferenceOverWithoutReleasingIt) {
  ScopedDispatch target = Make("old");
  {
    ScopedDispatch source = Make("moved");
    target = std::move(source);
    // The reference target held before is given up by the assignment.
    EXPECT_THAT(released_, ElementsAre("old"));
  }
  // Leaving the inner scope destroys the moved-from source, which holds nothing and logs nothing.
  EXPECT_THAT(released_, ElementsAre("old"));
  ScopedDispatch last(std::move(target));
  last.Reset();
  EXPECT_THAT(released_, ElementsAre("old", "moved"));
}

TEST_F(ScopedRefTest, HoldKeepsTheErrorAndHoldsNothingOnFailure) {
  // A failed result that carries a null pointer gives an empty holder and keeps the error.
  auto [held, err] = Hold(base::Result<std::unique_ptr<Dispatch>>{nullptr, base::NewError("no object")});
  EXPECT_FALSE(held);
  EXPECT_EQ(err.Text(), "no object");
  auto [taken, ok] = Hold(base::Result<std::unique_ptr<Dispatch>>{std::make_unique<LoggingDispatch>("h", released_), {}});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(taken);
  taken.Reset();
  EXPECT_THAT(released_, ElementsAre("h"));
}

}  // namespace
}  // namespace olewrapper
