#pragma once
// An update session of the Windows Update Agent: the one place that opens a
// session, sets up its searchers, searches and reads the collections.
//
// A session is used by the thread that opened it. It initialises COM for
// that thread (single-threaded apartment) when it opens and ends that
// initialisation when it is destroyed, after giving up the session object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/runtime/logger/logger.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/ole.h"
#include "src/microsoft/olewrapper/ole_util.h"
#include "src/microsoft/olewrapper/scoped_ole_init.h"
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

// A collection object of the agent: the "Updates" of a search result
// (IUpdateCollection) or the result of a history query
// (IUpdateHistoryEntryCollection). It owns its reference until Release or
// destruction.
class UpdateCollection {
 public:
  explicit UpdateCollection(olewrapper::ScopedDispatch dispatch) : dispatch_(std::move(dispatch)) {}

  // "Count" as a VT_I4, else the plain error "failed to convert count
  // property to integer".
  base::Result<int32_t> Count();
  // "Count" as the low 32 bits of its payload, whatever kind it has; the
  // inventory searches have always read it so.
  base::Result<int32_t> CountBits();
  // Item(i) as an object for i from 0 to count - 1 (olewrapper::ForEachObject).
  base::Error ForEachObject(int32_t count,
                            const std::function<base::Error(int32_t index, olewrapper::Dispatch& item)>& each);
  // Item(index) as an object, held.
  base::Result<olewrapper::ScopedDispatch> Item(int32_t index);
  void Release() { dispatch_.Reset(); }

 private:
  olewrapper::ScopedDispatch dispatch_;
};

// How a session words its warnings and failures; see UpdateSession::Open*.
struct SessionTexts;

class UpdateSession {
 public:
  // Registers the Microsoft Update service (inside a COM initialisation of
  // its own), initialises COM for the calling thread and opens a session with
  // the user locale set. Used by the history read and the installation.
  static base::Result<std::unique_ptr<UpdateSession>> OpenRegistered(const std::string& transaction_id,
                                                                     olewrapper::Ole& ole,
                                                                     olewrapper::OleUtil& ole_util,
                                                                     std::shared_ptr<logger::Log> log);
  // Initialises COM and opens a session without registering the service or
  // setting the locale, as the inventory searches do.
  static base::Result<std::unique_ptr<UpdateSession>> OpenPlain(const std::string& transaction_id,
                                                                olewrapper::Ole& ole, olewrapper::OleUtil& ole_util,
                                                                std::shared_ptr<logger::Log> log);
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // The updates matching `criterion` (for example "IsInstalled=0").
  base::Result<std::unique_ptr<UpdateCollection>> SearchUpdatesByQuery(const std::string& criterion);
  // The whole update history; an empty history is a failure.
  base::Result<std::unique_ptr<UpdateCollection>> QueryHistory();
  // Calls a method without arguments on the session ("CreateUpdateDownloader",
  // "CreateUpdateInstaller"); the failure comes as the wrapper gave it.
  base::Result<olewrapper::ScopedDispatch> CallMethod(std::string_view method);

 private:
  UpdateSession(std::string transaction_id, const SessionTexts& texts, std::shared_ptr<logger::Log> log,
                olewrapper::Ole& ole);
  static base::Result<std::unique_ptr<UpdateSession>> Open(const std::string& transaction_id, const SessionTexts& texts,
                                                           olewrapper::Ole& ole, olewrapper::OleUtil& ole_util,
                                                           std::shared_ptr<logger::Log> log);

  base::Error Wrapped(const char* prefix, const base::Error& err) const;
  base::Result<olewrapper::ScopedDispatch> NewSearcher();
  void PutSearcherProperties(olewrapper::Dispatch& searcher);
  base::Result<olewrapper::ScopedDispatch> Search(olewrapper::Dispatch& searcher, const std::string& criterion);
  base::Result<int64_t> TotalHistoryCount(olewrapper::Dispatch& searcher);
  base::Result<olewrapper::ScopedDispatch> FetchHistory(olewrapper::Dispatch& searcher, int64_t total);

  std::string transaction_id_;
  const SessionTexts& texts_;
  std::shared_ptr<logger::Log> log_;
  // Declared before the session object: COM ends after the object is given up.
  olewrapper::ScopedOleInit init_;
  olewrapper::ScopedDispatch session_;
};

}  // namespace session
