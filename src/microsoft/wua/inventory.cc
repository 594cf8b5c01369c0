/*
 * Turns the update agent's search results into assessment records. ExtractPatches holds the
 * service's mutex, opens a plain session, searches with the given IsInstalled filter and hands
 * each update to MapPatches. Updates that fail to map are logged and skipped. MapPatches calls the
 * single-property readers in a fixed order and stops at the first failure, except for reboot
 * behavior, which is tolerated. Each reader wraps its failure in text naming the property, so the
 * final error shows which read failed.
 */
#include <array>
#include <utility>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "common/runtime/logger/code_lines.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/session/session.h"
#include "src/microsoft/wua/mapping.h"

namespace wua {
namespace {

using olewrapper::Object;

// A new error made of `prefix` and the failure's text; the failure is not kept.
base::Error WithText(const std::string& prefix, const base::Error& err) {
  // Only the text of the cause survives, unlike the %w wrapping used elsewhere, which keeps the
  // cause.
  return base::NewError(prefix + err.Text());
}

// Indexed by the agent's RebootBehavior number; only 0, 1 and 2 get a name.
constexpr std::array<const char*, 3> kRebootBehaviorNames = {"Never Reboots", "Always Requires Reboot",
                                                             "Can Request Reboot"};

}  // namespace

base::Result<std::vector<patching::AssessmentPatchDetails>> ExtractPatches(Service& service, const std::string& txid,
                                                                           int filter) {
  base::TraceStep step("wua.extractPatches");
  // Released last, after the session has ended COM.
  std::lock_guard<std::mutex> lock(service.Mutex());
  // The session is declared after the lock, so it is destroyed before the mutex is released.
  ASSIGN_OR_RETURN(auto session, session::UpdateSession::OpenPlain(txid, service.Automation(), service.Logger()));
  // Given up before the session.
  ASSIGN_OR_RETURN(auto updates, session->SearchUpdatesByQuery(base::Sprintf("IsInstalled=%d", filter)));
  // total is both logged and used as the item bound for ForEachObject.
  ASSIGN_OR_RETURN(auto total, updates->CountBits());
  logger::Log& log = *service.Logger();
  log.Debug(txid, "total patches identified for filter value %d : %d", filter, total);

  // The list grows as items are read: the agent's count is no allocation
  // size (a wrong type or a huge number fails at the first missing item).
  std::vector<patching::AssessmentPatchDetails> patches;
  // The callback returns an empty error for every item, so a mapping failure never stops the loop;
  // only ForEachObject's own failures end it.
  RETURN_IF_ERROR(updates->ForEachObject(total, [&](int32_t, const Object& update) {
    auto patch = MapPatches(log, txid, update, service.ToDate());
    if (patch.ok()) {
      patches.push_back(std::move(patch).value());
    } else {
      log.Error(txid, kServiceErrorCode, "failed mapping update: %s", patch.error());
      // The full error text is logged again through LogCodeLines, after the one-line message.
      logger::LogCodeLines(log, logger::kError, txid, kServiceErrorCode, patch.error().Text());
    }
    return base::Error();
  }));
  return patches;
}

// Fields are read in a fixed order, and the first failing reader other than reboot behavior fails
// the whole patch.
base::Result<patching::AssessmentPatchDetails> MapPatches(logger::Log& log, const std::string& txid,
                                                          const Object& update, const DateConverter& to_date) {
  base::TraceStep step("wua.mapPatches");
  patching::AssessmentPatchDetails patch;
  ASSIGN_OR_RETURN(patch.Title, GetTitle(update));
  ASSIGN_OR_RETURN(patch.KBArticleID, GetFirstStringValueFromArray(update, "KBArticleIDs"));
  ASSIGN_OR_RETURN(patch.UpdateID, GetUpdateUuid(update));
  ASSIGN_OR_RETURN(patch.Classification, GetClassification(update));
  ASSIGN_OR_RETURN(patch.LastModifiedDate, GetLastModifiedDate(update, to_date));
  auto reboot = GetRebootBehavior(update);
  if (!reboot.ok()) {
    log.Warn(txid, "%s while getting reboot behavior for patch, title: %s, kbarticleID: %s", reboot.error(),
             patch.Title, patch.KBArticleID);
  }
  // A failed read gives {0, ""}, while a read value of 0 gets "Never Reboots", so the empty name
  // tells the two apart.
  patch.RebootBehavior = std::move(reboot).value_or(patching::RebootBehavior{0, ""});
  ASSIGN_OR_RETURN(patch.MsrcNumber, GetFirstStringValueFromArray(update, "SecurityBulletinIDs"));
  ASSIGN_OR_RETURN(patch.MsrcSeverity, GetSeverity(update));
  ASSIGN_OR_RETURN(patch.BrowseOnly, GetBrowseOnly(update));
  return patch;
}

base::Result<std::string> GetTitle(const Object& update) {
  ASSIGN_OR_RETURN(std::string title, olewrapper::ReadText(update, "Title"),
                   base::Errorf("failed to get update title. Error: %w", _));
  return title;
}

// Only the first element is kept: ["a", "b"] gives "a", and an empty array gives "".
base::Result<std::string> GetFirstStringValueFromArray(const Object& update, const std::string& name) {
  ASSIGN_OR_RETURN(Object strings, olewrapper::ReadObject(update, name),
                   WithText("failed to get raw " + name + ". Error: ", _));
  ASSIGN_OR_RETURN(auto values, GetStringSlice(strings), WithText("failed to get " + name + ". Error: ", _));
  return values.empty() ? "" : std::move(values.front());
}

base::Result<std::vector<std::string>> GetStringSlice(const Object& strings) {
  ASSIGN_OR_RETURN(auto size, olewrapper::ReadInt32(strings, "Count"));
  // The read worked but Count was not an int32; the wrapped error is empty.
  if (!size.value) {
    // Nothing to wrap: the read worked, its value was of another kind.
    return base::Errorf("failed to convert count property to integer. Error: %w", base::Error());
  }
  std::vector<std::string> values;
  // Items are read up to the Count value, and each one is converted to text.
  RETURN_IF_ERROR(olewrapper::ForEachItem(strings, *size.value, [&](int32_t, olewrapper::Value& item) {
    values.push_back(olewrapper::TextOf(std::move(item)));
    return base::Error();
  }));
  return values;
}

base::Result<uuid::UUID> GetUpdateUuid(const Object& update) {
  ASSIGN_OR_RETURN(Object identity, olewrapper::ReadObject(update, "Identity"),
                   WithText("failed to get raw identity. Error: ", _));
  ASSIGN_OR_RETURN(auto text, olewrapper::ReadText(identity, "UpdateID"),
                   WithText("failed to get Update ID. Error: ", _));
  // Callers compare the result's ToString with the requested id, so its formatting decides
  // matches.
  ASSIGN_OR_RETURN(uuid::UUID id, uuid::Parse(text), WithText("failed to parse Update ID. Error: ", _));
  return id;
}

base::Result<int32_t> ReadCount(const Object& collection) {
  ASSIGN_OR_RETURN(auto size, olewrapper::ReadInt32(collection, "Count"),
                   WithText("failed to get raw count property. Error: ", _));
  if (!size.value) return base::NewError("failed to convert count property to integer");
  return *size.value;
}

// Reads the index-th Item, then its CategoryID (parsed as a UUID), Name and Type; any failing read
// fails the whole category.
base::Result<Category> GetCategory(const Object& categories, int32_t index) {
  ASSIGN_OR_RETURN(Object entry, olewrapper::ReadObject(categories, "Item", {index}),
                   WithText("failed to get an item. Error: ", _));
  Category c;
  ASSIGN_OR_RETURN(auto id_text, olewrapper::ReadText(entry, "CategoryID"),
                   WithText("failed to get CategoryID. Error: ", _));
  ASSIGN_OR_RETURN(c.ID, uuid::Parse(id_text), WithText("failed to parse CategoryID. Error: ", _));
  ASSIGN_OR_RETURN(c.Name, olewrapper::ReadText(entry, "Name"), WithText("failed to get CategoryName. Error: ", _));
  ASSIGN_OR_RETURN(c.Type, olewrapper::ReadText(entry, "Type"), WithText("failed to get CategoryType. Error: ", _));
  return c;
}

base::Result<patching::Classification> GetClassification(const Object& update) {
  // The category collection and its size.
  ASSIGN_OR_RETURN(Object categories, olewrapper::ReadObject(update, "Categories"),
                   WithText("failed to get raw categories. Error: ", _));
  ASSIGN_OR_RETURN(const int32_t size, ReadCount(categories),
                   WithText("failed to convert category count property to integer. Error: ", _));

  patching::Classification found;
  // A failure reading any category fails the classification. When several categories have type
  // UpdateClassification, the last one wins.
  for (int32_t i = 0; i < size; ++i) {
    ASSIGN_OR_RETURN(Category c, GetCategory(categories, i));
    if (c.Type == "UpdateClassification") found = {c.ID, std::move(c.Name)};
  }
  // A classification category with an empty name is reported the same way as no such category at
  // all.
  if (found.Name.empty()) return base::NewError("update does not contain classification");
  return found;
}

base::Result<base::Time> GetLastModifiedDate(const Object& update, const DateConverter& to_date) {
  // The raw int64 payload is reinterpreted as uint64 for the converter.
  ASSIGN_OR_RETURN(const int64_t payload, olewrapper::ReadPayload(update, "LastDeploymentChangeTime"));
  ASSIGN_OR_RETURN(base::Time date, to_date(static_cast<uint64_t>(payload)),
                   base::Errorf("failed to get last modified date. Error: %w", _));
  return date;
}

base::Result<patching::RebootBehavior> GetRebootBehavior(const Object& update) {
  ASSIGN_OR_RETURN(Object behavior, olewrapper::ReadObject(update, "InstallationBehavior"),
                   WithText("failed to get installation behavior. Error: ", _));
  ASSIGN_OR_RETURN(auto reboot, olewrapper::ReadInt32(behavior, "RebootBehavior"),
                   WithText("failed to get reboot behavior. Error: ", _));
  // A value that is absent or not an int32 becomes 0, "Never Reboots". For example, 3 gives {3,
  // ""}.
  const int32_t number = reboot.value.value_or(0);
  // A number the agent does not define keeps its value and gets no name.
  const bool known = number >= 0 && number < static_cast<int32_t>(kRebootBehaviorNames.size());
  return patching::RebootBehavior{number, known ? kRebootBehaviorNames[static_cast<size_t>(number)] : ""};
}

base::Result<std::string> GetSeverity(const Object& update) {
  ASSIGN_OR_RETURN(std::string severity, olewrapper::ReadText(update, "MsrcSeverity"),
                   WithText("failed to get severity. Error: ", _));
  // An empty severity is reported as "Unspecified", never as "".
  if (severity.empty()) return std::string("Unspecified");
  return severity;
}

base::Result<bool> GetBrowseOnly(const Object& update) {
  ASSIGN_OR_RETURN(auto flag, olewrapper::ReadFlag(update, "BrowseOnly"),
                   WithText("failed to get update BrowseOnly. Error: ", _));
  // A readable boolean is returned as is; absent and other kinds of values get separate error
  // texts.
  if (flag.value) return *flag.value;
  if (olewrapper::IsAbsent(flag.raw)) return base::NewError("failed to parse update BrowseOnly. Value: nil");
  return base::Errorf("failed to parse update BrowseOnly. Value: %+v", olewrapper::FormatValue(flag.raw));
}

}  // namespace wua
