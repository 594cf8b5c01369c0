#pragma once
// What an installation of one downloaded package is made with.

#include <memory>
#include <string>

#include "common/base/duration.h"
#include "common/base/file_system_seam.h"
#include "common/base/process_launcher.h"
#include "common/base/system_message.h"
#include "common/runtime/logger/logger.h"

namespace dism {

struct InstallOptions {
  std::shared_ptr<logger::Log> logger;
  // The request the installation serves, on every log line.
  std::string transaction_id;
  // The downloaded package file.
  std::string package_path;
  // How long DISM may run.
  base::Duration time_limit{};
  // The program started first, found in the system folder: kDismExecutor for
  // a .cab, kExpandExecutor for a .msu.
  std::string executor;
  std::shared_ptr<base::ProcessLauncher> launcher;
  std::shared_ptr<base::FileSystem> files;
  // The system's texts of the exit codes in DISM's output.
  base::MessageLookup message_lookup;
  // The folder the work folders are made below; "" for the working directory
  // (tests give a folder of their own).
  std::string work_dir;
};

}  // namespace dism
