// Starting programs on Windows. Both outputs are read with overlapped reads
// on the calling thread while it watches the program, so a program that
// fills one pipe while we wait on the other cannot stall, and no thread is
// started. A program with a deadline runs in a job, so that at the deadline
// it and everything it started go together.

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/base/child_environment.h"
#include "common/base/command_line.h"
#include "common/base/file_system.h"
#include "common/base/process_launcher.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/system_paths.h"
#include "common/base/tool_output.h"
#include "common/base/windows/open_flags.h"
#include "common/base/windows/process_user.h"
#include "common/base/windows/random_name.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/scoped_security_descriptor.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kKilledExitCode = 1;
// How long a killed program is waited for, and a cancelled read.
constexpr std::chrono::milliseconds kKillWait{5000};
constexpr std::chrono::milliseconds kCancelWait{1000};
// Reads of one pipe in one pass before the clock is looked at again.
constexpr int kReadsPerPass = 16;
constexpr const char* kNotFound = "executable file not found in %PATH%";

DWORD MillisUntil(std::optional<Clock::time_point> until) {
  if (!until) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
  return static_cast<DWORD>(std::clamp<int64_t>(left.count(), 0, INFINITE - 1));
}

Error StartError(const std::string& program, DWORD code) {
  return NewSystemError(code, "fork/exec " + program + ": ");
}

// Where each of Windows' programs lives below the system folder.
std::string SystemProgramPath(const std::string& system_dir, const std::string& name) {
  if (name == "powershell") return system_dir + "\\WindowsPowerShell\\v1.0\\powershell.exe";
  return system_dir + "\\" + name + ".exe";
}

// "C:\...": a program is started by its full path, as a relative one would
// be looked for in the working folder.
bool IsAbsoluteLocal(const std::string& path) {
  return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of(":\\/.\"") == std::string::npos;
}

// An inheritable handle of the NUL device, for the streams a program does
// not share with us.
win::ScopedHandle OpenNul(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, win::kNoImpersonation, nullptr);
  return win::ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A pipe name no other process can guess: 128 random bits.
bool RandomPipeName(std::wstring* name) {
  const std::wstring random = win::RandomHexName();
  if (random.empty()) return false;
  *name = L"\\\\.\\pipe\\vtl-os-patching-" + random;
  return true;
}

// A pipe whose write end the child inherits and whose read end stays ours,
// opened for overlapped reads so that one thread can read both outputs and
// watch the program at once. Anonymous pipes cannot do overlapped reads,
// hence a named pipe: of a random name, taken only if nobody has it yet,
// open only to the account the plugin runs as and never to another machine.
bool MakePipe(win::ScopedHandle* read, win::ScopedHandle* write) {
  std::wstring name;
  const std::wstring user = Widen(ProcessUserSid());
  if (user.empty() || !RandomPipeName(&name)) return false;
  win::ScopedSecurityDescriptor owner_only(L"D:P(A;;GA;;;" + user + L")");
  if (owner_only.Get() == nullptr) return false;
  SECURITY_ATTRIBUTES own{sizeof own, owner_only.Get(), FALSE};
  constexpr DWORD kOpen = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  constexpr DWORD kMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  HANDLE r = CreateNamedPipeW(name.c_str(), kOpen, kMode, 1, 0, 65536, 0, &own);
  if (r == INVALID_HANDLE_VALUE) return false;
  read->Reset(r);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE w = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | win::kNoImpersonation, nullptr);
  if (w == INVALID_HANDLE_VALUE) return false;
  write->Reset(w);
  return true;
}

// One output of the program, read with overlapped reads into its text.
class PipeDrain {
 public:
  PipeDrain(HANDLE pipe, std::string* out) : pipe_(pipe), out_(out), io_(std::make_unique<Io>()) {}
  PipeDrain(const PipeDrain&) = delete;
  PipeDrain& operator=(const PipeDrain&) = delete;
  ~PipeDrain() {
    Cancel();
    AwaitCancelled(Clock::now() + kCancelWait);
  }

  bool Open() const { return open_; }
  // A read is pending on the event.
  bool Pending() const { return pending_; }
  // The last pass stopped while data was still there without waiting.
  bool More() const { return more_; }
  HANDLE Event() const { return io_->event.Get(); }

  // Takes what the pipe has, at most kReadsPerPass reads, and leaves a read
  // pending; closes the drain once the pipe has ended (every write end
  // closed) or failed.
  void Start() {
    more_ = false;
    if (!io_->event.IsValid()) open_ = false;
    for (int i = 0; open_ && i < kReadsPerPass; ++i) {
      DWORD got = 0;
      if (ReadFile(pipe_, io_->buf.data(), static_cast<DWORD>(io_->buf.size()), &got, &io_->overlapped)) {
        Keep(got);
        continue;
      }
      if (GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
        return;
      }
      open_ = false;
    }
    more_ = open_;
  }

