// Drives the platform layer (registry, launcher, file system) for the Wine
// integration tests. Each line of standard input is a JSON array naming a
// command and its arguments; each command prints one JSON line:
//   ["systemprogram", name]
//   ["run", deadline_ms | null, program, args...]    outputs up to 64 KiB in full,
//                                                     longer ones as length and FNV-1a hash
//   ["start", program, args...]      ["alive", pid]
//   ["open"|"create", slot, path, access]            a key kept under a slot name
//   ["names", slot]  ["multi"|"string"|"dword", slot, name]
//   ["setdword", slot, name, value]  ["setstring", slot, name, text]
//   ["rawsz", path, name, text]
//   ["deletesub", slot, path]        ["close", slot]  ["drop", slot]
//   ["stat"|"mkdir"|"mkdirs"|"remove"|"removeall"|"readdir"|"glob"|"getenv", path]
//   ["rename", from, to]
//   ["handover", rounds, "std"?]     the request server's hand-over, many times:
//                                    a background task hands a value over and ends
//                                    while the next one starts (as the request
//                                    reader and the timed work do); counts the
//                                    tasks that never delivered. "std" starts
//                                    detached std::threads instead, for comparison
// "rawsz" stores a REG_SZ without its terminating zero, as some installers do.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "common/base/background_task.h"
#include "common/base/file_system.h"
#include "common/base/one_shot.h"
#include "common/base/process_launcher.h"
#include "common/base/registry.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/windows/wide.h"

namespace {

using nlohmann::json;

// Runs a loop in main that parses each input line as a JSON command, hands it to Driver::Run, and
// prints the reply as one JSON line. Run dispatches on the first element to the process launcher,
// the local-machine registry, the file-system helpers or the raw registry API. Every reply carries
// "ok": Ok sets it true, and ErrorJson sets it false with the error's text, whether it means
// not-exist, and its system error code or null. Keys from "open" and "create" stay in a map under
// their slot name until "drop", so key commands need an earlier open or create of that slot.
json ErrorJson(const base::Error& err) {
  json j = {{"ok", false}, {"text", err.Text()}, {"not_exist", base::IsNotExist(err)}, {"code", nullptr}};
  if (const auto* sys = err.Find<base::SystemError>()) j["code"] = sys->Code();
  return j;
}

// Overwrites any "ok" already in fields; with no argument the reply is just {"ok":true}.
json Ok(json fields = json::object()) {
  fields["ok"] = true;
  return fields;
}

// A base::Error that tests true is a failure, so an empty error gives {"ok":true}.
json Done(const base::Error& err) { return err ? ErrorJson(err) : Ok(); }

// This is 32-bit FNV-1a with the standard offset basis and prime, and the multiply wraps modulo
// 2^32. Empty input gives 2166136261, and "a" gives (2166136261 ^ 97) * 16777619 mod 2^32 =
// 0xe40c292c.
uint32_t Fnv1a(const std::string& data) {
  uint32_t h = 2166136261u;
  for (const unsigned char c : data) h = (h ^ c) * 16777619u;
  return h;
}

// Length and hash are always set, but the text itself only up to 65536 bytes: a 65537-byte output
// comes back as just stdout_len and stdout_fnv.
void PutOutput(json& j, const std::string& key, const std::string& text) {
  j[key + "_len"] = text.size();
  j[key + "_fnv"] = Fnv1a(text);
  if (text.size() <= 65536) j[key] = text;
}

// A non-string element makes get throw, which main turns into a "bad command" reply.
std::vector<std::string> Rest(const json& cmd, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < cmd.size(); ++i) out.push_back(cmd[i].get<std::string>());
  return out;
}

