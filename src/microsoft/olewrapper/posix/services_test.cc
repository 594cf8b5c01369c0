#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/ole_service.h"
#include "src/microsoft/olewrapper/ole_util_service.h"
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
  OleService ole;
  ExpectNotImplemented(ole.CoInitializeEx());
  ole.CoUninitialize();
  OleUtilService util;
  auto created = util.CreateObject("Microsoft.Update.Session");
  EXPECT_EQ(created.value, nullptr);
  ExpectNotImplemented(created.error);
  int object = 0;
  auto called = util.CallMethod(RawDispatch{&object}, "Search", {"IsInstalled=0"});
  EXPECT_EQ(called.value, nullptr);
  ExpectNotImplemented(called.error);
}

class CountingOle : public Ole {
 public:
  explicit CountingOle(base::Error result) : result_(std::move(result)) {}
  base::Error CoInitializeEx() override {
    ++inits;
    return result_;
  }
  void CoUninitialize() override { ++uninits; }
  int inits = 0, uninits = 0;

 private:
  base::Error result_;
};

TEST(ScopedOleInitTest, UninitialisesOnceAndOnlyAfterSuccess) {
  CountingOle ok{base::Error()};
  {
    ScopedOleInit first(ok);
    EXPECT_TRUE(first.Succeeded());
    ScopedOleInit moved(std::move(first));
    EXPECT_EQ(ok.uninits, 0);
  }
  EXPECT_EQ(ok.inits, 1);
  EXPECT_EQ(ok.uninits, 1);

  CountingOle failing{OleError::New(kSFalse, "already initialised")};
  {
    ScopedOleInit init(failing);
    EXPECT_FALSE(init.Succeeded());
    EXPECT_EQ(init.error().Find<OleError>()->HResult(), kSFalse);
  }
  EXPECT_EQ(failing.uninits, 0);
}

}  // namespace
}  // namespace olewrapper
