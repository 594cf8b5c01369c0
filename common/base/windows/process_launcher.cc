// Starting programs on Windows. Both outputs are read with overlapped reads
// on the calling thread while it watches the program, so a program that
// fills one pipe while we wait on the other cannot stall, and no thread is
// started. A program with a deadline runs in a job, so that at the deadline
// it and everything it started go together.

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/base/command_line.h"
#include "common/base/file_system.h"
#include "common/base/process_launcher.h"
#include "common/base/system_error.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

Error ExecError(const std::string& name, const std::string& reason) {
  return NewError("exec: \"" + name + "\": " + reason);
}

bool HasSeparator(const std::string& name) { return name.find_first_of(":\\/") != std::string::npos; }

bool IsAbsolute(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

std::string ToLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= list.size()) {
    const size_t to = std::min(list.find(';', from), list.size());
    std::string part = list.substr(from, to - from);
    // A folder of PATH may be quoted ("C:\Program Files\x").
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') part = part.substr(1, part.size() - 2);
    if (!part.empty()) parts.push_back(part);
    from = to + 1;
  }
  return parts;
}

// The executable extensions, lower case, each with its leading dot.
std::vector<std::string> Extensions() {
  const EnvValue env = GetEnv("PATHEXT");
  std::vector<std::string> exts;
  for (const std::string& ext : Split(ToLower(env.value))) {
    if (ext.front() == '.') exts.push_back(ext);
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

bool IsFile(const std::string& path) {
  auto [info, err] = Stat(path);
  return !err && !info.is_dir;
}

bool HasExtension(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  return dot != std::string::npos && file.find_first_of(":\\/", dot) == std::string::npos;
}

// The file itself when it already has an extension, else (or when it does
// not exist) the first of file+ext that is a file.
bool FindExecutable(const std::string& file, const std::vector<std::string>& exts, std::string* found) {
  if (HasExtension(file) && IsFile(file)) {
    *found = file;
    return true;
  }
  for (const std::string& ext : exts) {
    if (IsFile(file + ext)) {
      *found = file + ext;
      return true;
    }
  }
  return false;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

// An inheritable handle of the NUL device, for the streams a program does
// not share with us.
win::ScopedHandle OpenNul(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  return win::ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// A pipe whose write end the child inherits and whose read end stays ours,
// opened for overlapped reads so that one thread can read both outputs and
// watch the program at once. Anonymous pipes cannot do overlapped reads,
// hence a named pipe of a name no other program can take first.
bool MakePipe(win::ScopedHandle* read, win::ScopedHandle* write) {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\vtl-os-patching-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1));
  constexpr DWORD kOpen = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  HANDLE r = CreateNamedPipeW(name.c_str(), kOpen, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 65536, 0,
                              nullptr);
  if (r == INVALID_HANDLE_VALUE) return false;
  read->Reset(r);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE w = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  ~PipeDrain() { Cancel(); }

  bool Open() const { return open_; }
  HANDLE Event() const { return io_->event.Get(); }

  // Takes what the pipe has and leaves a read pending; closes the drain once
  // the pipe has ended (every write end closed) or failed.
  void Start() {
    while (open_ && io_->event.IsValid()) {
      DWORD got = 0;
      if (ReadFile(pipe_, io_->buf.data(), static_cast<DWORD>(io_->buf.size()), &got, &io_->overlapped)) {
        out_->append(io_->buf.data(), got);
        continue;
      }
      if (GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
        return;
      }
      break;
    }
    open_ = false;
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
    out_->append(io_->buf.data(), got);
    Start();
  }

  // Gives up a pending read. Its buffer is freed only once the system has
  // let go of it; if it does not say so in time, the buffer is left to it.
  void Cancel() {
    open_ = false;
    if (!pending_) return;
    pending_ = false;
    CancelIoEx(pipe_, &io_->overlapped);
    if (WaitForSingleObject(io_->event.Get(), 5000) != WAIT_OBJECT_0) {
      io_.release();
      return;
    }
    DWORD got = 0;
    if (GetOverlappedResult(pipe_, &io_->overlapped, &got, FALSE)) out_->append(io_->buf.data(), got);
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
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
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

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Child {
  win::ScopedHandle process;
  win::ScopedHandle thread;
};

// CreateProcessW with the three standard handles; `flags` adds to the defaults.
Result<Child> Create(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out,
                     HANDLE err, DWORD flags) {
  std::vector<HANDLE> inherit{in, out};
  if (err != out) inherit.push_back(err);
  InheritList list(inherit);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = list.Get();
  if (list.Get() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;

  std::wstring line = Widen(JoinCommandLine(program, args));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                      flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si.StartupInfo, &pi)) {
    return {{}, NewSystemError(GetLastError(), "fork/exec " + program + ": ")};
  }
  return {Child{win::ScopedHandle(pi.hProcess), win::ScopedHandle(pi.hThread)}, {}};
}

constexpr UINT kKilledExitCode = 1;
// How long the outputs are still read after the program has ended.
constexpr std::chrono::milliseconds kOutputGrace{2000};
constexpr const char* kNotFound = "executable file not found in %PATH%";
constexpr const char* kRelative = "cannot run executable found relative to current directory";

std::string FullPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  std::vector<wchar_t> buf(MAX_PATH);
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  if (n >= buf.size()) {
    buf.resize(n);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  }
  return n == 0 || n >= buf.size() ? path : Narrow(buf.data(), n);
}

// Names of one file; Windows compares names without regard to case.
bool SameFile(const std::string& a, const std::string& b) {
  const std::wstring x = Widen(FullPath(a)), y = Widen(FullPath(b));
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

class WindowsLauncher final : public ProcessLauncher {
 public:
  Result<std::string> LookPath(const std::string& name) override {
    const std::vector<std::string> exts = Extensions();
    std::string found;
    if (HasSeparator(name)) {
      if (FindExecutable(name, exts, &found)) return {found, {}};
      return {"", ExecError(name, HasExtension(name) ? "file does not exist" : kNotFound)};
    }
    // Windows itself would look in the current directory first. That search
    // is not done; a program of that name there makes the lookup fail, unless
    // it is the very file PATH names, so that a file planted in the working
    // folder can never be what runs.
    std::string in_current;
    const bool current_searched = !GetEnv("NoDefaultCurrentDirectoryInExePath").found;
    const bool in_current_found = current_searched && FindExecutable(".\\" + name, exts, &in_current);
    for (const std::string& dir : Split(GetEnv("PATH").value)) {
      if (!FindExecutable(JoinPath(dir, name), exts, &found)) continue;
      if (!IsAbsolute(found) || (in_current_found && !SameFile(found, in_current))) break;
      return {found, {}};
    }
    if (in_current_found || !found.empty()) return {"", ExecError(name, kRelative)};
    return {"", ExecError(name, kNotFound)};
  }

  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                             std::optional<std::chrono::steady_clock::time_point> deadline) override {
    auto [path, look_err] = Resolve(program);
    if (look_err) return {{}, look_err};

    win::ScopedHandle in = OpenNul(GENERIC_READ);
    win::ScopedHandle out_read, out_write, err_read, err_write;
    if (!in.IsValid() || !MakePipe(&out_read, &out_write) || !MakePipe(&err_read, &err_write)) {
      return {{}, NewSystemError(GetLastError(), "fork/exec " + path + ": ")};
    }
    // A program with a deadline goes into a job before it executes a single
    // instruction (created suspended, assigned, resumed), so that at the
    // deadline it and everything it started go together. Nothing else is
    // ever killed: what a program starts, and a program without a deadline,
    // run to their own end, after this call and after the plugin.
    win::ScopedHandle job(deadline ? CreateJobObjectW(nullptr, nullptr) : nullptr);
    auto [child, err] =
        Create(path, args, in.Get(), out_write.Get(), err_write.Get(), job.IsValid() ? CREATE_SUSPENDED : 0);
    if (err) return {{}, err};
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
    DWORD code = 0;
    GetExitCodeProcess(child.process.Get(), &code);
    outcome.exit_code = code;
    return {std::move(outcome), {}};
  }

  Error Start(const std::string& program, const std::vector<std::string>& args) override {
    auto [path, look_err] = Resolve(program);
    if (look_err) return look_err;
    win::ScopedHandle in = OpenNul(GENERIC_READ);
    win::ScopedHandle out = OpenNul(GENERIC_WRITE);
    if (!in.IsValid() || !out.IsValid()) return NewSystemError(GetLastError(), "fork/exec " + path + ": ");
    return Create(path, args, in.Get(), out.Get(), out.Get(), 0).error;
  }

 private:
  // A program given without a folder is looked up on PATH first.
  Result<std::string> Resolve(const std::string& program) {
    if (HasSeparator(program)) return {program, {}};
    return LookPath(program);
  }

  // Reads both outputs until the program has ended and the pipes are done,
  // killing the program's job at the deadline; true when it was killed. A
  // program's end is its own process's end: a helper it started may still
  // hold the pipes, so after the end they are read only for a short grace.
  static bool Collect(HANDLE process, HANDLE job, std::optional<std::chrono::steady_clock::time_point> deadline,
                      std::array<PipeDrain*, 2> drains) {
    using Clock = std::chrono::steady_clock;
    for (PipeDrain* d : drains) d->Start();
    bool ended = false, killed = false;
    Clock::time_point grace_end;
    while (true) {
      std::vector<HANDLE> waits;
      std::vector<PipeDrain*> waiting;
      if (!ended) waits.push_back(process);
      for (PipeDrain* d : drains) {
        if (!d->Open()) continue;
        waits.push_back(d->Event());
        waiting.push_back(d);
      }
      if (ended && waiting.empty()) break;
      const std::optional<Clock::time_point> until = ended ? std::optional(grace_end) : deadline;
      const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, MillisUntil(until));
      const DWORD index = r - WAIT_OBJECT_0;
      if (index < waits.size() && (ended || index > 0)) {
        waiting[ended ? index : index - 1]->Complete();
        continue;
      }
      if (ended) break;  // the grace is over, or the wait failed
      if (index != 0) {
        // The deadline passed (or the wait failed): the program goes, with
        // everything it started.
        if (job != nullptr) TerminateJobObject(job, kKilledExitCode);
        else TerminateProcess(process, kKilledExitCode);
        WaitForSingleObject(process, INFINITE);
        killed = true;
      }
      ended = true;
      grace_end = Clock::now() + kOutputGrace;
    }
    for (PipeDrain* d : drains) d->Cancel();
    return killed;
  }

  static DWORD MillisUntil(std::optional<std::chrono::steady_clock::time_point> until) {
    if (!until) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<int64_t>(left.count(), 0, INFINITE - 1));
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> SystemProcessLauncher() { return std::make_shared<WindowsLauncher>(); }

}  // namespace base
