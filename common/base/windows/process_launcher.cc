// Starting programs on Windows. A run puts the program into a job object
// before it executes a single instruction (created suspended, assigned,
// resumed), so that at the deadline the program and everything it started
// go together; both output pipes are drained by their own threads, so a
// program that fills one while we wait on the other cannot stall.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>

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

// A pipe whose write end the child inherits and whose read end stays ours.
bool MakePipe(win::ScopedHandle* read, win::ScopedHandle* write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  read->Reset(r);
  write->Reset(w);
  return SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
}

void Drain(HANDLE pipe, std::string* out) {
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) out->append(buf, got);
}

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

// A job that kills what is left in it when its last handle closes.
win::ScopedHandle MakeJob() {
  win::ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.IsValid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.Reset();
  return job;
}

constexpr UINT kKilledExitCode = 1;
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
    win::ScopedHandle job = MakeJob();
    auto [child, err] = Create(path, args, in.Get(), out_write.Get(), err_write.Get(), CREATE_SUSPENDED);
    if (err) return {{}, err};
    // Only the child holds the write ends now: the pipes end when it (and
    // whatever inherited them from it) is gone.
    in.Reset();
    out_write.Reset();
    err_write.Reset();
    // Windows 7 refuses a second job for a process already in one; the
    // program then runs outside a job and the deadline kills only itself.
    if (job.IsValid() && !AssignProcessToJobObject(job.Get(), child.process.Get())) job.Reset();
    ProcessOutcome outcome;
    std::thread out_reader(Drain, out_read.Get(), &outcome.stdout_text);
    std::thread err_reader(Drain, err_read.Get(), &outcome.stderr_text);
    ResumeThread(child.thread.Get());

    outcome.killed_at_deadline = !WaitUntil(child.process.Get(), deadline);
    if (outcome.killed_at_deadline) {
      if (job.IsValid()) TerminateJobObject(job.Get(), kKilledExitCode);
      else TerminateProcess(child.process.Get(), kKilledExitCode);
      WaitForSingleObject(child.process.Get(), INFINITE);
    } else if (job.IsValid()) {
      // The program has ended; what it left running in its job goes with it,
      // so that nothing holds the pipes open and nothing outlives the run.
      TerminateJobObject(job.Get(), kKilledExitCode);
    }
    out_reader.join();
    err_reader.join();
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

  // Waits for the process; false when the deadline came first.
  static bool WaitUntil(HANDLE process, std::optional<std::chrono::steady_clock::time_point> deadline) {
    while (true) {
      DWORD wait_ms = INFINITE;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        wait_ms = static_cast<DWORD>(std::min<int64_t>(left.count(), INFINITE - 1));
      }
      const DWORD r = WaitForSingleObject(process, wait_ms);
      if (r == WAIT_OBJECT_0) return true;
      if (r != WAIT_TIMEOUT) return false;
    }
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> SystemProcessLauncher() { return std::make_shared<WindowsLauncher>(); }

}  // namespace base
