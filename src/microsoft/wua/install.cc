// Download and install of one missing update through the update agent.

#include <memory>

#include "common/base/current_failure.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "src/microsoft/olewrapper/readers.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/session/session.h"
#include "src/microsoft/wua/mapping.h"
#include "src/microsoft/wua/service.h"

namespace wua {
namespace {

using olewrapper::Object;
using base::TraceStep;

// ProgID given to the automation's Create to make a fresh collection that will hold only the one
// update being installed.
constexpr char kUpdateCollProgID[] = "Microsoft.Update.UpdateColl";
// Creator method names passed to session.CallMethod; Execute compares the creator with
// kCreateDownloader only, so any other name is run as an install.
constexpr char kCreateDownloader[] = "CreateUpdateDownloader";
constexpr char kCreateInstaller[] = "CreateUpdateInstaller";
// OperationResultCode values that mean the operation did not happen.
constexpr int32_t kResultFailed = 4;
// Execute checks the ResultCode against these only after a zero HResult.
constexpr int32_t kResultAborted = 5;

// Holds references to the service and to the transaction and update id strings of one RunInstall
// call, so it must not outlive that call's arguments.
class InstallRun {
 public:
  InstallRun(Service& service, const std::string& txid, const std::string& update_id)
      : service_(service), txid_(txid), update_id_(update_id) {}

  base::Result<Object> FindUpdateById(const std::string& update_id, session::UpdateSession& session);
  base::Result<Object> GetUpdateFromCollection(const std::string& update_id, session::UpdateCollection& collection);
  base::Error DownloadAndInstallUpdate(const std::string& txid, const Object& update,
                                       session::UpdateSession& session);
  base::Error Execute(session::UpdateSession& session, const Object& collection, const std::string& creator);
  base::Error AcceptEula(const Object& update);

 private:
  // A line when a phase of the agent's work starts and ends, and while it goes on.
  std::unique_ptr<PhaseWatcher> Watch(const std::string& activity) const {
    // Each call starts a new phase; resetting the returned pointer ends it, and the service's
    // phase interval sets how often a still-running line is logged.
    return std::make_unique<PhaseWatcher>(service_.Logger(), txid_, activity, service_.PhaseInterval());
  }

