/*
 * Checks that ChildEnvironment replaces and places PATH and drops the per-drive folders across
 * typical lists, that blocks round-trip with their zeros, and that the system search path names
 * its folders in order.
 */
#include "common/base/child_environment.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using Entries = std::vector<std::wstring>;

TEST(ChildEnvironmentTest, PathIsTheSystemsAndTheDrivesCurrentFoldersGo) {
  const std::wstring sys = L"C:\\Windows\\system32";
  // The first case drops "=C:" and "=D:" but keeps "=ExitCode", whose third character is not ':'.
  // The first PATH keeps its spelling "Path" and its place before PATHEXT, a second spelling is
  // dropped, and an empty PATH is still replaced.
  struct Case {
    const char* name;
    Entries current;
    Entries want;
  } cases[] = {
      {"as Windows lays a block out",
       {L"=C:=C:\\ProgramData\\Agent", L"=D:=D:\\x", L"=ExitCode=00000000", L"ALLUSERSPROFILE=C:\\ProgramData",
        L"Path=C:\\Users\\bob\\bin;C:\\Windows", L"PATHEXT=.COM;.EXE", L"SystemRoot=C:\\Windows", L"TEMP=C:\\T"},
       {L"=ExitCode=00000000", L"ALLUSERSPROFILE=C:\\ProgramData", L"Path=" + sys, L"PATHEXT=.COM;.EXE",
        L"SystemRoot=C:\\Windows", L"TEMP=C:\\T"}},
      {"no PATH: added in name order", {L"A=1", L"MYPATH=x", L"Z=2"}, {L"A=1", L"MYPATH=x", L"PATH=" + sys, L"Z=2"}},
      {"no PATH, every name before it", {L"A=1", L"B=2"}, {L"A=1", L"B=2", L"PATH=" + sys}},
      {"nothing at all", {}, {L"PATH=" + sys}},
      {"two spellings: one PATH", {L"PATH=C:\\evil", L"path=C:\\evil2", L"X=a=b"}, {L"PATH=" + sys, L"X=a=b"}},
      {"an empty PATH", {L"Path=", L"Q=1"}, {L"Path=" + sys, L"Q=1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChildEnvironment(c.current, sys), c.want) << c.name;
}

TEST(ChildEnvironmentTest, BlockRoundTripsWithItsZeros) {
  const Entries entries{L"A=1", L"Path=C:\\W", L"Z="};
  const std::wstring block = EnvironmentBlock(entries);
  // The length is 18: 4 for "A=1", 10 for the Path entry, 3 for "Z=", and the closing zero.
  EXPECT_EQ(block, std::wstring(L"A=1\0Path=C:\\W\0Z=\0\0", 18));
  EXPECT_EQ(EnvironmentEntries(block.c_str()), entries);
  // An empty list still gives the one zero that ends a block.
  EXPECT_EQ(EnvironmentBlock({}), std::wstring(1, L'\0'));
  EXPECT_TRUE(EnvironmentEntries(nullptr).empty());
}

TEST(ChildEnvironmentTest, SystemSearchPathNamesTheSystemFoldersInOrder) {
  EXPECT_EQ(SystemSearchPath("C:\\Windows\\system32", "C:\\Windows"),
            "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem;"
            "C:\\Windows\\system32\\WindowsPowerShell\\v1.0");
}

}  // namespace
}  // namespace base