  // The pending read completed (its event is signalled): keeps its bytes and
  // reads on.
  void Complete() {
    pending_ = false;
    DWORD got = 0;
    if (!GetOverlappedResult(pipe_, &io_->overlapped, &got, FALSE)) {
      open_ = false;
      return;
    }
    Keep(got);
    Start();
  }

  // Keeps what a read got, up to kMaxOutputBytes in all.
  void Keep(DWORD got) {
    const std::size_t room = out_->size() < kMaxOutputBytes ? kMaxOutputBytes - out_->size() : 0;
    out_->append(io_->buf.data(), std::min<std::size_t>(got, room));
  }

  // Gives up: a pending read is asked to end; AwaitCancelled waits for that.
  void Cancel() {
    open_ = false;
    more_ = false;
    if (pending_) CancelIoEx(pipe_, &io_->overlapped);
  }

  // Its buffer is freed only once the system has let go of it; if it does
  // not say so by `until`, the buffer is left to it.
  void AwaitCancelled(Clock::time_point until) {
    if (!pending_) return;
    pending_ = false;
    if (WaitForSingleObject(io_->event.Get(), MillisUntil(until)) != WAIT_OBJECT_0) {
      io_.release();
      return;
    }
    DWORD got = 0;
    if (GetOverlappedResult(pipe_, &io_->overlapped, &got, FALSE)) Keep(got);
  }

 private:
  // What a pending read lends the system.
  struct Io {
    Io() { overlapped.hEvent = event.Get(); }
    win::ScopedHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    std::vector<char> buf = std::vector<char>(65536);
  };

  HANDLE pipe_;
  std::string* out_;
  std::unique_ptr<Io> io_;
  bool open_ = true;
  bool pending_ = false;
  bool more_ = false;
};

// The list of handles a child inherits, so that it gets its three streams
// and none of the other inheritable handles of this process (above all not
// our own standard output, which the agent reads to its end).
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      error_ = GetLastError();
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error_ = GetLastError();
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }
  // Why the list could not be made (when Get is null).
  DWORD Error() const { return error_ != ERROR_SUCCESS ? error_ : ERROR_NOT_SUPPORTED; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

struct Child {
  win::ScopedHandle process;
  win::ScopedHandle thread;
};

// Where a started program begins: in the system folder, with the system
// folders as its PATH and otherwise this process's variables, so that
// neither the plugin's working folder nor a folder a user put on PATH is
// where it looks for what it loads or runs.
struct Places {
  std::wstring current_folder;
  std::wstring environment;  // a CreateProcessW block
};

Result<Places> SystemPlaces() {
  ASSIGN_OR_RETURN(auto system_dir, SystemDirectory());
  ASSIGN_OR_RETURN(auto windows_dir, WindowsDirectory());
  wchar_t* own = GetEnvironmentStringsW();
  const std::vector<std::wstring> current = EnvironmentEntries(own);
  if (own != nullptr) FreeEnvironmentStringsW(own);
  const std::wstring path = Widen(SystemSearchPath(system_dir, windows_dir));
  return Places{Widen(system_dir), EnvironmentBlock(ChildEnvironment(current, path))};
}

// CreateProcessW with the three standard handles and no other inherited
// one; `flags` adds to the defaults. Without the list of handles to inherit
// the child would get every inheritable handle, so it is not started then.
Result<Child> Create(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out,
                     HANDLE err, DWORD flags) {
  if (!IsAbsoluteLocal(program)) return StartError(program, ERROR_BAD_PATHNAME);
  std::vector<HANDLE> inherit{in, out};
  if (err != out) inherit.push_back(err);
  InheritList list(inherit);
  if (list.Get() == nullptr) return StartError(program, list.Error());
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = list.Get();

  ASSIGN_OR_RETURN(auto places, SystemPlaces(), NewError("fork/exec " + program + ": " + _.Text()));
  std::wstring line = Widen(JoinCommandLine(program, args));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                      flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, places.environment.data(),
                      places.current_folder.c_str(), &si.StartupInfo, &pi)) {
    return StartError(program, GetLastError());
  }
  return Child{win::ScopedHandle(pi.hProcess), win::ScopedHandle(pi.hThread)};
}

// Ends the program with everything it started (its job, when it has one).
void Kill(HANDLE process, HANDLE job) {
  if (job != nullptr) TerminateJobObject(job, kKilledExitCode);
  else TerminateProcess(process, kKilledExitCode);
  WaitForSingleObject(process, static_cast<DWORD>(kKillWait.count()));
}

