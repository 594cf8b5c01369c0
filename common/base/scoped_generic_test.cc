#include "common/base/scoped_generic.h"

#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

std::vector<int> closed;

struct FakeTraits {
  using Handle = int;
  static int Invalid() { return -1; }
  static void Close(int h) { closed.push_back(h); }
};
using Holder = ScopedGenericHandle<FakeTraits>;

class ScopedGenericTest : public ::testing::Test {
 protected:
  void SetUp() override { closed.clear(); }
};

TEST_F(ScopedGenericTest, ClosesExactlyOnceOnEveryPath) {
  {
    Holder a(1);
    Holder b(std::move(a));  // moved: only b closes
    EXPECT_FALSE(a.IsValid());
    Holder c(2);
    c = std::move(b);  // 2 closed now, 1 moves into c
    EXPECT_EQ(closed, std::vector<int>{2});
    c.Reset(3);  // 1 closed
    c.Reset(3);  // the same handle again: not closed
    Holder d(4);
    EXPECT_EQ(d.Release(), 4);  // the caller owns it now
    Holder empty;
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

TEST_F(ScopedGenericTest, ReceiveFillsAnEmptyHolder) {
  {
    Holder h;
    *h.Receive() = 7;
    EXPECT_EQ(h.Get(), 7);
  }
  EXPECT_EQ(closed, std::vector<int>{7});
}

TEST_F(ScopedGenericTest, ReceiveOnAFullHolderIsCaughtInDebugBuilds) {
  EXPECT_DEBUG_DEATH(
      {
        Holder h(5);
        *h.Receive() = 6;
      },
      "Receive on a holder that owns a handle");
}

}  // namespace
}  // namespace base
