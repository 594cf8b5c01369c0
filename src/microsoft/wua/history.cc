/*
 * Reads the agent's update history into HistoricalPatchDetails records. FetchHistory holds the
 * service mutex, opens a registered session, queries the full history and maps each entry with
 * MapHistoryPatches. An entry that fails to map is dropped instead of failing the read, which
 * covers security intelligence titles, defender clients, unsuccessful results and unreadable
 * fields. Titles and clients are matched without regard to case through NextFolded, which folds
 * ASCII and two non-ASCII letters.
 */
#include <cctype>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/session/session.h"
#include "src/microsoft/wua/mapping.h"

namespace wua {
namespace {

using olewrapper::Object;

constexpr int32_t kResultSucceeded = 2;  // orcSucceeded

// The next character of UTF-8 `text` at `pos`, folded the way a
// case-insensitive pattern compares letters: ASCII letters in lower case,
// U+017F (long s) as 's' and U+212A (Kelvin sign) as 'k', which simple case
// folding pairs with those letters. Other characters come back as a value no
// pattern letter equals.
char32_t NextFolded(std::string_view text, size_t& pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return static_cast<char32_t>(std::tolower(c));
  }
  // The length comes from the lead byte, so 0xC5 gives two bytes; a stray continuation byte from
  // 0x80 to 0xBF counts as a single byte.
  size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
  // A sequence cut short at the end of the text consumes only its lead byte, so pos never passes
  // text.size().
  if (pos + len > text.size()) len = 1;
  const std::string_view seq = text.substr(pos, len);
  pos += len;
  if (seq == "\xC5\xBF") return U's';
  if (seq == "\xE2\x84\xAA") return U'k';
  return 0xFFFFFFFF;
}

// `pattern` is lower-case ASCII.
bool ContainsFolded(std::string_view text, std::string_view pattern) {
  // Tries each character start in turn, so "Windows DEFENDER" matches "defender" starting at the
  // ninth character.
  for (size_t start = 0; start < text.size();) {
    size_t pos = start;
    size_t matched = 0;
    while (matched < pattern.size() && pos < text.size() &&
           NextFolded(text, pos) == static_cast<char32_t>(pattern[matched])) {
      ++matched;
    }
    if (matched == pattern.size()) return true;
    size_t next = start;
    // Moves ahead by one whole UTF-8 character, so matching never starts inside a multi-byte
    // sequence.
    NextFolded(text, next);
    start = next;
  }
  // Reached only when nothing matched, so an empty pattern still matches an empty text.
  return pattern.empty();
}

// The same set as std::isspace in the C locale: space, tab, newline, vertical tab, form feed and
// carriage return.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

base::Result<std::string> GetClientApplicationId(const Object& entry) {
  ASSIGN_OR_RETURN(auto raw, olewrapper::ReadText(entry, "ClientApplicationID"));
  return ClientApplicationIdText(raw);
}

base::Result<uuid::UUID> GetHistoryUpdateUuid(const Object& entry) {
  ASSIGN_OR_RETURN(auto identity, olewrapper::ReadObject(entry, "UpdateIdentity"));
  ASSIGN_OR_RETURN(auto text, olewrapper::ReadText(identity, "UpdateID"));
  return uuid::Parse(text);
}

base::Result<base::Time> GetDate(const Object& entry, const DateConverter& to_date) {
  ASSIGN_OR_RETURN(auto payload, olewrapper::ReadPayload(entry, "Date"));
  // The raw Date payload goes to the converter unchanged, reinterpreted as unsigned.
  return to_date(static_cast<uint64_t>(payload));
}

base::Result<int32_t> GetResultCode(const Object& entry) {
  ASSIGN_OR_RETURN(auto code, olewrapper::ReadInt32(entry, "ResultCode"));
  // ReadInt32 can succeed with no value when ResultCode holds another kind.
  if (!code.value) return base::NewError("result code is no 32-bit integer");
  return *code.value;
}

}  // namespace

bool MatchesDefender(std::string_view text) { return ContainsFolded(text, "defender"); }

bool MatchesSecurityIntelligenceUpdate(std::string_view text) {
  return ContainsFolded(text, "security intelligence update");
}

std::string ClientApplicationIdText(const std::string& raw) {
  // Only the first colon splits, so "a: b:c " gives "b:c"; text with no colon comes back
  // unchanged.
  const size_t colon = raw.find(':');
  if (colon == std::string::npos) return raw;
  size_t begin = colon + 1;
  size_t end = raw.size();
  while (begin < end && IsSpace(static_cast<unsigned char>(raw[begin]))) ++begin;
  while (end > begin && IsSpace(static_cast<unsigned char>(raw[end - 1]))) --end;
  return raw.substr(begin, end - begin);
}

base::Result<patching::HistoricalPatchDetails> MapHistoryPatches(const std::string&, const Object& entry,
                                                                 const DateConverter& to_date) {
  ASSIGN_OR_RETURN(std::string title, GetTitle(entry));
  // The title is checked before any other field is read, so such entries are rejected even if
  // their other fields are unreadable.
  if (MatchesSecurityIntelligenceUpdate(title)) return base::NewError("security intelligence update");
  ASSIGN_OR_RETURN(std::string client, GetClientApplicationId(entry));
  if (MatchesDefender(client)) return base::NewError("installed by defender");
  ASSIGN_OR_RETURN(const uuid::UUID id, GetHistoryUpdateUuid(entry));
  ASSIGN_OR_RETURN(const base::Time date, GetDate(entry, to_date));
  ASSIGN_OR_RETURN(const int32_t code, GetResultCode(entry));
  // Any result other than kResultSucceeded drops the entry.
  if (code != kResultSucceeded) return base::NewError("installation did not succeed");
  return patching::HistoricalPatchDetails{id, std::move(title), date, std::move(client)};
}

base::Result<std::vector<patching::HistoricalPatchDetails>> FetchHistory(Service& service, const std::string& txid) {
  base::TraceStep step("wua.fetchHistory");
  // Released last, after the session has ended COM.
  std::lock_guard<std::mutex> lock(service.Mutex());
  ASSIGN_OR_RETURN(auto session, session::UpdateSession::OpenRegistered(txid, service.Automation(), service.Logger()));
  // Given up before the session.
  ASSIGN_OR_RETURN(auto history, session->QueryHistory());
  ASSIGN_OR_RETURN(auto total, history->Count());

  // Grows as entries are read: the agent's count is no allocation size.
  std::vector<patching::HistoricalPatchDetails> entries;
  // The callback never fails, so mapping errors are swallowed; item_err can only come from
  // ForEachObject itself.
  base::Error item_err = history->ForEachObject(total, [&](int32_t, const Object& entry) {
    auto mapped = MapHistoryPatches(txid, entry, service.ToDate());
    if (!mapped.error()) entries.push_back(std::move(mapped.value()));
    return base::Error();
  });
  if (item_err) return item_err;
  return entries;
}

}  // namespace wua
