/*
 * Finds update-agent, servicing-stack and Win32 codes written in free text and turns each known
 * one into a line of explanation. CodesIn scans the text once per form: the number after "HResult:
 * " with the scode that may follow it, "0x" with hex digits, and decimals after three prefixes.
 * Each hit is collected with its position, then a stable sort by position and a dedup give the
 * codes in written order, each once. ExplainCodes looks each code up in the constant table through
 * FindKnownCode and formats only the rows it finds. No call changes any state.
 */
#include "common/base/error_codes.h"

#include <algorithm>

#include "common/base/format.h"

namespace base {
namespace {

// Short aliases keep each row of the table below on its single line.
constexpr CodeClass kRetry = CodeClass::kRetryLater;
constexpr CodeClass kReboot = CodeClass::kRebootFirst;
constexpr CodeClass kAct = CodeClass::kSomeoneMustAct;
constexpr CodeClass kPermanent = CodeClass::kPermanent;

// One row per line: tests/docs/check_error_codes.py reads them from here.
constexpr KnownCode kKnownCodes[] = {
    // The update agent (wuerror.h).
    {0x80240001, "WU_E_NO_SERVICE", "the update agent was unable to provide the service", kRetry},
    {0x80240009, "WU_E_OPERATIONINPROGRESS", "another conflicting operation was in progress", kRetry},
    {0x8024000B, "WU_E_CALL_CANCELLED", "the operation was cancelled", kRetry},
    {0x80240016, "WU_E_INSTALL_NOT_ALLOWED", "another installation was in progress or the system was pending a mandatory restart", kRetry},
    {0x80240017, "WU_E_NOT_APPLICABLE", "there are no applicable updates", kPermanent},
    {0x80240019, "WU_E_EXCLUSIVE_INSTALL_CONFLICT", "an exclusive update cannot be installed with other updates at the same time", kRetry},
    {0x8024001B, "WU_E_SELFUPDATE_IN_PROGRESS", "the update agent is updating itself", kRetry},
    {0x8024001E, "WU_E_SERVICE_STOP", "the service or the system was being shut down", kRetry},
    {0x8024001F, "WU_E_NO_CONNECTION", "the network connection was unavailable", kRetry},
    {0x80240020, "WU_E_NO_INTERACTIVE_USER", "the operation needs a logged-on interactive user", kAct},
    {0x80240021, "WU_E_TIME_OUT", "the operation timed out", kRetry},
    {0x80240022, "WU_E_ALL_UPDATES_FAILED", "the operation failed for all the updates", kAct},
    {0x80240024, "WU_E_NO_UPDATE", "there are no updates", kPermanent},
    {0x80240025, "WU_E_USER_ACCESS_DISABLED", "group policy settings prevented access to Windows Update", kAct},
    {0x8024002E, "WU_E_WU_DISABLED", "access to an unmanaged server is not allowed", kAct},
    {0x8024002F, "WU_E_CALL_CANCELLED_BY_POLICY", "the DisableWindowsUpdateAccess policy was set", kAct},
    {0x80240032, "WU_E_INVALID_CRITERIA", "the search criteria text was invalid", kPermanent},
    {0x80240034, "WU_E_DOWNLOAD_FAILED", "the update failed to download", kRetry},
    {0x80240FFF, "WU_E_UNEXPECTED", "the operation failed for a reason no other code covers", kAct},
    {0x80242007, "WU_E_UH_INSTALLERHUNG", "the installer exceeded the time limit", kRetry},
    {0x80242008, "WU_E_UH_OPERATIONCANCELLED", "the update handler's operation was cancelled", kRetry},
    {0x8024200A, "WU_E_UH_CANREQUIREINPUT", "the update requires user input to install", kAct},
    {0x8024200B, "WU_E_UH_INSTALLERFAILURE", "the installer failed to install one or more updates", kAct},
    {0x8024200D, "WU_E_UH_NEEDANOTHERDOWNLOAD", "the update must be downloaded again", kRetry},
    {0x80242014, "WU_E_UH_POSTREBOOTSTILLPENDING", "the update's post-reboot operation is still pending", kReboot},
    {0x80242017, "WU_E_UH_NEW_SERVICING_STACK_REQUIRED", "the servicing stack must be updated before this update", kAct},
    {0x80244010, "WU_E_PT_EXCEEDED_MAX_SERVER_TRIPS", "the number of round trips to the server exceeded the limit", kRetry},
    {0x80244016, "WU_E_PT_HTTP_STATUS_BAD_REQUEST", "the server answered HTTP 400: bad request", kRetry},
    {0x80244017, "WU_E_PT_HTTP_STATUS_DENIED", "the server answered HTTP 401: access denied", kAct},
    {0x80244018, "WU_E_PT_HTTP_STATUS_FORBIDDEN", "the server answered HTTP 403: forbidden", kAct},
    {0x80244019, "WU_E_PT_HTTP_STATUS_NOT_FOUND", "the server answered HTTP 404: not found", kRetry},
    {0x8024401B, "WU_E_PT_HTTP_STATUS_PROXY_AUTH_REQ", "the proxy answered HTTP 407: proxy authentication required", kAct},
    {0x8024401C, "WU_E_PT_HTTP_STATUS_REQUEST_TIMEOUT", "the server answered HTTP 408: request timed out", kRetry},
    {0x8024401F, "WU_E_PT_HTTP_STATUS_SERVER_ERROR", "the server answered HTTP 500: internal server error", kRetry},
    {0x80244021, "WU_E_PT_HTTP_STATUS_BAD_GATEWAY", "the server answered HTTP 502: bad gateway", kRetry},
    {0x80244022, "WU_E_PT_HTTP_STATUS_SERVICE_UNAVAIL", "the server answered HTTP 503: service unavailable", kRetry},
    {0x80244023, "WU_E_PT_HTTP_STATUS_GATEWAY_TIMEOUT", "the server answered HTTP 504: gateway timeout", kRetry},
    {0x8024402C, "WU_E_PT_WINHTTP_NAME_NOT_RESOLVED", "the proxy or server name could not be resolved", kRetry},
    {0x80246002, "WU_E_DM_INCORRECTFILEHASH", "the downloaded file's digest was not recognised", kRetry},
    {0x80246005, "WU_E_DM_NONETWORK", "the download failed: the network connection was unavailable", kRetry},
    {0x80246007, "WU_E_DM_NOTDOWNLOADED", "the update has not been downloaded", kRetry},
    {0x80246008, "WU_E_DM_FAILTOCONNECTTOBITS", "the download manager failed to connect to BITS", kRetry},
    {0x80246009, "WU_E_DM_BITSTRANSFERERROR", "the download failed during a BITS transfer", kRetry},
    // The servicing stack, through DISM.
    {0x800F081E, "CBS_E_NOT_APPLICABLE", "the package is not applicable to this system", kPermanent},
    {0x800F081F, "CBS_E_SOURCE_MISSING", "the source files of the package could not be found", kAct},
    {0x800F0823, "CBS_E_NEW_SERVICING_STACK_REQUIRED", "the package needs a newer servicing stack", kAct},
    {0x800F0831, "CBS_E_STORE_CORRUPTION", "the component store is corrupt", kAct},
    {0x800F0922, "CBS_E_INSTALLERS_FAILED", "the package's advanced installers or generic commands failed", kAct},
    {0x80073712, "ERROR_SXS_COMPONENT_STORE_CORRUPT", "the component store has been corrupted", kAct},
    // Win32, also as HRESULTs (0x8007xxxx).
    {0x80070005, "E_ACCESSDENIED", "access denied", kAct},
    {5, "ERROR_ACCESS_DENIED", "access denied", kAct},
    {39, "ERROR_HANDLE_DISK_FULL", "the disk is full", kAct},
    {112, "ERROR_DISK_FULL", "there is not enough space on the disk", kAct},
    {1058, "ERROR_SERVICE_DISABLED", "the service cannot be started because it is disabled", kAct},
    {1115, "ERROR_SHUTDOWN_IN_PROGRESS", "a system shutdown is in progress", kRetry},
    {1460, "ERROR_TIMEOUT", "the operation did not finish within its time limit", kRetry},
    {1618, "ERROR_INSTALL_ALREADY_RUNNING", "another installation is already in progress", kRetry},
    {3010, "ERROR_SUCCESS_REBOOT_REQUIRED", "the operation succeeded; a restart is needed to complete it", kReboot},
    {3017, "ERROR_FAIL_REBOOT_REQUIRED", "the operation failed; a restart is needed to roll back its changes", kReboot},
    {12002, "ERROR_INTERNET_TIMEOUT", "the connection to the server timed out", kRetry},
    {12007, "ERROR_INTERNET_NAME_NOT_RESOLVED", "the server name could not be resolved", kRetry},
    {12029, "ERROR_INTERNET_CANNOT_CONNECT", "the connection to the server could not be made", kRetry},
};

// This is the upper half of an HRESULT that wraps a Win32 code. FindKnownCode compares a code's
// upper 16 bits against it.
constexpr uint32_t kWin32Facility = 0x80070000;

// OR-ing 0x20 folds ASCII 'A'-'F' onto 'a'-'f', so either case passes.
bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the length of the run of matching characters from `pos`. It is zero when `pos` is at the
// end or the first character fails, and callers pass it as a substr length.
size_t RunOf(std::string_view text, size_t pos, bool (*is)(char)) {
  size_t end = pos;
  while (end < text.size() && is(text[end])) ++end;
  return end - pos;
}

std::optional<uint32_t> ParseHex(std::string_view digits) {
  // More than eight digits are rejected, so the value always fits 32 bits without wrapping;
  // "8024402C" gives 0x8024402C. An empty run, as after a bare "0x", gives nothing. Callers pass
  // only runs of hex digits, so no character is checked here.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) value = value * 16 + static_cast<uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  return value;
}

// A decimal number, negative ones as their 32-bit two's complement (how a
// signed HRESULT prints).
std::optional<uint32_t> ParseDecimal(std::string_view digits, bool negative) {
  // Ten digits fit in uint64_t without overflow (9999999999 is far below 2^64), and the range
  // checks below decide whether the value fits 32 bits.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  if (negative) {
    // The magnitude may be at most 2^31. "-2145107945" gives 4294967296 - 2145107945 = 2149859351,
    // which is 0x80244017. A magnitude of 0 gives 2^32, which the cast wraps to 0.
    if (value > 0x80000000u) return std::nullopt;
    return static_cast<uint32_t>(0x100000000u - value);
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The number after "HResult: ": the COM wrapper prints upper-case
// hexadecimal (at most eight digits), the install's result decimal (a
// failure has ten digits, or a sign).
std::optional<uint32_t> ParseHResult(std::string_view text, size_t pos, size_t* end) {
  const bool negative = pos < text.size() && text[pos] == '-';
  const size_t start = pos + (negative ? 1 : 0);
  // Both runs start at the same place, and the decimal run is a prefix of the hex run. The two are
  // equal only when no letter A-F follows the digits.
  const size_t digits = RunOf(text, start, IsDigit);
  const size_t hex = RunOf(text, start, IsHex);
  *end = start + hex;
  // Decimal is chosen for a sign or for a run of nine or more plain digits. "2149842978" has ten
  // digits and gives 0x80240022, while "80244022" has eight and is read as hex. ParseDecimal
  // rejects more than ten digits or a value above UINT32_MAX.
  if (negative || (digits == hex && digits > 8)) return ParseDecimal(text.substr(start, digits), negative);
  return ParseHex(text.substr(start, hex));
}

void Add(std::vector<uint32_t>& codes, std::optional<uint32_t> code) {
  // Only a present code not already in `codes` is appended, so the first occurrence fixes each
  // code's place.
  if (code && std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
}

// The decimal number right after each `prefix` in `text`.
void AddDecimalsAfter(std::string_view text, std::string_view prefix, std::vector<std::pair<size_t, uint32_t>>& hits) {
  // Searching again from at + 1 finds every repeat of the prefix. A prefix followed by no digit
  // gives an empty run, which ParseDecimal rejects. Each hit records the prefix's position, not
  // the number's.
  for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    const size_t start = at + prefix.size();
    if (auto code = ParseDecimal(text.substr(start, RunOf(text, start, IsDigit)), false)) hits.emplace_back(at, *code);
  }
}

}  // namespace

std::span<const KnownCode> KnownCodes() { return kKnownCodes; }

std::string_view CodeClassText(CodeClass code_class) {
  switch (code_class) {
    case CodeClass::kRetryLater: return "retry later";
    case CodeClass::kRebootFirst: return "needs a reboot first";
    case CodeClass::kSomeoneMustAct: return "needs someone to act";
    case CodeClass::kPermanent: return "permanent for this update";
  }
  // The switch covers every enumerator, so this empty string is reached only by a value outside
  // the enum.
  return "";
}

const KnownCode* FindKnownCode(uint32_t code) {
  // Scans the small table linearly, once or twice per code looked up.
  auto row = [](uint32_t c) -> const KnownCode* {
    for (const KnownCode& known : kKnownCodes) {
      if (known.code == c) return &known;
    }
    return nullptr;
  };
  // An exact row wins, so 0x80070005 finds its own E_ACCESSDENIED row. Only a code without one
  // whose upper half is 0x8007 falls back to its low 16 bits: 0x80070070 maps to 112,
  // ERROR_DISK_FULL. Codes of other facilities get null.
  if (const KnownCode* exact = row(code)) return exact;
  if ((code & 0xFFFF0000) == kWin32Facility) return row(code & 0xFFFF);
  return nullptr;
}

std::vector<uint32_t> CodesIn(std::string_view text) {
  std::vector<std::pair<size_t, uint32_t>> hits;  // position, code
  constexpr std::string_view kHResult = "HResult: ";
  for (size_t at = text.find(kHResult); at != std::string_view::npos; at = text.find(kHResult, at + 1)) {
    size_t end = 0;
    // Even when the number fails to parse, `end` still points past the hex run, so a scode can
    // still be read after it.
    if (auto code = ParseHResult(text, at + kHResult.size(), &end)) hits.emplace_back(at, *code);
    // A failed invoke's scode follows its HRESULT: "HResult: 80020009, 80240022".
    if (text.substr(end, 2) == ", ") {
      // The scode is recorded at its own position, after its HRESULT's, so both keep their written
      // order.
      const size_t scode = end + 2;
      if (auto code = ParseHex(text.substr(scode, RunOf(text, scode, IsHex)))) hits.emplace_back(scode, *code);
    }
  }
  for (size_t at = text.find("0x"); at != std::string_view::npos; at = text.find("0x", at + 1)) {
    // A "0x" preceded by a hex character is skipped, so "10x5" is not taken as a code. In
    // "HResult: 0x", ParseHResult reads the lone "0" as code 0, and this scan adds nothing because
    // no hex digit follows.
    if (at > 0 && IsHex(text[at - 1])) continue;
    if (auto code = ParseHex(text.substr(at + 2, RunOf(text, at + 2, IsHex)))) hits.emplace_back(at, *code);
  }
  // A decimal prefix before hex text reads only the leading "0" of "0x800f081e". That gives code
  // 0, which has no row, while the "0x" scan has already found the real code.
  AddDecimalsAfter(text, "exit status ", hits);
  AddDecimalsAfter(text, "Exit code: ", hits);
  AddDecimalsAfter(text, "Error: ", hits);
  // Positions are where each pattern starts, so sorting by them puts the codes of all scans in the
  // order they were written.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> codes;
  // Deduplicating after the sort keeps each code's earliest occurrence, so in "exit status
  // 112.Error: 112" the second 112 is dropped.
  for (const auto& hit : hits) Add(codes, hit.second);
  return codes;
}

std::vector<std::string> ExplainCodes(std::string_view text) {
  std::vector<std::string> lines;
  for (uint32_t code : CodesIn(text)) {
    const KnownCode* known = FindKnownCode(code);
    // Codes without a row are dropped silently, so the lines can be fewer than CodesIn's codes, or
    // none.
    if (known == nullptr) continue;
    // Codes below 0x10000 are Win32 codes and also show their decimal value: 3010 gives
    // "0x00000BC2 (3010)". An HRESULT shows hex only.
    const std::string number = code < 0x10000 ? Sprintf("0x%08X (%d)", code, code) : Sprintf("0x%08X", code);
    lines.push_back(Sprintf("code %s %s: %s; class: %s", number, known->name, known->meaning,
                            CodeClassText(known->code_class)));
  }
  return lines;
}

}  // namespace base
