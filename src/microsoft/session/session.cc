#include "src/microsoft/session/session.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/parse_ole_err.h"
#include "src/microsoft/olewrapper/guid.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/scoped_ole_init.h"
#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/variant.h"

namespace session {
namespace {

constexpr char kServiceManagerProgID[] = "Microsoft.Update.ServiceManager";
constexpr char kSessionProgID[] = "Microsoft.Update.Session";

// Registers the Microsoft Update service with the agent, inside a COM
// initialisation of its own. COM is uninitialised on every path once it was
// initialised, after the service manager's references are given up.
base::Error includeAllMicrosoftPatches(const std::string& txid, olewrapper::Ole& ole,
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

base::Result<int32_t> DispatchCollection::Count() {
  auto [count, err] = dispatch_->GetProperty("Count");
  if (err) return {0, errors::ParseOleErr(err)};
  const olewrapper::TypedValue value = count->Value();
  if (const int32_t* n = std::get_if<int32_t>(&value)) return {*n, {}};
  return {0, base::NewError("failed to convert count property to integer")};
}

base::Result<std::unique_ptr<MicrosoftUpdateSession>> NewMicrosoftUpdateSession(
    const std::string& transaction_id, olewrapper::Ole& ole, olewrapper::OleUtil& ole_util,
    std::shared_ptr<logger::Log> log) {
  if (base::Error err = includeAllMicrosoftPatches(transaction_id, ole, ole_util, *log)) {
    log->Error(transaction_id, kSessionErrorCode, "failed to includeAllMicrosoftPatches: %s", err);
    return {nullptr, err};
  }
  if (base::Error err = ole.CoInitializeEx()) return {nullptr, err};
  auto [session_obj, create_err] = olewrapper::Hold(ole_util.CreateObject(kSessionProgID));
  if (create_err) {
    ole.CoUninitialize();
    return {nullptr, base::Errorf("oleutil.CreateObject(\"Microsoft.Update.Session\"): %w", create_err)};
  }
  auto [dispatch, query_err] = olewrapper::Hold(session_obj->ToIDispatch(olewrapper::kIidIDispatch));
  session_obj.Reset();  // the session keeps only its IDispatch reference
  if (query_err) {
    ole.CoUninitialize();
    return {nullptr, query_err};
  }
  if (auto put = dispatch->PutProperty("UserLocale", {kUserLocale}); put.error) {
    log->Warn(transaction_id, "failed to set user locale: %s", put.error);
  }
  return {std::make_unique<MicrosoftUpdateSession>(transaction_id, std::move(dispatch), std::move(log)), {}};
}

base::Result<std::unique_ptr<olewrapper::Variant>> MicrosoftUpdateSession::newUpdateSearcher() {
  auto [searcher, err] = sessionDispatch->CallMethod("CreateUpdateSearcher");
  if (err) return {nullptr, errors::ParseOleErr(err)};
  return {std::move(searcher), {}};
}

void MicrosoftUpdateSession::putProperties(olewrapper::Dispatch& searcher) {
  if (auto r = searcher.PutProperty("ServiceID", {kMicrosoftUpdateServiceID}); r.error) {
    logger->Warn(transactionID, "failed to set ServiceID: %s", r.error);
  }
  if (auto r = searcher.PutProperty("ServerSelection", {kServerSelection}); r.error) {
    logger->Warn(transactionID, "failed to set ServerSelection: %s", r.error);
  }
  if (auto r = searcher.PutProperty("ClientApplicationID", {kClientApplicationID}); r.error) {
    logger->Warn(transactionID, "failed to set ClientApplicationID: %s", r.error);
  }
  if (auto r = searcher.PutProperty("Online", {true}); r.error) {
    logger->Warn(transactionID, "failed to set online property: %s", r.error);
  }
}

base::Result<olewrapper::ScopedDispatch> MicrosoftUpdateSession::searchUpdates(olewrapper::Dispatch& searcher,
                                                                              const std::string& criterion) {
  auto [result, search_err] = searcher.CallMethod("Search", {criterion});
  if (search_err) {
    return {{}, base::Errorf("error calling method Search on IUpdateSearcher: %w", errors::ParseOleErr(search_err))};
  }
  // The search result is given up on return, once "Updates" is read or has failed.
  olewrapper::ScopedDispatch search_result(result->ToIDispatch());
  auto [updates, updates_err] = olewrapper::ReadObject(*search_result, "Updates");
  if (updates_err) {
    return {{}, base::Errorf("failed to call GetProperty Updates on ISearchResult: %w", errors::ParseOleErr(updates_err))};
  }
  return {std::move(updates), {}};
}

base::Result<std::unique_ptr<WindowsPatchDetailsCollection>> MicrosoftUpdateSession::SearchUpdatesByQuery(
    const std::string& criterion) {
  auto [searcher_value, err] = newUpdateSearcher();
  if (err) return {nullptr, base::Errorf("error calling method CreateUpdateSearcher: %w", err)};
  olewrapper::ScopedDispatch searcher(searcher_value->ToIDispatch());
  putProperties(*searcher);
  auto [updates, search_err] = searchUpdates(*searcher, criterion);
  if (search_err) return {nullptr, search_err};
  return {std::make_unique<WindowsPatchDetailsCollection>(std::move(updates)), {}};
}

base::Result<int64_t> MicrosoftUpdateSession::getHistoryCount(olewrapper::Dispatch& searcher) {
  auto [total, err] = searcher.CallMethod("GetTotalHistoryCount");
  if (err) {
    return {0, base::Errorf("error calling method GetHistoryCount on IUpdateSearcher: %w", errors::ParseOleErr(err))};
  }
  return {total->GetVal(), {}};
}

base::Result<olewrapper::ScopedDispatch> MicrosoftUpdateSession::fetchEndpointHistory(olewrapper::Dispatch& searcher,
                                                                                      int64_t total) {
  auto [history, err] = searcher.CallMethod("QueryHistory", {int32_t{0}, int64_t{total}});
  if (err) {
    return {{}, base::Errorf("error calling method QueryHistory on IUpdateSearcher: %w", errors::ParseOleErr(err))};
  }
  return {olewrapper::ScopedDispatch(history->ToIDispatch()), {}};
}

base::Result<std::unique_ptr<WIndowHistoryDetailsCollection>> MicrosoftUpdateSession::QueryHistoryCount() {
  auto [searcher_value, err] = newUpdateSearcher();
  if (err) return {nullptr, base::Errorf("error calling method CreateUpdateSearcher: %w", err)};
  olewrapper::ScopedDispatch searcher(searcher_value->ToIDispatch());
  putProperties(*searcher);
  auto [total, count_err] = getHistoryCount(*searcher);
  if (count_err || total == 0) {
    // An empty history has no cause to wrap.
    return {nullptr, base::Errorf("error getting history Count method for CreateUpdateSearcher: %w", count_err)};
  }
  putProperties(*searcher);
  auto [history, query_err] = fetchEndpointHistory(*searcher, total);
  if (query_err) {
    return {nullptr, base::Errorf("error calling method QueryHistoryCount for CreateUpdateSearcher:: %w", query_err)};
  }
  return {std::make_unique<WIndowHistoryDetailsCollection>(std::move(history)), {}};
}

base::Result<olewrapper::ScopedDispatch> MicrosoftUpdateSession::CallMethod(std::string_view method) {
  auto [result, err] = sessionDispatch->CallMethod(method);
  if (err) return {{}, err};
  return {olewrapper::ScopedDispatch(result->ToIDispatch()), {}};
}

void MicrosoftUpdateSession::Close(olewrapper::Ole& ole) {
  if (closed_) return;
  closed_ = true;
  sessionDispatch.Reset();
  ole.CoUninitialize();
}

}  // namespace session