class Driver {
 public:
  // Any op not named above is taken as a key operation on the slot in element 1. So an unknown op
  // on a missing slot answers "no such slot", and a one-element command throws from at(1).
  json Run(const json& cmd) {
    const std::string op = cmd.at(0).get<std::string>();
    if (op == "systemprogram") {
      auto path = launcher_->FindSystemProgram(cmd.at(1));
      return path.ok() ? Ok({{"path", *path}}) : ErrorJson(path.error());
    }
    if (op == "run") return RunProgram(cmd);
    if (op == "start") return Done(launcher_->Start(cmd.at(1), Rest(cmd, 2)));
    if (op == "alive") return Ok({{"alive", Alive(cmd.at(1).get<DWORD>())}});
    if (op == "handover") return HandOver(cmd.at(1).get<int>(), cmd.size() > 2 && cmd.at(2) == "std");
    if (op == "open" || op == "create") return OpenKey(op, cmd);
    if (op == "rawsz") return RawSz(cmd.at(1), cmd.at(2), cmd.at(3));
    if (op == "drop") {
      keys_.erase(cmd.at(1).get<std::string>());
      return Ok();
    }
    if (op == "stat" || op == "mkdir" || op == "mkdirs" || op == "remove" || op == "removeall" ||
        op == "readdir" || op == "glob" || op == "getenv" || op == "rename") {
      return FileOp(op, cmd);
    }
    auto it = keys_.find(cmd.at(1).get<std::string>());
    if (it == keys_.end()) return {{"ok", false}, {"text", "no such slot"}};
    return KeyOp(op, *it->second, cmd);
  }

