/*
 * Checks that the posix AutomationService fails each call with the not-available E_NOTIMPL error.
 * It also checks that ScopedOleInit calls Uninitialize once after a successful Initialize, even
 * when moved, and not after a failed one.
 */
#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/automation_service.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/scoped_ole_init.h"

namespace olewrapper {
namespace {

void ExpectNotImplemented(const base::Error& err) {
  const auto* ole = err.Find<OleError>();
  ASSERT_NE(ole, nullptr) << err.Text();
  EXPECT_EQ(ole->HResult(), kENotImpl);
  EXPECT_EQ(err.Text(), "COM automation is not available on this platform");
}

TEST(PosixServicesTest, EveryCallReportsThatComIsMissing) {
  AutomationService com;
  ExpectNotImplemented(com.Initialize());
  com.Uninitialize();
  const base::Result<Object> created = com.Create("Microsoft.Update.Session");
  // The failure is the plain not-available one, not a NoDispatchError.
  EXPECT_FALSE(created.error().Find<NoDispatchError>());
  ExpectNotImplemented(created.error());
  int object = 0;
  // Even a non-null reference fails, since no call reaches COM.
  auto called = com.Invoke(RawDispatch{&object}, CallKind::kMethod, "Search", {"IsInstalled=0"});
  ExpectNotImplemented(called.error());
}

// Initialize returns a chosen error, and both it and Uninitialize count their calls; the other
// members do nothing.
class CountingAutomation final : public Automation {
 public:
  explicit CountingAutomation(base::Error result) : result_(std::move(result)) {}
  base::Error Initialize() override {
    ++inits;
    return result_;
  }
  void Uninitialize() override { ++uninits; }
  base::Result<Object> Create(std::string_view) override { return Object(*this); }
  base::Result<Value> Invoke(RawDispatch, CallKind, std::string_view, const Arguments&) override { return Value(); }
  uint32_t AddRef(RawDispatch) override { return 0; }
  uint32_t Release(RawDispatch) override { return 0; }
  int inits = 0, uninits = 0;

 private:
  base::Error result_;
};

TEST(ScopedOleInitTest, UninitialisesOnceAndOnlyAfterSuccess) {
  CountingAutomation ok{base::Error()};
  {
    ScopedOleInit first(ok);
    EXPECT_TRUE(first.Succeeded());
    // After the move only `moved` uninitialises, so the end of the block gives exactly one
    // Uninitialize.
    ScopedOleInit moved(std::move(first));
    EXPECT_EQ(ok.uninits, 0);
  }
  EXPECT_EQ(ok.inits, 1);
  EXPECT_EQ(ok.uninits, 1);

  // S_FALSE counts as a failure here, so the scope ends without an Uninitialize.
  CountingAutomation failing{OleError::New(kSFalse, "already initialised")};
  {
    ScopedOleInit init(failing);
    EXPECT_FALSE(init.Succeeded());
    EXPECT_EQ(init.error().Find<OleError>()->HResult(), kSFalse);
  }
  EXPECT_EQ(failing.uninits, 0);
}

}  // namespace
}  // namespace olewrapper
