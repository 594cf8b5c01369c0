#pragma once
// The steps of the assessment behind wua::Service: the installed and missing
// searches, the mapping of one update or history entry to its record, and
// the history read. Exposed for the unit tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/runtime/logger/logger.h"
#include "common/uuid/uuid.h"
#include "model/patching/assessment_message.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/wua/service.h"

namespace wua {

inline constexpr char kServiceErrorCode[] = "WUA_SERVICE_ERROR";
inline constexpr char kServiceInfoCode[] = "WUA_SERVICE_INFO";

// One entry of an update's "Categories".
struct Category {
  uuid::UUID ID;
  std::string Name;
  std::string Type;
};

// The installed (filter 1) or missing (filter 0) updates; updates that cannot
// be mapped are logged and left out.
base::Result<std::vector<patching::AssessmentPatchDetails>> ExtractPatches(Service& service,
                                                                           const std::string& txid, int filter);
base::Result<patching::AssessmentPatchDetails> MapPatches(logger::Log& log, const std::string& txid,
                                                          const olewrapper::Object& update, const DateConverter& to_date);

// The readers of one update.
base::Result<std::string> GetTitle(const olewrapper::Object& update);
base::Result<std::string> GetFirstStringValueFromArray(const olewrapper::Object& update, const std::string& name);
base::Result<std::vector<std::string>> GetStringSlice(const olewrapper::Object& strings);
base::Result<uuid::UUID> GetUpdateUuid(const olewrapper::Object& update);
base::Result<patching::Classification> GetClassification(const olewrapper::Object& update);
base::Result<int32_t> ReadCount(const olewrapper::Object& collection);
base::Result<Category> GetCategory(const olewrapper::Object& categories, int32_t index);
base::Result<base::Time> GetLastModifiedDate(const olewrapper::Object& update, const DateConverter& to_date);
base::Result<patching::RebootBehavior> GetRebootBehavior(const olewrapper::Object& update);
base::Result<std::string> GetSeverity(const olewrapper::Object& update);
base::Result<bool> GetBrowseOnly(const olewrapper::Object& update);

// The successful installations of the update history, in the agent's order.
base::Result<std::vector<patching::HistoricalPatchDetails>> FetchHistory(Service& service, const std::string& txid);
// One history entry's record; an error when the entry is left out.
base::Result<patching::HistoricalPatchDetails> MapHistoryPatches(const std::string& txid,
                                                                 const olewrapper::Object& entry, const DateConverter& to_date);
// The part after the first ":" without surrounding white space; the whole
// text when it holds no ":".
std::string ClientApplicationIdText(const std::string& raw);

// The two case-insensitive patterns of the history filter, matched anywhere in the text.
bool MatchesDefender(std::string_view text);
bool MatchesSecurityIntelligenceUpdate(std::string_view text);

}  // namespace wua
