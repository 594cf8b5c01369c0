/*
 * Fills in a logger's file name once: an explicit FileName wins, or one is built from the process
 * and logger names and cached in the config.
 */
#include "common/runtime/logger/config.h"

#include "common/runtime/util/path.h"
#include "common/runtime/util/process.h"

namespace logger {

std::string DeriveFileName(Config& config) {
  if (!config.FileName.empty()) return config.FileName;
  const std::string process = util::ProcessName();
  const std::string name = config.Name.empty() ? process : config.Name;
  std::string base = process;
  if (name != process) {
    base += '-';
    for (char c : name) {
      // Spaces are dropped, so "My Log" gives "plugin.exe-MyLog.log".
      if (c != ' ') base += c;
    }
  }
  base += ".log";
  config.FileName = util::JoinPath(util::ProcessDir(), base);
  return config.FileName;
}

}  // namespace logger
