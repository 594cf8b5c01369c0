#include "src/disable/registry.h"

#include <gtest/gtest.h>

#include "tests/fakes/registry/fake_registry.h"

namespace disable {
namespace {

TEST(WindowsRegistryTest, OpensWithQueryAndSetRightsAndCreatesWithAllAccess) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  fake->AddKey("A\\\\B");
  WindowsRegistry registry(fake);
  auto [key, err] = registry.GetKey("A\\\\B");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(registry.CloseKey(*key));
  auto [created, create_err] = registry.CreateKey("A\\\\C");
  ASSERT_FALSE(create_err) << create_err.Text();
  EXPECT_FALSE(created.existed);
  EXPECT_FALSE(registry.CloseKey(*created.key));
  auto [again, again_err] = registry.CreateKey("A\\\\C");
  ASSERT_FALSE(again_err);
  EXPECT_TRUE(again.existed);
  EXPECT_FALSE(registry.CloseKey(*again.key));
  EXPECT_EQ(fake->Journal(), (std::vector<std::string>{"open A\\\\B 0x3", "close A\\\\B", "create A\\\\C 0xF003F",
                                                       "close A\\\\C", "create A\\\\C 0xF003F", "close A\\\\C"}));
}

TEST(WindowsRegistryTest, ValueTypeChoosesRegistryType) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  fake->AddKey("K");
  WindowsRegistry registry(fake);
  auto [key, err] = registry.GetKey("K");
  ASSERT_FALSE(err);
  EXPECT_FALSE(registry.UpdateKey(*key, "dword", RegistryValue(uint32_t{7})));
  EXPECT_FALSE(registry.UpdateKey(*key, "text", RegistryValue(std::string("x"))));
  // Read back through the key, with the type each was written as.
  EXPECT_EQ(key->ReadDword("dword").value, 7u);
  EXPECT_EQ(key->ReadString("text").value, "x");
  EXPECT_EQ(key->ReadDword("text").error.Text(), "unexpected key value type");
  EXPECT_EQ(key->ReadString("dword").error.Text(), "unexpected key value type");

  const base::Error refused = registry.UpdateKey(*key, "other", RegistryValue(int32_t{5}));
  EXPECT_EQ(refused.Text(), "not implemented for current registry value: %!s(int=5)");
  EXPECT_EQ(fake->Value("K", "other"), nullptr);
  EXPECT_FALSE(registry.CloseKey(*key));
}

TEST(WindowsRegistryTest, FailuresOfOpenPassUnchangedAndOfCreateWrapped) {
  auto fake = std::make_shared<fakes::FakeRegistry>();
  WindowsRegistry registry(fake);
  auto [key, err] = registry.GetKey("Missing");
  ASSERT_TRUE(err);
  fake->FailCreate("Denied", 5);
  auto [created, create_err] = registry.CreateKey("Denied");
  ASSERT_TRUE(create_err);
  EXPECT_EQ(created.key, nullptr);
  EXPECT_EQ(create_err.Text().rfind("unable to create new registry key: ", 0), 0u) << create_err.Text();
  EXPECT_FALSE(fake->HasKey("Denied"));
}

}  // namespace
}  // namespace disable
