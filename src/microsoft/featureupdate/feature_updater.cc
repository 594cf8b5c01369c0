/*
 * Carries out a feature update in two calls. Install checks the system drive's free space, ends
 * earlier setup processes, empties the download folder and runs the update agent, then checks that
 * the update box program exists in the folder named by the setup state file. Finalize reopens that
 * state file and the program through OpenTrustedFile and runs the program with its finalize
 * arguments. Both calls take the drive from the environment and find the state file at that drive
 * plus windlp_state_xml_filepath_. The free functions decode the state file from UTF-8 or UTF-16,
 * find the WimSourcePath element and reduce its path to its folder.
 */
#include "src/microsoft/featureupdate/feature_updater.h"

#include <cctype>
#include <limits>
#include <thread>

#include "common/base/file_path.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "common/base/system_paths.h"
#include "common/base/utf8.h"

namespace featureupdate {
namespace {

// The tags are searched as byte text, after any UTF-16 decoding.
constexpr std::string_view kOpenTag = "<WimSourcePath>";
constexpr std::string_view kCloseTag = "</WimSourcePath>";

// The drive goes into a PowerShell command text: only a letter and a colon.
bool IsDriveName(const std::string& drive) {
  // "C:" passes, while "C:\\", "CC" and "" fail, so nothing beyond a letter and a colon can reach
  // the filter text that DiskSpaceQuery builds.
  return drive.size() == 2 && std::isalpha(static_cast<unsigned char>(drive[0])) && drive[1] == ':';
}

// "C:\..." or "C:/...": neither relative, nor on another machine.
bool IsAbsoluteLocal(std::string_view path) {
  // "\\\\server\\share" and "C:x" fail; both separator kinds are taken after the colon.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    uint32_t rune = 0;
    const size_t n = base::Utf8Decode(s, &rune);
    // Utf8Decode reports an invalid byte as kRuneError with length 1. A genuine U+FFFD takes three
    // bytes, so it does not count as invalid.
    if (rune == base::kRuneError && n == 1) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string JoinNative(const std::string& dir, const std::string& name) {
  const bool windows = base::NativePathStyle() == base::PathStyle::kWindows;
  // The separator is the native one. CleanPath then tidies the joined text, as in the "dir" plus
  // "*" pattern that CleanSoftwareDistribution builds.
  return base::CleanPath(dir + (windows ? "\\" : "/") + name);
}

std::string JoinWindows(const std::string& dir, const std::string& name) {
  // The Windows style is fixed, so the program path uses backslashes even on a POSIX build.
  return base::CleanPath(dir + "\\" + name, base::PathStyle::kWindows);
}

// A signed decimal, as strconv.ParseInt reports it.
base::Result<int64_t> parseInt64(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Empty text or a bare sign is invalid syntax.
  if (i >= text.size()) return base::Errorf("strconv.ParseInt: parsing %q: invalid syntax", text);
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return base::Errorf("strconv.ParseInt: parsing %q: invalid syntax", text);
    // This check runs before multiplying, so magnitude never wraps: if it is at most (max-9)/10,
    // then magnitude*10+9 still fits. After overflow, later digits are only checked for syntax.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // The negative side allows 2^63, because INT64_MIN has one more unit of magnitude.
  // "-9223372036854775808" is taken, while "9223372036854775808" is out of range.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || magnitude > limit) {
    return base::Errorf("strconv.ParseInt: parsing %q: value out of range", text);
  }
  // Negating 2^63 as an int64_t would overflow, so that case returns the minimum directly.
  if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

}  // namespace

FeatureUpdaterImpl::FeatureUpdaterImpl(FeatureUpdaterOptions options)
    : logger_(std::move(options.logger)),
      wua_service_(std::move(options.update_agent)),
      cmd_(std::move(options.cmd)),
      files_(std::move(options.files)),
      wait_timeout_(options.wait_timeout),
      software_distribution_folder_(std::move(options.software_distribution_folder)),
      windlp_state_xml_filepath_(std::move(options.windlp_state_xml_filepath)),
      env_(std::move(options.env)) {}

base::Result<std::string> FeatureUpdaterImpl::SystemDrive() const {
  // With SystemDrive unset, "C:" is used. A set value such as "C:\\" is refused rather than
  // replaced.
  const std::string drive = env_("SystemDrive").value_or("C:");
  if (!IsDriveName(drive)) return base::Errorf("invalid system drive: %q", drive);
  return drive;
}

// This blocks the calling thread for the whole wait_timeout_.
void FeatureUpdaterImpl::Pause() const { std::this_thread::sleep_for(wait_timeout_); }

base::Error FeatureUpdaterImpl::Install(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata) {
  base::TraceStep step("featureupdate.FeatureUpdaterImpl.Install");
  ASSIGN_OR_RETURN(auto drive, SystemDrive());
  if (base::Error err = CheckDiskSpace(drive)) return err;
  logger_->Info(txid, "checked disk space for drive %q", drive);

  // Earlier setup runs are ended first; none running is no failure.
  static_cast<void>(PowershellCall(*cmd_, "Stop-Process", {"-Name", "SetupHost", "-Force"}));
  // Each result is thrown away, so a process that is not running does not stop the install.
  static_cast<void>(PowershellCall(*cmd_, "Wait-Process", {"-Name", "SetupHost"}));
  static_cast<void>(PowershellCall(*cmd_, "Stop-Process", {"-Name", "WindowsUpdateBox", "-Force"}));
  static_cast<void>(PowershellCall(*cmd_, "Wait-Process", {"-Name", "WindowsUpdateBox"}));
  Pause();

  // A failed cleaning is only logged as a warning, and the install goes on.
  if (base::Error err = CleanSoftwareDistribution()) {
    logger_->Warn(txid, "failed to clean Software Distribution Download folder, error: %s", err);
  } else {
    logger_->Info(txid, "cleaned Software Distribution Download folder");
  }

  const std::string update_id = metadata.UpdateID.ToString();
  // The agent is checked only after the processes were stopped and the folder cleaned, so those
  // steps run even when it is missing.
  if (!wua_service_) return base::NewError("no update agent service");
  interfaces::InstallOutcome outcome = wua_service_->RunInstall(txid, update_id);
  if (outcome.error) return outcome.error;
  // Any text on standard error counts as a failure, even when no error was returned.
  if (!outcome.stderr_text.empty()) return base::Errorf("installation failed, stderr: %s", outcome.stderr_text);
  logger_->Info(txid, "wua installation has been executed for feature update: %s", update_id);

  // Windows Setup carries on after the agent; wait for it to end.
  static_cast<void>(PowershellCall(*cmd_, "Wait-Process", {"-Name", "SetupHost"}));
  Pause();

  // Install reads the state file with a plain ReadFile; only Finalize opens it through
  // OpenTrustedFile.
  ASSIGN_OR_RETURN(auto folder, ReadWindowsUpdateBoxPath(*files_, drive, windlp_state_xml_filepath_));
  auto info_result = files_->Stat(JoinWindows(folder, kWindowsUpdateBox));
  if (!info_result.ok()) {
    const base::Error& stat_err = info_result.error();
    // A missing program becomes an installation failure that wraps the stat error. Other stat
    // errors pass up unchanged.
    if (base::IsNotExist(stat_err)) {
      return base::Errorf("installation failed: '%s' doesn't exist: %w", kWindowsUpdateBox, stat_err);
    }
    return stat_err;
  }
  logger_->Info(txid, "post installation process ended, update: %s", update_id);
  return {};
}

base::Error FeatureUpdaterImpl::Finalize(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata) {
  base::TraceStep step("featureupdate.FeatureUpdaterImpl.Finalize");
  ASSIGN_OR_RETURN(auto drive, SystemDrive());
  // What the state file names runs with the plugin's rights: the file and
  // the program must both lie where no ordinary user can write, and what is
  // read and started is what was checked, held from the check on.
  const std::string state_file = drive + windlp_state_xml_filepath_;
  ASSIGN_OR_RETURN(auto state, files_->OpenTrustedFile(state_file),
                   base::Errorf("refusing the setup state file: %w", _));
  ASSIGN_OR_RETURN(auto bytes, state->ReadAll());
  // The state file is released before the program is opened.
  state.reset();
  ASSIGN_OR_RETURN(auto folder, WindowsUpdateBoxPathFromState(std::move(bytes)));
  const std::string program = JoinWindows(folder, kWindowsUpdateBox);
  ASSIGN_OR_RETURN(auto box, files_->OpenTrustedFile(program), base::Errorf("refusing to run %s: %w", program, _));
  // Held without write or delete sharing until it has run: no one can
  // change or replace the program between its check and its start.
  ASSIGN_OR_RETURN(auto out, cmd_->Output(box->Path(), {"/Update", "/Finalize", "/Quiet"}));
  // The program's output is not used; only its failure matters.
  logger_->Info(txid, "%s process has executed for feature update: %s", kWindowsUpdateBox,
                metadata.UpdateID.ToString());
  return {};
}

std::string DiskSpaceQuery(const std::string& drive) {
  // The drive goes between single quotes inside the filter, which is why SystemDrive accepts only
  // a letter and a colon.
  return "(Get-CimInstance CIM_LogicalDisk -Filter \"DeviceId='" + drive + "'\").FreeSpace";
}

base::Error FeatureUpdaterImpl::CheckDiskSpace(const std::string& drive) {
  const base::Result<std::string> out = PowershellCall(*cmd_, DiskSpaceQuery(drive));
  if (!out.ok()) return base::Errorf("failed to get disk space: %w", out.error());
  // The trimmed PowerShell output must be a plain signed decimal; empty or other output fails to
  // parse.
  ASSIGN_OR_RETURN(const int64_t free_bytes, parseInt64(*out), base::Errorf("failed to parse disk space: %w", _));
  // The free space is counted in bytes and compared with kMinFreeSpace.
  if (free_bytes < kMinFreeSpace) return base::NewError("not enough free space on system drive");
  return {};
}

base::Error FeatureUpdaterImpl::CleanSoftwareDistribution() {
  // The folder is empty text when WindowsDirectory failed in NewFeatureUpdater.
  if (software_distribution_folder_.empty()) return base::NewError("the Windows folder is not known");
  const std::string& folder = software_distribution_folder_;
  // First each entry the pattern matches is removed, then the folder is listed again. Anything
  // still there, unmatched or made meanwhile, gives an error.
  if (base::Error err = RemoveGlob(*files_, JoinNative(folder, "*"))) return err;
  ASSIGN_OR_RETURN(auto names, files_->ReadDirNames(folder));
  if (!names.empty()) return base::NewError("not empty Software Distribution Download folder");
  return {};
}

base::Error RemoveGlob(base::FileSystem& files, const std::string& pattern) {
  // Removal stops at the first failure, leaving the later matches in place.
  for (const std::string& path : files.Glob(pattern)) {
    if (base::Error err = files.RemoveAll(path)) return err;
  }
  return {};
}

base::Result<std::string> ReadWindowsUpdateBoxPath(base::FileSystem& files, const std::string& drive,
                                                   const std::string& state_file_path) {
  ASSIGN_OR_RETURN(auto bytes, files.ReadFile(drive + state_file_path));
  return WindowsUpdateBoxPathFromState(std::move(bytes));
}

base::Result<std::string> WindowsUpdateBoxPathFromState(std::string bytes) {
  // Windows writes this file in UTF-16; a NUL byte gives that away also
  // without a byte-order mark, as no real UTF-8 state file holds one.
  if (!IsValidUtf8(bytes) || bytes.find('\0') != std::string::npos) bytes = DecodeUTF16(bytes);
  std::string path;
  if (!FindWimSourcePath(bytes, &path)) return base::NewError("failed to find WimSourcePath in XML file");
  // The update box runs with high rights: only from a folder on this machine.
  if (!IsAbsoluteLocal(path)) return base::Errorf("WimSourcePath is not an absolute local path: %q", path);
  // The result is the folder of that path, in which the update box program is looked for.
  return WindowsDir(path);
}

std::string DecodeUTF16(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Units are read as little-endian pairs; an odd last byte is dropped. Each unit from 0xD800 to
  // 0xDFFF becomes kRuneError on its own, and a leading byte-order mark becomes U+FEFF in the
  // output.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t unit = static_cast<uint8_t>(bytes[i]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8);
    base::Utf8Append(out, unit >= 0xD800 && unit <= 0xDFFF ? base::kRuneError : unit);
  }
  return out;
}

bool FindWimSourcePath(std::string_view text, std::string* path) {
  // Each opening tag is tried in turn, and the first that passes the checks wins.
  for (size_t open = text.find(kOpenTag); open != std::string_view::npos; open = text.find(kOpenTag, open + 1)) {
    const size_t start = open + kOpenTag.size();
    const size_t line_end = text.find('\n', start);
    // At least one character before the closing tag, all on this line.
    const size_t close = text.find(kCloseTag, start + 1);
    // With no closing tag after this opening one, no later opening tag can have one either, so the
    // search ends here.
    if (close == std::string_view::npos) return false;
    // The text must not start with a newline and must close before the line ends.
    // "<WimSourcePath>C:\\a\\b.wim</WimSourcePath>" gives "C:\\a\\b.wim".
    if (start < text.size() && text[start] != '\n' && (line_end == std::string_view::npos || close < line_end)) {
      *path = std::string(text.substr(start, close - start));
      return true;
    }
  }
  return false;
}

std::string WindowsDir(std::string_view path) {
  size_t volume = 0;
  // A leading letter and colon are set aside, so CleanPath never sees the drive.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') volume = 2;
  size_t i = path.size();
  while (i > volume && path[i - 1] != '\\' && path[i - 1] != '/') --i;
  const std::string dir = base::CleanPath(path.substr(volume, i - volume), base::PathStyle::kWindows);
  return std::string(path.substr(0, volume)) + dir;
}

std::shared_ptr<FeatureUpdaterImpl> NewFeatureUpdater(std::shared_ptr<logger::Log> logger,
                                                      std::shared_ptr<wua::WindowsUpdateAgent> wua_service,
                                                      std::shared_ptr<base::ProcessLauncher> launcher,
                                                      std::shared_ptr<base::FileSystem> files, base::EnvReader env) {
  // A failing WindowsDirectory does not stop construction; it leaves the folder empty, and
  // CleanSoftwareDistribution reports that later.
  const base::Result<std::string> windows = base::WindowsDirectory();
  FeatureUpdaterOptions options;
  options.logger = std::move(logger);
  options.update_agent = std::move(wua_service);
  // The executor is an ExecImpl on the given launcher. wait_timeout_ and the state file path keep
  // whatever FeatureUpdaterOptions holds unless set elsewhere.
  options.cmd = std::make_shared<ExecImpl>(std::move(launcher));
  options.files = std::move(files);
  options.software_distribution_folder = windows.ok() ? *windows + kSoftwareDistributionBelowWindows : "";
  options.env = std::move(env);
  return std::make_shared<FeatureUpdaterImpl>(std::move(options));
}

}  // namespace featureupdate
