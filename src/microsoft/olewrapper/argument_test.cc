/*
 * Checks that the Argument constructors pick the automation kind from the caller's C++ type, that
 * Describe reports kind and value, and that braced lists build Arguments in order.
 */
#include "src/microsoft/olewrapper/argument.h"

#include <gtest/gtest.h>

namespace olewrapper {
namespace {

// The automation kind a call passes follows the C++ type the caller used.
TEST(ArgumentTest, PicksTheKindFromTheCallersType) {
  int marker = 0;
  // int16_t widens to int32. An unsigned 32-bit value goes to int64, since 4000000000 exceeds the
  // int32 range.
  const struct {
    Argument arg;
    const char* want;
  } cases[] = {
      {Argument(0), "int32 0"},
      {Argument(int64_t{5}), "int64 5"},
      {Argument(int16_t{-3}), "int32 -3"},
      {Argument(uint32_t{4000000000u}), "int64 4000000000"},
      {Argument(true), "bool true"},
      {Argument("&H409"), "text \"&H409\""},
      {Argument(std::string("")), "text \"\""},
      {Argument(RawDispatch{nullptr}), "dispatch 0x0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.arg.Describe(), c.want);
  // A dispatch argument keeps the exact pointer it was given, here the address of a local.
  const Argument object(RawDispatch{&marker});
  EXPECT_EQ(std::get<RawDispatch>(object.value()).ptr, &marker);
}

TEST(ArgumentTest, BracedListsKeepTheirOrder) {
  // A string literal, an int and an empty literal each convert implicitly inside the braced list.
  const Arguments args = {"7971f918-a847-4430-9279-4a52d1efe18d", 7, ""};
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].Describe(), "text \"7971f918-a847-4430-9279-4a52d1efe18d\"");
  EXPECT_EQ(args[1].Describe(), "int32 7");
  EXPECT_EQ(args[2].Describe(), "text \"\"");
}

}  // namespace
}  // namespace olewrapper
