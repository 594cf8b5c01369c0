/*
 * Drives the Windows Update Agent automation objects for a search. OpenRegistered first registers
 * the Microsoft Update service through a service manager, then opens a session object and sets its
 * locale; OpenPlain opens the session only. Each UpdateSession holds its own COM initialisation,
 * and a SessionTexts table chosen at open decides the error prefixes, whether searcher errors go
 * through ParseOleErr and how property warnings are worded. SearchUpdatesByQuery and QueryHistory
 * each create a searcher, set its properties and return the updates or the history as an
 * UpdateCollection, which reads its count and items by automation.
 */
#include "src/microsoft/session/session.h"

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/runtime/logger/code_lines.h"
#include "src/microsoft/olewrapper/parse_ole_err.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/value.h"

namespace session {

// The registered session and the inventory's plain one have always worded
// their failures differently, and those texts reach replies and logs.
struct SessionTexts {
  // The prefixes put before each failure.
  const char* create_session;  // the object's creation
  const char* query_session;   // its QueryInterface for IDispatch; null: the failure as it came
  bool parse_searcher_errors;  // searcher failures go through olewrapper::ParseOleErr first
  // These three prefixes wrap the searcher's creation, the search and the read of "Updates", all
  // through Wrapped.
  const char* create_searcher;
  const char* search;
  const char* updates;
  // A searcher property that cannot be set is warned about by its own label
  // ("failed to set ServiceID: ...") or by name ("failed to set property ServiceID: ...").
  bool property_labels;
};

namespace {

constexpr char kServiceManagerProgID[] = "Microsoft.Update.ServiceManager";
constexpr char kSessionProgID[] = "Microsoft.Update.Session";

// Used by OpenRegistered: a session creation failure keeps the CreateObject wording, a failed
// IDispatch conversion is returned unprefixed, and searcher failures are parsed before wrapping.
constexpr SessionTexts kRegisteredTexts{
    "oleutil.CreateObject(\"Microsoft.Update.Session\"): ",
    nullptr,
    true,
    "error calling method CreateUpdateSearcher: ",
    "error calling method Search on IUpdateSearcher: ",
    "failed to call GetProperty Updates on ISearchResult: ",
    true,
};

// Used by OpenPlain: every creation failure gets a prefix, and searcher failures are wrapped as
// they came.
constexpr SessionTexts kPlainTexts{
    "failed to create session object: ",
    "failed to convert session object to IDispatch: ",
    false,
    "error creating update searcher: ",
    "error executing search: ",
    "error retrieving updates: ",
    false,
};

// One searcher property: the automation name it is set by, its value, and the label used in
// warnings when property_labels is set.
struct SearcherProperty {
  const char* name;
  olewrapper::Argument value;
  const char* label;
};

// Registers the Microsoft Update service with the agent, inside a COM
// initialisation of its own. COM is uninitialised on every path once it was
// initialised, after the service manager's reference is given up.
base::Error IncludeAllMicrosoftPatches(const std::string& txid, olewrapper::Automation& automation,
                                       logger::Log& log) {
  // Declared in the order of taking: the service manager goes first, then COM.
  olewrapper::ScopedOleInit init(automation);
  if (!init.Succeeded()) {
    return base::Errorf("oleWrapper.CoInitializeEx(): %w", olewrapper::ParseOleErr(init.error()));
  }
  // Creation failures are told apart by a NoDispatchError in the chain: without one the error is
  // reported as the object's creation, with one as its IDispatch conversion; both are parsed by
  // ParseOleErr.
  base::Result<olewrapper::Object> made = automation.Create(kServiceManagerProgID);
  if (!made.ok() && !made.error().Find<olewrapper::NoDispatchError>()) {
    return base::Errorf("oleUtilWrapper.CreateObject(\"Microsoft.Update.ServiceManager\"): %w",
                        olewrapper::ParseOleErr(made.error()));
  }
  if (!made.ok()) {
    return base::Errorf("serviceManagerObj.ToIDispatch(extOle.IID_IDispatch): %w",
                        olewrapper::ParseOleErr(made.error()));
  }
  const olewrapper::Object& manager = *made;
  // A failed ClientApplicationID is only warned about; the registration is still tried.
  if (auto put = manager.Put("ClientApplicationID", {kClientApplicationID}); put.error()) {
    log.Warn(txid, "cannot set ClientApplicationID property  with error: %s",
             olewrapper::ParseOleErr(put.error()).Text());
  }
  // The registration object that comes back is not used; its Value gives it up.
  auto registration = manager.Call("AddService2", {kMicrosoftUpdateServiceID, kServiceRegistrationFlags,
                                                   kAuthorizationCabPath});
  // Only a failed AddService2 call fails the registration.
  if (registration.error()) {
    return base::Errorf("serviceManager.CallMethod(%s, %s, %d): %w", "AddService2", kMicrosoftUpdateServiceID,
                        kServiceRegistrationFlags, olewrapper::ParseOleErr(registration.error()));
  }
  return {};
}

}  // namespace

base::Result<int32_t> UpdateCollection::Count() {
  // ReadInt32 can succeed without a value, which is reported as a conversion failure; read errors
  // are parsed.
  ASSIGN_OR_RETURN(auto count, olewrapper::ReadInt32(collection_, "Count"), olewrapper::ParseOleErr(_));
  if (count.value) return *count.value;
  return base::NewError("failed to convert count property to integer");
}

base::Result<int32_t> UpdateCollection::CountBits() {
  ASSIGN_OR_RETURN(auto payload, olewrapper::ReadPayload(collection_, "Count"));
  // The payload is cut to its low 32 bits and read as signed, so a payload of 0xFFFFFFFF gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(payload));
}

base::Error UpdateCollection::ForEachObject(
    int32_t count, const std::function<base::Error(int32_t index, const olewrapper::Object& item)>& each) {
  return olewrapper::ForEachObject(collection_, count, each);
}

base::Result<olewrapper::Object> UpdateCollection::Item(int32_t index) {
  // The index is passed as the single argument of the "Item" property.
  return olewrapper::ReadObject(collection_, "Item", {index});
}

// init_ is built from `automation` here, so COM initialisation starts with the object; Open checks
// its outcome.
UpdateSession::UpdateSession(std::string transaction_id, const SessionTexts& texts,
                             std::shared_ptr<logger::Log> log, olewrapper::Automation& automation)
    : transaction_id_(std::move(transaction_id)), texts_(texts), log_(std::move(log)), init_(automation) {}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::OpenRegistered(const std::string& transaction_id,
                                                                           olewrapper::Automation& automation,
                                                                           std::shared_ptr<logger::Log> log) {
  // The registration runs in its own COM initialisation before the session's; a failure is logged
  // as one error and again through LogCodeLines, then returned without opening a session.
  if (base::Error err = IncludeAllMicrosoftPatches(transaction_id, automation, *log)) {
    log->Error(transaction_id, kSessionErrorCode, "failed to includeAllMicrosoftPatches: %s", err);
    logger::LogCodeLines(*log, logger::kError, transaction_id, kSessionErrorCode, err.Text());
    return err;
  }
  auto opened = Open(transaction_id, kRegisteredTexts, automation, log);
  if (opened.error()) return opened;
  // A locale that cannot be set only yields a warning; the session is still returned.
  if (auto put = opened.value()->session_.Put("UserLocale", {kUserLocale}); put.error()) {
    log->Warn(transaction_id, "failed to set user locale: %s", put.error());
  }
  return opened;
}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::OpenPlain(const std::string& transaction_id,
                                                                      olewrapper::Automation& automation,
                                                                      std::shared_ptr<logger::Log> log) {
  return Open(transaction_id, kPlainTexts, automation, std::move(log));
}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::Open(const std::string& transaction_id,
                                                                 const SessionTexts& texts,
                                                                 olewrapper::Automation& automation,
                                                                 std::shared_ptr<logger::Log> log) {
  // On every failure below the session goes again, and with it the COM
  // initialisation it began.
  std::unique_ptr<UpdateSession> session(new UpdateSession(transaction_id, texts, std::move(log), automation));
  // A failed COM initialisation is returned without any prefix.
  if (!session->init_.Succeeded()) return session->init_.error();
  base::Result<olewrapper::Object> made = automation.Create(kSessionProgID);
  if (!made.ok()) {
    const base::Error& err = made.error();
    // With kPlainTexts, a failure carrying NoDispatchError becomes "failed to convert session
    // object to IDispatch: ..."; with kRegisteredTexts the same failure comes back unwrapped
    // because query_session is null.
    if (!err.Find<olewrapper::NoDispatchError>()) return base::Errorf("%s%w", texts.create_session, err);
    return texts.query_session != nullptr ? base::Errorf("%s%w", texts.query_session, err) : err;
  }
  session->session_ = std::move(made).value();
  return session;
}

base::Error UpdateSession::Wrapped(const char* prefix, const base::Error& err) const {
  // With parse_searcher_errors, the error goes through ParseOleErr before the prefix is put on.
  return base::Errorf("%s%w", prefix, texts_.parse_searcher_errors ? olewrapper::ParseOleErr(err) : err);
}

base::Result<olewrapper::Object> UpdateSession::NewSearcher() {
  ASSIGN_OR_RETURN(auto searcher, session_.Call("CreateUpdateSearcher"), Wrapped(texts_.create_searcher, _));
  return session_.ObjectIn(std::move(searcher));
}

void UpdateSession::PutSearcherProperties(const olewrapper::Object& searcher) {
  const SearcherProperty properties[] = {
      {"ServiceID", kMicrosoftUpdateServiceID, "ServiceID"},
      {"ServerSelection", kServerSelection, "ServerSelection"},
      {"ClientApplicationID", kClientApplicationID, "ClientApplicationID"},
      {"Online", true, "online property"},
  };
  for (const SearcherProperty& p : properties) {
    // A property that cannot be set is warned about and the next one is still tried; the searcher
    // is used either way.
    auto put = searcher.Put(p.name, {p.value});
    if (!put.error()) continue;
    if (texts_.property_labels) {
      // A failed Online gives "failed to set online property: ..." here and "failed to set
      // property Online: ..." in the other branch.
      log_->Warn(transaction_id_, "failed to set %s: %s", p.label, put.error());
    } else {
      log_->Warn(transaction_id_, "failed to set property %s: %s", p.name, put.error());
    }
  }
}

base::Result<olewrapper::Object> UpdateSession::Search(const olewrapper::Object& searcher,
                                                      const std::string& criterion) {
  // A failed search and a failed read of "Updates" take separate prefixes from the texts.
  ASSIGN_OR_RETURN(auto result, searcher.Call("Search", {criterion}), Wrapped(texts_.search, _));
  // The search result is given up on return, once "Updates" is read or has failed.
  const olewrapper::Object search_result = searcher.ObjectIn(std::move(result));
  ASSIGN_OR_RETURN(auto updates, olewrapper::ReadObject(search_result, "Updates"), Wrapped(texts_.updates, _));
  return updates;
}

base::Result<std::unique_ptr<UpdateCollection>> UpdateSession::SearchUpdatesByQuery(const std::string& criterion) {
  ASSIGN_OR_RETURN(auto searcher, NewSearcher());
  PutSearcherProperties(searcher);
  ASSIGN_OR_RETURN(auto updates, Search(searcher, criterion));
  return std::make_unique<UpdateCollection>(std::move(updates));
}

base::Result<int64_t> UpdateSession::TotalHistoryCount(const olewrapper::Object& searcher) {
  // History calls parse their errors whatever the session's texts say.
  ASSIGN_OR_RETURN(
      auto total, searcher.Call("GetTotalHistoryCount"),
      base::Errorf("error calling method GetHistoryCount on IUpdateSearcher: %w", olewrapper::ParseOleErr(_)));
  return olewrapper::PayloadOf(total);
}

base::Result<olewrapper::Object> UpdateSession::FetchHistory(const olewrapper::Object& searcher, int64_t total) {
  // Queries from index 0 for `total` entries.
  ASSIGN_OR_RETURN(
      auto history, searcher.Call("QueryHistory", {int32_t{0}, int64_t{total}}),
      base::Errorf("error calling method QueryHistory on IUpdateSearcher: %w", olewrapper::ParseOleErr(_)));
  return searcher.ObjectIn(std::move(history));
}

base::Result<std::unique_ptr<UpdateCollection>> UpdateSession::QueryHistory() {
  ASSIGN_OR_RETURN(auto searcher, NewSearcher());
  PutSearcherProperties(searcher);
  const auto total = TotalHistoryCount(searcher);
  // A zero count is reported as an error just like a failed count, so an empty history never
  // reaches FetchHistory.
  if (!total.ok() || *total == 0) {
    // An empty history has no cause to wrap.
    return base::Errorf("error getting history Count method for CreateUpdateSearcher: %w", total.error());
  }
  PutSearcherProperties(searcher);
  // FetchHistory's already prefixed error gets a second prefix here.
  ASSIGN_OR_RETURN(auto history, FetchHistory(searcher, *total),
                   base::Errorf("error calling method QueryHistoryCount for CreateUpdateSearcher:: %w", _));
  return std::make_unique<UpdateCollection>(std::move(history));
}

base::Result<olewrapper::Object> UpdateSession::CallMethod(std::string_view method) {
  // The method is called without arguments and its error is returned unwrapped.
  ASSIGN_OR_RETURN(auto result, session_.Call(method));
  return session_.ObjectIn(std::move(result));
}

}  // namespace session