 private:
  json RunProgram(const json& cmd) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The deadline counts from when the command is read; null lets the program run without one.
    if (!cmd.at(1).is_null()) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cmd.at(1).get<int64_t>());
    // The clock starts before the launch, so "seconds" includes the program's start-up.
    const auto start = std::chrono::steady_clock::now();
    // Only a launch failure becomes an error reply; a program that runs and fails still gives ok
    // true with its exit code.
    ASSIGN_OR_RETURN(auto outcome, launcher_->Run(cmd.at(2), Rest(cmd, 3), deadline), ErrorJson(_));
    json j = Ok({{"exit_code", outcome.exit_code},
                 {"killed", outcome.killed_at_deadline},
                 {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()}});
    if (outcome.exit_code != 0) j["exit_error"] = base::ExitStatusError(outcome.exit_code).Text();
    PutOutput(j, "stdout", outcome.stdout_text);
    PutOutput(j, "stderr", outcome.stderr_text);
    return j;
  }

  // Each round makes two deliveries, waited for 5 and then 2 seconds, and a delivery whose start
  // fails counts in both failed_starts and lost. For 3 rounds with one failed start and the rest
  // on time, the reply is lost 1, failed_starts 1.
  static json HandOver(int rounds, bool std_threads) {
    int lost = 0, failed_starts = 0;
    auto start = [std_threads](std::function<void()> task) -> base::Error {
      if (!std_threads) return base::StartBackgroundTask(std::move(task));
      std::thread(std::move(task)).detach();
      return {};
    };
    auto deliver = [&](std::chrono::seconds wait) {
      // The task holds its own reference to the slot, so it can still Set after the wait has given
      // up.
      auto slot = std::make_shared<base::OneShot<int>>();
      if (start([slot] { slot->Set(1); })) {
        ++failed_starts;
        return false;
      }
      return slot->WaitUntil(std::chrono::steady_clock::now() + wait).has_value();
    };
    for (int i = 0; i < rounds; ++i) {
      if (!deliver(std::chrono::seconds(5))) ++lost;
      if (!deliver(std::chrono::seconds(2))) ++lost;
    }
    return Ok({{"lost", lost}, {"failed_starts", failed_starts}});
  }

  // Straight through the API, not the layer under test.
  static json RawSz(const std::string& path, const std::string& name, const std::string& text) {
    HKEY key = nullptr;
    // Writes exactly the text's wide characters, so "abc" is stored as 6 bytes with no trailing
    // zero. The key is created under HKEY_LOCAL_MACHINE when missing, and failures report only the
    // status code.
    LSTATUS st = RegCreateKeyExW(HKEY_LOCAL_MACHINE, base::Widen(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                 &key, nullptr);
    if (st != ERROR_SUCCESS) return {{"ok", false}, {"code", st}};
    const std::wstring wide = base::Widen(text);
    st = RegSetValueExW(key, base::Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    return st == ERROR_SUCCESS ? Ok() : json{{"ok", false}, {"code", st}};
  }

  static bool Alive(DWORD pid) {
    // A process that cannot be opened, because it is gone or access is refused, counts as not
    // alive. A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended.
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h == nullptr) return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
  }

  json OpenKey(const std::string& op, const json& cmd) {
    const std::string slot = cmd.at(1), path = cmd.at(2);
    const uint32_t access = cmd.at(3);
    if (op == "open") {
      ASSIGN_OR_RETURN(auto key, registry_->OpenKey(path, access), ErrorJson(_));
      // Reusing a slot name replaces, and so destroys, the key held there before.
      keys_[slot] = std::move(key);
      return Ok();
    }
    ASSIGN_OR_RETURN(auto created, registry_->CreateKey(path, access), ErrorJson(_));
    keys_[slot] = std::move(created.key);
    return Ok({{"existed", created.existed}});
  }

  json KeyOp(const std::string& op, base::RegistryKey& key, const json& cmd) {
    if (op == "names") {
      auto names = key.ValueNames();
      return names.ok() ? Ok({{"names", *names}}) : ErrorJson(names.error());
    }
    if (op == "multi") {
      auto values = key.ReadMultiString(cmd.at(2));
      return values.ok() ? Ok({{"values", *values}}) : ErrorJson(values.error());
    }
    if (op == "string") {
      auto value = key.ReadString(cmd.at(2));
      return value.ok() ? Ok({{"value", *value}}) : ErrorJson(value.error());
    }
    if (op == "dword") {
      auto value = key.ReadDword(cmd.at(2));
      return value.ok() ? Ok({{"value", *value}}) : ErrorJson(value.error());
    }
    if (op == "setdword") return Done(key.SetDword(cmd.at(2), cmd.at(3).get<uint32_t>()));
    if (op == "setstring") return Done(key.SetString(cmd.at(2), cmd.at(3)));
    if (op == "deletesub") return Done(key.DeleteSubKey(cmd.at(2)));
    // A closed key stays in its slot, and only "drop" removes it, so later commands on the slot
    // still reach this key object.
    if (op == "close") return Done(key.Close());
    return {{"ok", false}, {"text", "unknown command " + op}};
  }

  json FileOp(const std::string& op, const json& cmd) {
    // For getenv the path element is the variable name. Any op that reaches the end is "rename",
    // which also needs a target in element 2.
    const std::string path = cmd.at(1);
    if (op == "stat") {
      auto info = base::Stat(path);
      return info.ok() ? Ok({{"is_dir", info->is_dir}}) : ErrorJson(info.error());
    }
    if (op == "readdir") {
      auto names = base::ReadDirNames(path);
      return names.ok() ? Ok({{"names", *names}}) : ErrorJson(names.error());
    }
    if (op == "glob") return Ok({{"paths", base::Glob(path)}});
    if (op == "getenv") {
      const std::optional<std::string> env = base::GetEnv(path);
      // An unset variable gives value "" with found false, which tells it apart from one set to
      // empty.
      return Ok({{"value", env.value_or("")}, {"found", env.has_value()}});
    }
    if (op == "mkdir") return Done(base::MakeDir(path));
    if (op == "mkdirs") return Done(base::MakeDirs(path));
    if (op == "remove") return Done(base::Remove(path));
    if (op == "removeall") return Done(base::RemoveAll(path));
    return Done(base::Rename(path, cmd.at(2)));
  }

  std::shared_ptr<base::ProcessLauncher> launcher_ = base::SystemProcessLauncher();
  std::shared_ptr<base::Registry> registry_ = base::LocalMachineRegistry();
  std::map<std::string, std::unique_ptr<base::RegistryKey>> keys_;
};

}  // namespace

int main() {
  // Binary mode keeps the C runtime from turning "\n" into "\r\n", so each reply ends in a single
  // newline byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  Driver driver;
  std::string line;
  while (std::getline(std::cin, line)) {
    // Blank lines get no reply. Every other line gets exactly one, flushed at once so a test
    // reading the pipe never waits on buffering.
    if (line.empty()) continue;
    json out;
    try {
      out = driver.Run(json::parse(line));
    } catch (const std::exception& e) {
      out = {{"ok", false}, {"text", std::string("bad command: ") + e.what()}};
    }
    std::cout << out.dump() << "\n" << std::flush;
  }
  return 0;
}
