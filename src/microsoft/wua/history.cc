#include <cctype>

#include "common/base/format.h"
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
  size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
  if (pos + len > text.size()) len = 1;
  const std::string_view seq = text.substr(pos, len);
  pos += len;
  if (seq == "\xC5\xBF") return U's';
  if (seq == "\xE2\x84\xAA") return U'k';
  return 0xFFFFFFFF;
}

// `pattern` is lower-case ASCII.
bool ContainsFolded(std::string_view text, std::string_view pattern) {
  for (size_t start = 0; start < text.size();) {
    size_t pos = start;
    size_t matched = 0;
    while (matched < pattern.size() && pos < text.size() &&
           NextFolded(text, pos) == static_cast<char32_t>(pattern[matched])) {
      ++matched;
    }
    if (matched == pattern.size()) return true;
    size_t next = start;
    NextFolded(text, next);
    start = next;
  }
  return pattern.empty();
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

base::Result<std::string> GetClientApplicationId(const Object& entry) {
  auto [raw, err] = olewrapper::ReadText(entry, "ClientApplicationID");
  if (err) return {"", err};
  return {ClientApplicationIdText(raw), {}};
}

base::Result<uuid::UUID> GetHistoryUpdateUuid(const Object& entry) {
  auto [identity, err] = olewrapper::ReadObject(entry, "UpdateIdentity");
  if (err) return {{}, err};
  auto [text, id_err] = olewrapper::ReadText(identity, "UpdateID");
  if (id_err) return {{}, id_err};
  return uuid::Parse(text);
}

base::Result<base::Time> GetDate(const Object& entry, const DateConverter& to_date) {
  auto [payload, err] = olewrapper::ReadPayload(entry, "Date");
  if (err) return {{}, err};
  return to_date(static_cast<uint64_t>(payload));
}

base::Result<int32_t> GetResultCode(const Object& entry) {
  auto code = olewrapper::ReadInt32(entry, "ResultCode");
  if (code.error) return {0, code.error};
  if (!code.value) return {0, base::NewError("result code is no 32-bit integer")};
  return {*code.value, {}};
}

}  // namespace

bool MatchesDefender(std::string_view text) { return ContainsFolded(text, "defender"); }

bool MatchesSecurityIntelligenceUpdate(std::string_view text) {
  return ContainsFolded(text, "security intelligence update");
}

std::string ClientApplicationIdText(const std::string& raw) {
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
  auto title = GetTitle(entry);
  if (title.error) return {{}, title.error};
  if (MatchesSecurityIntelligenceUpdate(title.value)) return {{}, base::NewError("security intelligence update")};
  auto client = GetClientApplicationId(entry);
  if (client.error) return {{}, client.error};
  if (MatchesDefender(client.value)) return {{}, base::NewError("installed by defender")};
  auto id = GetHistoryUpdateUuid(entry);
  if (id.error) return {{}, id.error};
  auto date = GetDate(entry, to_date);
  if (date.error) return {{}, date.error};
  auto code = GetResultCode(entry);
  if (code.error) return {{}, code.error};
  if (code.value != kResultSucceeded) return {{}, base::NewError("installation did not succeed")};
  return {{id.value, std::move(title.value), date.value, std::move(client.value)}, {}};
}

base::Result<std::vector<patching::HistoricalPatchDetails>> FetchHistory(Service& service, const std::string& txid) {
  base::TraceStep step("wua.fetchHistory");
  // Released last, after the session has ended COM.
  std::lock_guard<std::mutex> lock(service.Mutex());
  auto [session, err] =
      session::UpdateSession::OpenRegistered(txid, service.Automation(), service.Logger());
  if (err) return {{}, err};
  // Given up before the session.
  auto [history, query_err] = session->QueryHistory();
  if (query_err) return {{}, query_err};
  auto [total, count_err] = history->Count();
  if (count_err) return {{}, count_err};

  // Grows as entries are read: the agent's count is no allocation size.
  std::vector<patching::HistoricalPatchDetails> entries;
  base::Error item_err = history->ForEachObject(total, [&](int32_t, const Object& entry) {
    auto mapped = MapHistoryPatches(txid, entry, service.ToDate());
    if (!mapped.error) entries.push_back(std::move(mapped.value));
    return base::Error();
  });
  if (item_err) return {{}, item_err};
  return {std::move(entries), {}};
}

}  // namespace wua
