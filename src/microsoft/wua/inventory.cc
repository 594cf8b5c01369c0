#include <array>
#include <utility>

#include "common/base/format.h"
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
  return base::NewError(prefix + err.Text());
}

constexpr std::array<const char*, 3> kRebootBehaviorNames = {"Never Reboots", "Always Requires Reboot",
                                                             "Can Request Reboot"};

}  // namespace

base::Result<std::vector<patching::AssessmentPatchDetails>> ExtractPatches(Service& service, const std::string& txid,
                                                                           int filter) {
  base::TraceStep step("wua.extractPatches");
  // Released last, after the session has ended COM.
  std::lock_guard<std::mutex> lock(service.Mutex());
  auto [session, open_err] =
      session::UpdateSession::OpenPlain(txid, service.Automation(), service.Logger());
  if (open_err) return {{}, open_err};
  // Given up before the session.
  auto [updates, search_err] = session->SearchUpdatesByQuery(base::Sprintf("IsInstalled=%d", filter));
  if (search_err) return {{}, search_err};
  auto [total, count_err] = updates->CountBits();
  if (count_err) return {{}, count_err};
  logger::Log& log = *service.Logger();
  log.Debug(txid, "total patches identified for filter value %d : %d", filter, total);

  // The list grows as items are read: the agent's count is no allocation
  // size (a wrong type or a huge number fails at the first missing item).
  std::vector<patching::AssessmentPatchDetails> patches;
  base::Error item_err = updates->ForEachObject(total, [&](int32_t, const Object& update) {
    auto [patch, map_err] = MapPatches(log, txid, update, service.ToDate());
    if (map_err) {
      log.Error(txid, kServiceErrorCode, "failed mapping update: %s", map_err);
      logger::LogCodeLines(log, logger::kError, txid, kServiceErrorCode, map_err.Text());
    } else {
      patches.push_back(std::move(patch));
    }
    return base::Error();
  });
  if (item_err) return {{}, item_err};
  return {std::move(patches), {}};
}

base::Result<patching::AssessmentPatchDetails> MapPatches(logger::Log& log, const std::string& txid,
                                                          const Object& update, const DateConverter& to_date) {
  base::TraceStep step("wua.mapPatches");
  patching::AssessmentPatchDetails patch;
  auto title = GetTitle(update);
  if (title.error) return {{}, title.error};
  patch.Title = std::move(title.value);
  auto kb = GetFirstStringValueFromArray(update, "KBArticleIDs");
  if (kb.error) return {{}, kb.error};
  patch.KBArticleID = std::move(kb.value);
  auto id = GetUpdateUuid(update);
  if (id.error) return {{}, id.error};
  patch.UpdateID = id.value;
  auto classification = GetClassification(update);
  if (classification.error) return {{}, classification.error};
  patch.Classification = std::move(classification.value);
  auto modified = GetLastModifiedDate(update, to_date);
  if (modified.error) return {{}, modified.error};
  patch.LastModifiedDate = modified.value;
  auto reboot = GetRebootBehavior(update);
  if (reboot.error) {
    log.Warn(txid, "%s while getting reboot behavior for patch, title: %s, kbarticleID: %s", reboot.error,
             patch.Title, patch.KBArticleID);
    reboot.value = {0, ""};
  }
  patch.RebootBehavior = std::move(reboot.value);
  auto bulletin = GetFirstStringValueFromArray(update, "SecurityBulletinIDs");
  if (bulletin.error) return {{}, bulletin.error};
  patch.MsrcNumber = std::move(bulletin.value);
  auto severity = GetSeverity(update);
  if (severity.error) return {{}, severity.error};
  patch.MsrcSeverity = std::move(severity.value);
  auto browse_only = GetBrowseOnly(update);
  if (browse_only.error) return {{}, browse_only.error};
  patch.BrowseOnly = browse_only.value;
  return {std::move(patch), {}};
}

base::Result<std::string> GetTitle(const Object& update) {
  auto [title, err] = olewrapper::ReadText(update, "Title");
  if (err) return {"", base::Errorf("failed to get update title. Error: %w", err)};
  return {std::move(title), {}};
}

base::Result<std::string> GetFirstStringValueFromArray(const Object& update, const std::string& name) {
  auto [strings, err] = olewrapper::ReadObject(update, name);
  if (err) return {"", WithText("failed to get raw " + name + ". Error: ", err)};
  auto [values, slice_err] = GetStringSlice(strings);
  if (slice_err) return {"", WithText("failed to get " + name + ". Error: ", slice_err)};
  return {values.empty() ? "" : std::move(values.front()), {}};
}

base::Result<std::vector<std::string>> GetStringSlice(const Object& strings) {
  auto size = olewrapper::ReadInt32(strings, "Count");
  if (size.error) return {{}, size.error};
  if (!size.value) {
    // Nothing to wrap: the read worked, its value was of another kind.
    return {{}, base::Errorf("failed to convert count property to integer. Error: %w", base::Error())};
  }
  std::vector<std::string> values;
  base::Error err = olewrapper::ForEachItem(strings, *size.value, [&](int32_t, olewrapper::Value& item) {
    values.push_back(olewrapper::TextOf(std::move(item)));
    return base::Error();
  });
  if (err) return {{}, err};
  return {std::move(values), {}};
}

