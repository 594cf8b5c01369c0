#include "src/microsoft/session/session.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/parse_ole_err.h"
#include "src/microsoft/olewrapper/guid.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/variant.h"

namespace session {

// The registered session and the inventory's plain one have always worded
// their failures differently, and those texts reach replies and logs.
struct SessionTexts {
  // The prefixes put before each failure.
  const char* create_session;  // CreateObject
  const char* query_session;   // QueryInterface; null: the failure as it came
  bool parse_searcher_errors;  // searcher failures go through errors::ParseOleErr first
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

constexpr SessionTexts kRegisteredTexts{
    "oleutil.CreateObject(\"Microsoft.Update.Session\"): ",
    nullptr,
    true,
    "error calling method CreateUpdateSearcher: ",
    "error calling method Search on IUpdateSearcher: ",
    "failed to call GetProperty Updates on ISearchResult: ",
    true,
};

constexpr SessionTexts kPlainTexts{
    "failed to create session object: ",
    "failed to convert session object to IDispatch: ",
    false,
    "error creating update searcher: ",
    "error executing search: ",
    "error retrieving updates: ",
    false,
};

struct SearcherProperty {
  const char* name;
  olewrapper::Argument value;
  const char* label;
};

// Registers the Microsoft Update service with the agent, inside a COM
// initialisation of its own. COM is uninitialised on every path once it was
// initialised, after the service manager's references are given up.
base::Error IncludeAllMicrosoftPatches(const std::string& txid, olewrapper::Ole& ole,
                                       olewrapper::OleUtil& ole_util, logger::Log& log) {
  // Declared in the order of taking: the service manager's IDispatch is
  // given up first, then its IUnknown, then COM.
  olewrapper::ScopedOleInit init(ole);
  if (!init.Succeeded()) {
    return base::Errorf("oleWrapper.CoInitializeEx(): %w", errors::ParseOleErr(init.error()));
  }
  auto [manager_obj, create_err] = olewrapper::Hold(ole_util.CreateObject(kServiceManagerProgID));
  if (create_err) {
    return base::Errorf("oleUtilWrapper.CreateObject(\"Microsoft.Update.ServiceManager\"): %w",
                        errors::ParseOleErr(create_err));
  }
  auto [manager, query_err] = olewrapper::Hold(manager_obj->ToIDispatch(olewrapper::kIidIDispatch));
  if (query_err) {
    return base::Errorf("serviceManagerObj.ToIDispatch(extOle.IID_IDispatch): %w", errors::ParseOleErr(query_err));
  }
  if (auto put = manager->PutProperty("ClientApplicationID", {kClientApplicationID}); put.error) {
    log.Warn(txid, "cannot set ClientApplicationID property  with error: %s", errors::ParseOleErr(put.error).Text());
  }
  // The registration object that comes back is not used; its Variant gives it up.
  auto registration = manager->CallMethod("AddService2", {kMicrosoftUpdateServiceID, kServiceRegistrationFlags,
                                                          kAuthorizationCabPath});
  if (registration.error) {
    return base::Errorf("serviceManager.CallMethod(%s, %s, %d): %w", "AddService2", kMicrosoftUpdateServiceID,
                        kServiceRegistrationFlags, errors::ParseOleErr(registration.error));
  }
  return {};
}

}  // namespace

base::Result<int32_t> UpdateCollection::Count() {
  auto [count, err] = dispatch_->GetProperty("Count");
  if (err) return {0, errors::ParseOleErr(err)};
  const olewrapper::TypedValue value = count->Value();
  if (const int32_t* n = std::get_if<int32_t>(&value)) return {*n, {}};
  return {0, base::NewError("failed to convert count property to integer")};
}

base::Result<int32_t> UpdateCollection::CountBits() {
  auto [payload, err] = olewrapper::ReadPayload(*dispatch_, "Count");
  if (err) return {0, err};
  return {static_cast<int32_t>(static_cast<uint32_t>(payload)), {}};
}

base::Error UpdateCollection::ForEachObject(
    int32_t count, const std::function<base::Error(int32_t index, olewrapper::Dispatch& item)>& each) {
  return olewrapper::ForEachObject(*dispatch_, count, each);
}

base::Result<olewrapper::ScopedDispatch> UpdateCollection::Item(int32_t index) {
  auto [item, err] = dispatch_->GetProperty("Item", {index});
  if (err) return {{}, err};
  return {olewrapper::ScopedDispatch(item->ToIDispatch()), {}};
}

UpdateSession::UpdateSession(std::string transaction_id, const SessionTexts& texts,
                             std::shared_ptr<logger::Log> log, olewrapper::Ole& ole)
    : transaction_id_(std::move(transaction_id)), texts_(texts), log_(std::move(log)), init_(ole) {}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::OpenRegistered(const std::string& transaction_id,
                                                                           olewrapper::Ole& ole,
                                                                           olewrapper::OleUtil& ole_util,
                                                                           std::shared_ptr<logger::Log> log) {
  if (base::Error err = IncludeAllMicrosoftPatches(transaction_id, ole, ole_util, *log)) {
    log->Error(transaction_id, kSessionErrorCode, "failed to includeAllMicrosoftPatches: %s", err);
    return {nullptr, err};
  }
  auto opened = Open(transaction_id, kRegisteredTexts, ole, ole_util, log);
  if (opened.error) return opened;
  if (auto put = opened.value->session_->PutProperty("UserLocale", {kUserLocale}); put.error) {
    log->Warn(transaction_id, "failed to set user locale: %s", put.error);
  }
  return opened;
}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::OpenPlain(const std::string& transaction_id,
                                                                      olewrapper::Ole& ole,
                                                                      olewrapper::OleUtil& ole_util,
                                                                      std::shared_ptr<logger::Log> log) {
  return Open(transaction_id, kPlainTexts, ole, ole_util, std::move(log));
}

base::Result<std::unique_ptr<UpdateSession>> UpdateSession::Open(const std::string& transaction_id,
                                                                 const SessionTexts& texts, olewrapper::Ole& ole,
                                                                 olewrapper::OleUtil& ole_util,
                                                                 std::shared_ptr<logger::Log> log) {
  // On every failure below the session goes again, and with it the COM
  // initialisation it began.
  std::unique_ptr<UpdateSession> session(new UpdateSession(transaction_id, texts, std::move(log), ole));
  if (!session->init_.Succeeded()) return {nullptr, session->init_.error()};
  auto [session_obj, create_err] = olewrapper::Hold(ole_util.CreateObject(kSessionProgID));
  if (create_err) return {nullptr, base::Errorf("%s%w", texts.create_session, create_err)};
  auto [dispatch, query_err] = olewrapper::Hold(session_obj->ToIDispatch(olewrapper::kIidIDispatch));
  session_obj.Reset();  // the session keeps only its IDispatch reference
  if (query_err) {
    return {nullptr, texts.query_session != nullptr ? base::Errorf("%s%w", texts.query_session, query_err) : query_err};
  }
  session->session_ = std::move(dispatch);
  return {std::move(session), {}};
}

base::Error UpdateSession::Wrapped(const char* prefix, const base::Error& err) const {
  return base::Errorf("%s%w", prefix, texts_.parse_searcher_errors ? errors::ParseOleErr(err) : err);
}

base::Result<olewrapper::ScopedDispatch> UpdateSession::NewSearcher() {
  auto [searcher, err] = session_->CallMethod("CreateUpdateSearcher");
  if (err) return {{}, Wrapped(texts_.create_searcher, err)};
  return {olewrapper::ScopedDispatch(searcher->ToIDispatch()), {}};
}

void UpdateSession::PutSearcherProperties(olewrapper::Dispatch& searcher) {
  const SearcherProperty properties[] = {
      {"ServiceID", kMicrosoftUpdateServiceID, "ServiceID"},
      {"ServerSelection", kServerSelection, "ServerSelection"},
      {"ClientApplicationID", kClientApplicationID, "ClientApplicationID"},
      {"Online", true, "online property"},
  };
  for (const SearcherProperty& p : properties) {
    auto put = searcher.PutProperty(p.name, {p.value});
    if (!put.error) continue;
    if (texts_.property_labels) {
      log_->Warn(transaction_id_, "failed to set %s: %s", p.label, put.error);
    } else {
      log_->Warn(transaction_id_, "failed to set property %s: %s", p.name, put.error);
    }
  }
}

base::Result<olewrapper::ScopedDispatch> UpdateSession::Search(olewrapper::Dispatch& searcher,
                                                              const std::string& criterion) {
  auto [result, search_err] = searcher.CallMethod("Search", {criterion});
  if (search_err) return {{}, Wrapped(texts_.search, search_err)};
  // The search result is given up on return, once "Updates" is read or has failed.
  olewrapper::ScopedDispatch search_result(result->ToIDispatch());
  auto [updates, updates_err] = olewrapper::ReadObject(*search_result, "Updates");
  if (updates_err) return {{}, Wrapped(texts_.updates, updates_err)};
  return {std::move(updates), {}};
}

base::Result<std::unique_ptr<UpdateCollection>> UpdateSession::SearchUpdatesByQuery(const std::string& criterion) {
  auto [searcher, err] = NewSearcher();
  if (err) return {nullptr, err};
  PutSearcherProperties(*searcher);
  auto [updates, search_err] = Search(*searcher, criterion);
  if (search_err) return {nullptr, search_err};
  return {std::make_unique<UpdateCollection>(std::move(updates)), {}};
}

base::Result<int64_t> UpdateSession::TotalHistoryCount(olewrapper::Dispatch& searcher) {
  auto [total, err] = searcher.CallMethod("GetTotalHistoryCount");
  if (err) {
    return {0, base::Errorf("error calling method GetHistoryCount on IUpdateSearcher: %w", errors::ParseOleErr(err))};
  }
  return {total->GetVal(), {}};
}

base::Result<olewrapper::ScopedDispatch> UpdateSession::FetchHistory(olewrapper::Dispatch& searcher, int64_t total) {
  auto [history, err] = searcher.CallMethod("QueryHistory", {int32_t{0}, int64_t{total}});
  if (err) {
    return {{}, base::Errorf("error calling method QueryHistory on IUpdateSearcher: %w", errors::ParseOleErr(err))};
  }
  return {olewrapper::ScopedDispatch(history->ToIDispatch()), {}};
}

base::Result<std::unique_ptr<UpdateCollection>> UpdateSession::QueryHistory() {
  auto [searcher, err] = NewSearcher();
  if (err) return {nullptr, err};
  PutSearcherProperties(*searcher);
  auto [total, count_err] = TotalHistoryCount(*searcher);
  if (count_err || total == 0) {
    // An empty history has no cause to wrap.
    return {nullptr, base::Errorf("error getting history Count method for CreateUpdateSearcher: %w", count_err)};
  }
  PutSearcherProperties(*searcher);
  auto [history, query_err] = FetchHistory(*searcher, total);
  if (query_err) {
    return {nullptr, base::Errorf("error calling method QueryHistoryCount for CreateUpdateSearcher:: %w", query_err)};
  }
  return {std::make_unique<UpdateCollection>(std::move(history)), {}};
}

base::Result<olewrapper::ScopedDispatch> UpdateSession::CallMethod(std::string_view method) {
  auto [result, err] = session_->CallMethod(method);
  if (err) return {{}, err};
  return {olewrapper::ScopedDispatch(result->ToIDispatch()), {}};
}

}  // namespace session
