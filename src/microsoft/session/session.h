#pragma once
// An update session of the Windows Update Agent that searches the Microsoft
// Update service instead of the machine's default source. The service is
// registered with the agent's service manager before the session is made.
//
// A session is used by the thread that made it: COM stays initialised for
// that thread (single-threaded apartment) until Close.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/runtime/logger/logger.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/ole.h"
#include "src/microsoft/olewrapper/ole_util.h"
#include "src/microsoft/olewrapper/scoped_ref.h"

namespace session {

inline constexpr char kMicrosoftUpdateServiceID[] = "7971f918-a847-4430-9279-4a52d1efe18d";
// ssOthers: the service named by "ServiceID".
inline constexpr int32_t kServerSelection = 3;
inline constexpr char kClientApplicationID[] = "HalvenmarkOSPatching";
// Automation reads this text as the locale id 0x409.
inline constexpr char kUserLocale[] = "&H409";
// asfAllowPendingRegistration | asfAllowOnlineRegistration | asfRegisterServiceWithAU.
inline constexpr int32_t kServiceRegistrationFlags = 7;
inline constexpr char kAuthorizationCabPath[] = "";
inline constexpr char kSessionErrorCode[] = "MICROSOFT_UPDATE_SESSION_ERROR";

// A collection object of the agent: its Dispatch's operations plus Count.
// It owns the reference: Release gives it up early, destruction otherwise.
class DispatchCollection : public olewrapper::Dispatch {
 public:
  explicit DispatchCollection(olewrapper::ScopedDispatch dispatch) : dispatch_(std::move(dispatch)) {}

  base::Result<std::unique_ptr<olewrapper::Variant>> CallMethod(std::string_view name,
                                                                const olewrapper::Arguments& args = {}) override {
    return dispatch_->CallMethod(name, args);
  }
  olewrapper::RawDispatch GetDispatch() const override { return dispatch_->GetDispatch(); }
  base::Result<std::unique_ptr<olewrapper::Variant>> GetProperty(std::string_view name,
                                                                 const olewrapper::Arguments& args = {}) override {
    return dispatch_->GetProperty(name, args);
  }
  base::Result<std::unique_ptr<olewrapper::Variant>> PutProperty(std::string_view name,
                                                                 const olewrapper::Arguments& args) override {
    return dispatch_->PutProperty(name, args);
  }
  int32_t Release() override { return dispatch_.Reset(); }

  // The "Count" property: a VT_I4, else the plain error
  // "failed to convert count property to integer".
  base::Result<int32_t> Count();

 private:
  olewrapper::ScopedDispatch dispatch_;
};

// The "Updates" of a search result (IUpdateCollection).
class WindowsPatchDetailsCollection final : public DispatchCollection {
  using DispatchCollection::DispatchCollection;
};

// The result of a history query (IUpdateHistoryEntryCollection).
class WIndowHistoryDetailsCollection final : public DispatchCollection {
  using DispatchCollection::DispatchCollection;
};

class MicrosoftUpdateSession {
 public:
  MicrosoftUpdateSession(std::string transaction_id, olewrapper::ScopedDispatch session_dispatch,
                         std::shared_ptr<logger::Log> log)
      : transactionID(std::move(transaction_id)), sessionDispatch(std::move(session_dispatch)),
        logger(std::move(log)) {}
  MicrosoftUpdateSession(const MicrosoftUpdateSession&) = delete;
  MicrosoftUpdateSession& operator=(const MicrosoftUpdateSession&) = delete;

  // The updates matching `criterion` (for example "IsInstalled=0").
  base::Result<std::unique_ptr<WindowsPatchDetailsCollection>> SearchUpdatesByQuery(const std::string& criterion);
  // The whole update history; an empty history is a failure.
  base::Result<std::unique_ptr<WIndowHistoryDetailsCollection>> QueryHistoryCount();
  // Calls a method without arguments on the session ("CreateUpdateDownloader",
  // "CreateUpdateInstaller"); the failure comes as the wrapper gave it.
  base::Result<olewrapper::ScopedDispatch> CallMethod(std::string_view method);
  // Releases the session object, then uninitialises COM. Called once.
  void Close(olewrapper::Ole& ole);

  const std::string& TransactionID() const { return transactionID; }

 private:
  base::Result<std::unique_ptr<olewrapper::Variant>> newUpdateSearcher();
  void putProperties(olewrapper::Dispatch& searcher);
  base::Result<olewrapper::ScopedDispatch> searchUpdates(olewrapper::Dispatch& searcher,
                                                         const std::string& criterion);
  base::Result<int64_t> getHistoryCount(olewrapper::Dispatch& searcher);
  base::Result<olewrapper::ScopedDispatch> fetchEndpointHistory(olewrapper::Dispatch& searcher, int64_t total);

  std::string transactionID;
  olewrapper::ScopedDispatch sessionDispatch;
  std::shared_ptr<logger::Log> logger;
  bool closed_ = false;
};

// Registers the Microsoft Update service, initialises COM for the calling
// thread and opens a session with the user locale set.
base::Result<std::unique_ptr<MicrosoftUpdateSession>> NewMicrosoftUpdateSession(
    const std::string& transaction_id, olewrapper::Ole& ole, olewrapper::OleUtil& ole_util,
    std::shared_ptr<logger::Log> log);

// Closes a session when the holder goes out of scope.
class ScopedSessionClose {
 public:
  ScopedSessionClose(MicrosoftUpdateSession* session, olewrapper::Ole& ole) : session_(session), ole_(&ole) {}
  ~ScopedSessionClose() {
    if (session_ != nullptr) session_->Close(*ole_);
  }
  ScopedSessionClose(const ScopedSessionClose&) = delete;
  ScopedSessionClose& operator=(const ScopedSessionClose&) = delete;

 private:
  MicrosoftUpdateSession* session_;
  olewrapper::Ole* ole_;
};

}  // namespace session
