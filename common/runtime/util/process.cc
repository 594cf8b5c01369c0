/*
 * Keeps the process name and directory, split from one path by BaseName and DirName, in a lazily
 * filled global guarded by one mutex. SetProcessArgs overwrites them from argv[0], or from the
 * executable path when argv[0] is missing or empty; otherwise the first ProcessName or ProcessDir
 * call fills them from the executable path.
 */
#include "common/runtime/util/process.h"

#include <mutex>
#include <optional>

#include "common/runtime/util/path.h"

namespace util {
namespace {

struct ProcessFacts {
  std::string name;
  std::string dir;
};

std::mutex& FactsLock() {
  static std::mutex mu;
  return mu;
}

std::optional<ProcessFacts>& Facts() {
  static std::optional<ProcessFacts> facts;
  return facts;
}

ProcessFacts FromArg0(const std::string& arg0) { return {BaseName(arg0), DirName(arg0)}; }

ProcessFacts Current() {
  std::lock_guard lock(FactsLock());
  // An empty path from the operating system yields name "" and directory ".".
  if (!Facts()) Facts() = FromArg0(ExecutablePathFromOs());
  return *Facts();
}

}  // namespace

void SetProcessArgs(int argc, const char* const* argv) {
  const std::string arg0 = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
  std::lock_guard lock(FactsLock());
  Facts() = FromArg0(arg0.empty() ? ExecutablePathFromOs() : arg0);
}

std::string ProcessName() { return Current().name; }
std::string ProcessDir() { return Current().dir; }

}  // namespace util