// Reads both outputs until the program has ended and the pipes are done,
// killing the program's job at the deadline; true when it was killed. A
// program's end is its own process's end: a helper it started may still
// hold the pipes, so after the end they are read only for the grace. The
// clock is looked at on every pass: output that keeps coming can stretch
// neither the deadline nor the grace.
bool Collect(HANDLE process, HANDLE job, std::optional<Clock::time_point> deadline,
             std::array<PipeDrain*, 2> drains) {
  for (PipeDrain* d : drains) d->Start();
  bool ended = false, killed = false;
  Clock::time_point grace_end;
  auto end_now = [&] {
    ended = true;
    grace_end = Clock::now() + kOutputGrace;
  };
  while (true) {
    if (!ended && deadline && Clock::now() >= *deadline) {
      Kill(process, job);
      killed = true;
      end_now();
    }
    if (ended && Clock::now() >= grace_end) break;
    bool more = false, open = false;
    std::vector<HANDLE> waits;
    std::vector<PipeDrain*> waiting;
    if (!ended) waits.push_back(process);
    for (PipeDrain* d : drains) {
      if (d->More()) d->Start();
      more = more || d->More();
      open = open || d->Open();
      if (d->Pending()) {
        waits.push_back(d->Event());
        waiting.push_back(d);
      }
    }
    if (ended && !open) break;
    if (waits.empty()) continue;  // only data that is there without waiting
    const DWORD timeout = more ? 0 : MillisUntil(ended ? std::optional(grace_end) : deadline);
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, timeout);
    if (r == WAIT_TIMEOUT) continue;  // the clock decides above
    const DWORD index = r - WAIT_OBJECT_0;
    if (index >= waits.size()) {
      // The wait failed: what cannot be watched is given up.
      if (!ended) {
        Kill(process, job);
        killed = true;
      }
      break;
    }
    if (!ended && index == 0) {
      end_now();
      continue;
    }
    waiting[ended ? index : index - 1]->Complete();
  }
  for (PipeDrain* d : drains) d->Cancel();
  const Clock::time_point cancel_end = Clock::now() + kCancelWait;
  for (PipeDrain* d : drains) d->AwaitCancelled(cancel_end);
  return killed;
}

bool IsFile(const std::string& path) {
  const Result<FileInfo> info = Stat(path);
  return info.ok() && !info->is_dir;
}

class WindowsLauncher final : public ProcessLauncher {
 public:
  Result<std::string> FindSystemProgram(const std::string& name) override {
    ASSIGN_OR_RETURN(auto system_dir, SystemDirectory());
    const std::string path = SystemProgramPath(system_dir, name);
    if (!IsPlainName(name) || !IsFile(path)) return NewError("exec: \"" + name + "\": " + kNotFound);
    return path;
  }

  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                             std::optional<Clock::time_point> deadline) override {
    win::ScopedHandle in = OpenNul(GENERIC_READ);
    win::ScopedHandle out_read, out_write, err_read, err_write;
    if (!in.IsValid() || !MakePipe(&out_read, &out_write) || !MakePipe(&err_read, &err_write)) {
      return StartError(program, GetLastError());
    }
    // A program with a deadline goes into a job before it executes a single
    // instruction (created suspended, assigned, resumed), so that at the
    // deadline it and everything it started go together. Nothing else is
    // ever killed: what a program starts, and a program without a deadline,
    // run to their own end, after this call and after the plugin.
    win::ScopedHandle job(deadline ? CreateJobObjectW(nullptr, nullptr) : nullptr);
    ASSIGN_OR_RETURN(const Child child, Create(program, args, in.Get(), out_write.Get(), err_write.Get(),
                                               job.IsValid() ? CREATE_SUSPENDED : 0));
    // Only the child holds the write ends now: the pipes end when it (and
    // whatever inherited them from it) is gone.
    in.Reset();
    out_write.Reset();
    err_write.Reset();
    if (job.IsValid()) {
      // Windows 7 refuses a second job for a process already in one; the
      // program then runs outside a job and the deadline kills only itself.
      if (!AssignProcessToJobObject(job.Get(), child.process.Get())) job.Reset();
      ResumeThread(child.thread.Get());
    }
    ProcessOutcome outcome;
    PipeDrain out(out_read.Get(), &outcome.stdout_text);
    PipeDrain errs(err_read.Get(), &outcome.stderr_text);
    outcome.killed_at_deadline = Collect(child.process.Get(), job.Get(), deadline, {&out, &errs});
    // Decoded once here, so that every program's texts reach the reply and
    // the log as UTF-8 whatever code page it wrote in.
    outcome.stdout_text = DecodeToolOutput(outcome.stdout_text);
    outcome.stderr_text = DecodeToolOutput(outcome.stderr_text);
    DWORD code = 0;
    GetExitCodeProcess(child.process.Get(), &code);
    outcome.exit_code = code;
    return outcome;
  }

  Error Start(const std::string& program, const std::vector<std::string>& args) override {
    win::ScopedHandle in = OpenNul(GENERIC_READ);
    win::ScopedHandle out = OpenNul(GENERIC_WRITE);
    if (!in.IsValid() || !out.IsValid()) return StartError(program, GetLastError());
    return Create(program, args, in.Get(), out.Get(), out.Get(), 0).error();
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> SystemProcessLauncher() { return std::make_shared<WindowsLauncher>(); }

}  // namespace base
