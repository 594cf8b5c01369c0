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
#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/olewrapper/scoped_ole_init.h"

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
// (IUpdateHistoryEntryCollection). It holds its reference until Release or
// destruction.
class UpdateCollection {
 public:
  explicit UpdateCollection(olewrapper::Object collection) : collection_(std::move(collection)) {}

  // "Count" as a VT_I4, else the plain error "failed to convert count
  // property to integer".
  base::Result<int32_t> Count();
  // "Count" as the low 32 bits of its payload, whatever kind it has; the
  // inventory searches have always read it so.
  base::Result<int32_t> CountBits();
  // Item(i) as an object for i from 0 to count - 1 (olewrapper::ForEachObject).
  base::Error ForEachObject(int32_t count,
                            const std::function<base::Error(int32_t index, const olewrapper::Object& item)>& each);
  // Item(index) as an object.
  base::Result<olewrapper::Object> Item(int32_t index);
  void Release() { collection_.Reset(); }

 private:
  olewrapper::Object collection_;
};

// How a session words its warnings and failures; see UpdateSession::Open*.
struct SessionTexts;

class UpdateSession {
 public:
  // Registers the Microsoft Update service (inside a COM initialisation of
  // its own), initialises COM for the calling thread and opens a session with
  // the user locale set. Used by the history read and the installation.
  static base::Result<std::unique_ptr<UpdateSession>> OpenRegistered(const std::string& transaction_id,
                                                                     olewrapper::Automation& automation,
                                                                     std::shared_ptr<logger::Log> log);
  // Initialises COM and opens a session without registering the service or
  // setting the locale, as the inventory searches do.
  static base::Result<std::unique_ptr<UpdateSession>> OpenPlain(const std::string& transaction_id,
                                                                olewrapper::Automation& automation,
                                                                std::shared_ptr<logger::Log> log);
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // The updates matching `criterion` (for example "IsInstalled=0").
  base::Result<std::unique_ptr<UpdateCollection>> SearchUpdatesByQuery(const std::string& criterion);
  // The whole update history; an empty history is a failure.
  base::Result<std::unique_ptr<UpdateCollection>> QueryHistory();
  // Calls a method without arguments on the session ("CreateUpdateDownloader",
  // "CreateUpdateInstaller"); the failure comes as the wrapper gave it.
  base::Result<olewrapper::Object> CallMethod(std::string_view method);

 private:
  UpdateSession(std::string transaction_id, const SessionTexts& texts, std::shared_ptr<logger::Log> log,
                olewrapper::Automation& automation);
  static base::Result<std::unique_ptr<UpdateSession>> Open(const std::string& transaction_id, const SessionTexts& texts,
                                                           olewrapper::Automation& automation,
                                                           std::shared_ptr<logger::Log> log);

  base::Error Wrapped(const char* prefix, const base::Error& err) const;
  base::Result<olewrapper::Object> NewSearcher();
  void PutSearcherProperties(const olewrapper::Object& searcher);
  base::Result<olewrapper::Object> Search(const olewrapper::Object& searcher, const std::string& criterion);
  base::Result<int64_t> TotalHistoryCount(const olewrapper::Object& searcher);
  base::Result<olewrapper::Object> FetchHistory(const olewrapper::Object& searcher, int64_t total);

  std::string transaction_id_;
  const SessionTexts& texts_;
  std::shared_ptr<logger::Log> log_;
  // Declared before the session object: COM ends after the object is given up.
  olewrapper::ScopedOleInit init_;
  olewrapper::Object session_;
};

}  // namespace session