base::Result<uuid::UUID> GetUpdateUuid(const Object& update) {
  auto [identity, err] = olewrapper::ReadObject(update, "Identity");
  if (err) return {{}, WithText("failed to get raw identity. Error: ", err)};
  auto [text, id_err] = olewrapper::ReadText(identity, "UpdateID");
  if (id_err) return {{}, WithText("failed to get Update ID. Error: ", id_err)};
  auto [id, parse_err] = uuid::Parse(text);
  if (parse_err) return {{}, WithText("failed to parse Update ID. Error: ", parse_err)};
  return {id, {}};
}

base::Result<int32_t> ReadCount(const Object& collection) {
  auto size = olewrapper::ReadInt32(collection, "Count");
  if (size.error) return {0, WithText("failed to get raw count property. Error: ", size.error)};
  if (!size.value) return {0, base::NewError("failed to convert count property to integer")};
  return {*size.value, {}};
}

base::Result<Category> GetCategory(const Object& categories, int32_t index) {
  auto [entry, err] = olewrapper::ReadObject(categories, "Item", {index});
  if (err) return {{}, WithText("failed to get an item. Error: ", err)};
  Category c;
  auto [id_text, id_err] = olewrapper::ReadText(entry, "CategoryID");
  if (id_err) return {{}, WithText("failed to get CategoryID. Error: ", id_err)};
  auto [id, parse_err] = uuid::Parse(id_text);
  if (parse_err) return {{}, WithText("failed to parse CategoryID. Error: ", parse_err)};
  c.ID = id;
  auto name = olewrapper::ReadText(entry, "Name");
  if (name.error) return {{}, WithText("failed to get CategoryName. Error: ", name.error)};
  c.Name = std::move(name.value);
  auto type = olewrapper::ReadText(entry, "Type");
  if (type.error) return {{}, WithText("failed to get CategoryType. Error: ", type.error)};
  c.Type = std::move(type.value);
  return {std::move(c), {}};
}

base::Result<patching::Classification> GetClassification(const Object& update) {
  // The category collection and its size.
  auto [categories, err] = olewrapper::ReadObject(update, "Categories");
  if (err) return {{}, WithText("failed to get raw categories. Error: ", err)};
  auto [size, count_err] = ReadCount(categories);
  if (count_err) return {{}, WithText("failed to convert category count property to integer. Error: ", count_err)};

  patching::Classification found;
  for (int32_t i = 0; i < size; ++i) {
    auto [c, cat_err] = GetCategory(categories, i);
    if (cat_err) return {{}, cat_err};
    if (c.Type == "UpdateClassification") found = {c.ID, std::move(c.Name)};
  }
  if (found.Name.empty()) return {{}, base::NewError("update does not contain classification")};
  return {std::move(found), {}};
}

base::Result<base::Time> GetLastModifiedDate(const Object& update, const DateConverter& to_date) {
  auto [payload, err] = olewrapper::ReadPayload(update, "LastDeploymentChangeTime");
  if (err) return {{}, err};
  auto [date, date_err] = to_date(static_cast<uint64_t>(payload));
  if (date_err) return {{}, base::Errorf("failed to get last modified date. Error: %w", date_err)};
  return {date, {}};
}

base::Result<patching::RebootBehavior> GetRebootBehavior(const Object& update) {
  auto [behavior, err] = olewrapper::ReadObject(update, "InstallationBehavior");
  if (err) return {{}, WithText("failed to get installation behavior. Error: ", err)};
  auto reboot = olewrapper::ReadInt32(behavior, "RebootBehavior");
  if (reboot.error) return {{}, WithText("failed to get reboot behavior. Error: ", reboot.error)};
  const int32_t number = reboot.value.value_or(0);
  // A number the agent does not define keeps its value and gets no name.
  const bool known = number >= 0 && number < static_cast<int32_t>(kRebootBehaviorNames.size());
  return {{number, known ? kRebootBehaviorNames[static_cast<size_t>(number)] : ""}, {}};
}

base::Result<std::string> GetSeverity(const Object& update) {
  auto [severity, err] = olewrapper::ReadText(update, "MsrcSeverity");
  if (err) return {"", WithText("failed to get severity. Error: ", err)};
  if (severity.empty()) return {"Unspecified", {}};
  return {std::move(severity), {}};
}

base::Result<bool> GetBrowseOnly(const Object& update) {
  auto flag = olewrapper::ReadFlag(update, "BrowseOnly");
  if (flag.error) return {false, WithText("failed to get update BrowseOnly. Error: ", flag.error)};
  if (flag.value) return {*flag.value, {}};
  if (olewrapper::IsAbsent(flag.raw)) {
    return {false, base::NewError("failed to parse update BrowseOnly. Value: nil")};
  }
  return {false, base::Errorf("failed to parse update BrowseOnly. Value: %+v", olewrapper::FormatValue(flag.raw))};
}

}  // namespace wua