  Service& service_;
  const std::string& txid_;
  const std::string& update_id_;
};

// The raw update pointer goes to the collection's Add; only the call's error is kept and its
// returned value is dropped.
base::Error AppendCollection(const Object& collection, const Object& update) {
  return collection.Call("Add", {update.raw()}).error();
}

// Searches the missing updates (IsInstalled=0) and picks the one whose id matches; both failures
// carry kDownloadErrorCode, so SplitInstallErrors files them as download errors.
base::Result<Object> InstallRun::FindUpdateById(const std::string& update_id,
                                                        session::UpdateSession& session) {
  TraceStep step("wua.findUpdateByID");
  // The search's collection is given up on return; the found update is the caller's.
  auto search = Watch("searching for updates");
  auto updates = session.SearchUpdatesByQuery(base::Sprintf("IsInstalled=%d", 0));
  // Reset before the result is checked, so the search's finished line is logged on failure too.
  search.reset();
  if (!updates.ok()) {
    return base::Errorf("%s: failed to search for update: %w", kDownloadErrorCode, updates.error());
  }
  // The search result holds a pointer to the collection, hence the double dereference.
  ASSIGN_OR_RETURN(Object found, GetUpdateFromCollection(update_id, **updates),
                   base::Errorf("%s: failed to get update from collection: %w", kDownloadErrorCode, _));
  return found;
}

// Linear scan in the agent's order; an id that cannot be read stops the whole scan with an error
// instead of skipping that item.
base::Result<Object> InstallRun::GetUpdateFromCollection(const std::string& update_id,
                                                         session::UpdateCollection& collection) {
  TraceStep step("wua.getUpdateFromCollection");
  ASSIGN_OR_RETURN(auto count, collection.Count());
  for (int32_t i = 0; i < count; ++i) {
    ASSIGN_OR_RETURN(auto update, collection.Item(i));
    ASSIGN_OR_RETURN(auto id, GetUpdateUuid(update), base::Errorf("failed to get Update ID. Error: %w", _));
    // Exact comparison: the caller passes the canonical lower-case form.
    if (id.ToString() == update_id) return update;
  }
  return base::Errorf("failed to find missing update with id: %s. Error: %w", update_id,
                      base::NewError("got 0 count patches as search result"));
}

// Order is collection, Add, download, licence, install; steps up to and including the download
// carry kDownloadErrorCode, and the licence and install steps carry kInstallErrorCode.
base::Error InstallRun::DownloadAndInstallUpdate(const std::string& txid, const Object& update,
                                                 session::UpdateSession& session) {
  TraceStep step("wua.downloadAndInstallUpdate");
  // Given up when this step ends, whatever its outcome.
  ASSIGN_OR_RETURN(const Object collection, service_.Automation().Create(kUpdateCollProgID),
                   base::Errorf("%s: error creating collection: %w", kDownloadErrorCode, _));
  if (base::Error err = AppendCollection(collection, update)) {
    return base::Errorf("%s: error appending update to collection: %w", kDownloadErrorCode, err);
  }
  // The same one-update collection is handed to the downloader and then to the installer.
  if (base::Error err = Execute(session, collection, kCreateDownloader)) {
    return base::Errorf("%s: error executing download: %w", kDownloadErrorCode, err);
  }
  service_.Logger()->Info(txid, "download exit code: 0");
  // The licence is checked after the download and before the install.
  if (base::Error err = AcceptEula(update)) {
    return base::Errorf("%s: error accepting EULA: %w", kInstallErrorCode, err);
  }
  if (base::Error err = Execute(session, collection, kCreateInstaller)) {
    return base::Errorf("%s: error executing install: %w", kInstallErrorCode, err);
  }
  service_.Logger()->Info(txid, "Install exit code: 0");
  return {};
}

base::Error InstallRun::Execute(session::UpdateSession& session, const Object& collection,
                                const std::string& creator) {
  TraceStep step(creator == kCreateDownloader ? "wua.execute(CreateUpdateDownloader)" : "wua.execute(CreateUpdateInstaller)");
  // Given up on return in the reverse order of taking: the call's result,
  // then the downloader or installer.
  ASSIGN_OR_RETURN(auto actor, session.CallMethod(creator));
  const std::string action = creator == kCreateDownloader ? "Download" : "Install";
  // The collection must be set as the actor's Updates property before Download or Install is
  // called.
  if (base::Error err = actor.Put("Updates", {collection.raw()}).error()) return err;
  auto phase = Watch((action == "Download" ? "downloading update " : "installing update ") + update_id_);
  auto result = actor.Call(action);
  // The phase ends as soon as the agent call returns, so its logged duration leaves out reading
  // the outcome.
  phase.reset();
  RETURN_IF_ERROR(result);
  const Object outcome = actor.ObjectIn(std::move(result).value());
  ASSIGN_OR_RETURN(auto hresult, olewrapper::ReadPayload(outcome, "HResult"));
  // A nonzero HResult fails at once, so the ResultCode is not read in that case.
  if (hresult != 0) return base::Errorf("%s Failed with HResult: %d", action, hresult);
  // An agent may report a failed or aborted operation with HResult 0.
  const auto code = olewrapper::ReadInt32(outcome, "ResultCode");
  // A ResultCode that cannot be read or is not an int32 becomes nullopt and counts as success.
  const std::optional<int32_t> number = code.ok() ? code->value : std::nullopt;
  if (number && (*number == kResultFailed || *number == kResultAborted)) {
    return base::Errorf("%s Failed with ResultCode: %d", action, *number);
  }
  return {};
}

// Three outcomes: an absent value is an error, true needs nothing, false calls AcceptEula; any
// other kind of value is reported through FormatValue.
base::Error InstallRun::AcceptEula(const Object& update) {
  TraceStep step("wua.acceptEULA");
  ASSIGN_OR_RETURN(auto accepted, olewrapper::ReadFlag(update, "EulaAccepted"));
  if (olewrapper::IsAbsent(accepted.raw)) {
    return base::NewError("failed to get property EulaAccepted value. Value: nil");
  }
  if (accepted.value) {
    if (*accepted.value) return {};
    return update.Call("AcceptEula").error();
  }
  return base::Errorf("failed to parse property EulaAccepted. Value: %+v", olewrapper::FormatValue(accepted.raw));
}

}  // namespace

// stdout_text is empty on every path; stderr_text is filled only when an exception is caught, with
// the failure text and the trail of steps.
InstallOutcome Service::RunInstall(const std::string& transaction_id, const std::string& update_id) {
  base::FailureTrail trail;
  try {
    TraceStep step("wua.Service.RunInstall");
    InstallRun run(*this, transaction_id, update_id);
    // A session failure gets no OS_PATCHING code, so SplitInstallErrors puts it in the second
    // text.
    ASSIGN_OR_RETURN(
        const std::unique_ptr<session::UpdateSession> session,
        session::UpdateSession::OpenRegistered(transaction_id, *automation_, logger_),
        (InstallOutcome{"", "", base::Errorf("download failed: error calling method CreateSession: %w", _)}));
    // Declared after the session, so the update goes first.
    ASSIGN_OR_RETURN(const Object update, run.FindUpdateById(update_id, *session), (InstallOutcome{"", "", _}));
    // Any download or install error is returned inside the outcome, not thrown.
    return {"", "", run.DownloadAndInstallUpdate(transaction_id, update, *session)};
  } catch (...) {
    // The update and the session were given up while the failure unwound.
    return {"", "panic: " + base::CurrentFailureText() + "\n" + trail.Describe(),
            base::NewError("recovered from panic")};
  }
}

// Returns the download text first and the other text second. A text holding only
// kDownloadErrorCode goes first; one with kInstallErrorCode or neither code goes second; one with
// both codes goes to both. For example "recovered from panic" gives ("", "recovered from panic").
std::pair<std::string, std::string> SplitInstallErrors(const std::string& text) {
  const bool download = text.find(kDownloadErrorCode) != std::string::npos;
  const bool install = text.find(kInstallErrorCode) != std::string::npos;
  return {download ? text : "", install || !download ? text : ""};
}

}  // namespace wua
