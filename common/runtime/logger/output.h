#pragma once
// Output selection: the writer that text records of a configuration go to.

#include <memory>

#include "common/runtime/logger/config.h"
#include "common/runtime/logger/writer.h"

namespace logger {

// Closes `previous` (when given) and makes the writer for `config`'s
// destination: standard output or error, a rotating file, or a sink that
// drops everything (MEMORY, DISCARD). A destination outside the known orders
// counts as FILE. For FILE the file name and the rotation defaults (20 MB,
// 5 backups, 30 days) are written back into `config`.
std::shared_ptr<Writer> SelectOutput(Config& config, const std::shared_ptr<Writer>& previous);

}  // namespace logger
