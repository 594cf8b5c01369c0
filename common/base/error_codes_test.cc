#include "common/base/error_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace base {
namespace {

// The texts in which codes reach the agent today, one per route and form,
// and the line each code gets; together the rows cover every class.
TEST(ExplainCodesTest, EveryFormAndClass) {
  const struct {
    std::string_view text;
    std::vector<std::string> want;
  } cases[] = {
      // The install's result, decimal.
      {"OS_PATCHING_DOWNLOAD_ERROR: error executing download: Download Failed with HResult: 2149842978",
       {"code 0x80240022 WU_E_ALL_UPDATES_FAILED: the operation failed for all the updates; class: needs someone to "
        "act"}},
      // A failed COM call through the wrapper: upper-case hexadecimal, and a
      // failed invoke's scode after the HRESULT.
      {"failed to search: Exception occurred. HResult: 80020009, 8024402C",
       {"code 0x8024402C WU_E_PT_WINHTTP_NAME_NOT_RESOLVED: the proxy or server name could not be resolved; class: "
        "retry later"}},
      {"CreateUpdateSearcher failed HResult: 80244022",
       {"code 0x80244022 WU_E_PT_HTTP_STATUS_SERVICE_UNAVAIL: the server answered HTTP 503: service unavailable; "
        "class: retry later"}},
      // A signed decimal HRESULT.
      {"Unknown Failure HResult: -2145107945",
       {"code 0x80244017 WU_E_PT_HTTP_STATUS_DENIED: the server answered HTTP 401: access denied; class: needs "
        "someone to act"}},
      // DISM: its exit status in hexadecimal and its own "Error: 0x..." line.
      {"exit status 0x800f081e.Error: 0x800f081e\r\nThe specified package is not applicable to this image.",
       {"code 0x800F081E CBS_E_NOT_APPLICABLE: the package is not applicable to this system; class: permanent for "
        "this update"}},
      {"exit status 3010",
       {"code 0x00000BC2 (3010) ERROR_SUCCESS_REBOOT_REQUIRED: the operation succeeded; a restart is needed to "
        "complete it; class: needs a reboot first"}},
      // Win32 codes, also inside an HRESULT, each once, in the order written.
      {"exit status 112.Error: 112.Exit code: 1115, Message: x. 0x80070070",
       {"code 0x00000070 (112) ERROR_DISK_FULL: there is not enough space on the disk; class: needs someone to act",
        "code 0x0000045B (1115) ERROR_SHUTDOWN_IN_PROGRESS: a system shutdown is in progress; class: retry later",
        "code 0x80070070 ERROR_DISK_FULL: there is not enough space on the disk; class: needs someone to act"}},
      {"Install Failed with HResult: 2147942405",
       {"code 0x80070005 E_ACCESSDENIED: access denied; class: needs someone to act"}},
      // Nothing known: no line. Numbers that are no codes are left alone.
      {"exit status 1.", {}},
      {"failed to find missing update with id: 1234. Error: got 0 count patches as search result", {}},
      {"HResult: 0x", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExplainCodes(c.text), c.want) << c.text;
  }
}

TEST(KnownCodesTest, RowsAreUniqueAndComplete) {
  std::set<uint32_t> codes;
  std::set<CodeClass> classes;
  for (const KnownCode& row : KnownCodes()) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.name;
    EXPECT_FALSE(std::string_view(row.meaning).empty()) << row.name;
    EXPECT_EQ(FindKnownCode(row.code), &row);
    classes.insert(row.code_class);
  }
  EXPECT_EQ(classes.size(), 4u);
  EXPECT_EQ(FindKnownCode(0x80240023), nullptr);
  // A Win32 code's HRESULT finds the Win32 row; another facility does not.
  EXPECT_STREQ(FindKnownCode(0x8007045B)->name, "ERROR_SHUTDOWN_IN_PROGRESS");
  EXPECT_EQ(FindKnownCode(0x8004045B), nullptr);
}

}  // namespace
}  // namespace base
