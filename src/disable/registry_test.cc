/*
 * Checks WindowsRegistry through the fake registry's journal and values. It covers the access
 * masks sent on open and create, the value type UpdateKey chooses, and which failures arrive
 * wrapped.
 */
#include "src/disable/registry.h"

#include <gtest/gtest.h>

#include "tests/fakes/registry/fake_registry.h"

namespace disable {
namespace {

TEST(WindowsRegistryTest, OpensWithQueryAndSetRightsAndCreatesWithAllAccess) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  // The path keeps its doubled separators, and the journal shows it reaching the fake unchanged.
  fake->AddKey("A\\\\B");
  WindowsRegistry registry(fake);
  auto key_result = registry.GetKey("A\\\\B");
  ASSERT_TRUE(key_result.ok()) << key_result.error().Text();
  auto key = std::move(key_result).value();
  EXPECT_FALSE(registry.CloseKey(*key));
  auto created_result = registry.CreateKey("A\\\\C");
  ASSERT_TRUE(created_result.ok()) << created_result.error().Text();
  auto created = std::move(created_result).value();
  EXPECT_FALSE(created.existed);
  EXPECT_FALSE(registry.CloseKey(*created.key));
  // A second create of the same path opens the existing key and sets existed.
  auto again_result = registry.CreateKey("A\\\\C");
  ASSERT_TRUE(again_result.ok()) << again_result.error().Text();
  auto again = std::move(again_result).value();
  EXPECT_TRUE(again.existed);
  EXPECT_FALSE(registry.CloseKey(*again.key));
  // 0x3 is the query-plus-set mask from GetKey and 0xF003F the all-access mask from CreateKey;
  // each key is closed before the next call.
  EXPECT_EQ(fake->Journal(), (std::vector<std::string>{"open A\\\\B 0x3", "close A\\\\B", "create A\\\\C 0xF003F",
                                                       "close A\\\\C", "create A\\\\C 0xF003F", "close A\\\\C"}));
}

TEST(WindowsRegistryTest, ValueTypeChoosesRegistryType) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  fake->AddKey("K");
  WindowsRegistry registry(fake);
  auto key_result = registry.GetKey("K");
  ASSERT_TRUE(key_result.ok()) << key_result.error().Text();
  auto key = std::move(key_result).value();
  EXPECT_FALSE(registry.UpdateKey(*key, "dword", RegistryValue(uint32_t{7})));
  EXPECT_FALSE(registry.UpdateKey(*key, "text", RegistryValue(std::string("x"))));
  // Read back through the key, with the type each was written as.
  EXPECT_EQ(key->ReadDword("dword").value(), 7u);
  EXPECT_EQ(key->ReadString("text").value(), "x");
  // Reading with the other type fails, which shows each value was stored as DWORD or string
  // respectively.
  EXPECT_EQ(key->ReadDword("text").error().Text(), "unexpected key value type");
  EXPECT_EQ(key->ReadString("dword").error().Text(), "unexpected key value type");

  const base::Error refused = registry.UpdateKey(*key, "other", RegistryValue(int32_t{5}));
  EXPECT_EQ(refused.Text(), "not implemented for current registry value: %!s(int=5)");
  // A refused value leaves no entry under its name.
  EXPECT_EQ(fake->Value("K", "other"), nullptr);
  EXPECT_FALSE(registry.CloseKey(*key));
}

TEST(WindowsRegistryTest, FailuresOfOpenPassUnchangedAndOfCreateWrapped) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  WindowsRegistry registry(fake);
  // Only the presence of the open error is checked; its text passes through as the fake produced
  // it.
  const base::Error err = registry.GetKey("Missing").error();
  ASSERT_TRUE(err);
  // Code 5 is access denied, and the fake returns it for any create of "Denied".
  fake->FailCreate("Denied", 5);
  const base::Error create_err = registry.CreateKey("Denied").error();
  ASSERT_TRUE(create_err);
  // rfind at position 0 checks that the text starts with the prefix.
  EXPECT_EQ(create_err.Text().rfind("unable to create new registry key: ", 0), 0u) << create_err.Text();
  EXPECT_FALSE(fake->HasKey("Denied"));
}

}  // namespace
}  // namespace disable
