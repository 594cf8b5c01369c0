#pragma once
// Shaping what DISM printed into the texts the agent receives, and the
// system's explanation of "Exit code: N" texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/system_message.h"
#include "common/runtime/logger/logger.h"

namespace dism {

// Each "Exit code: N" of `text` followed by ", Message: " and the system's
// text for N (trimmed). Only the exact match is changed, once; a code the
// system has no text for stays as it is.
std::string UpdateMessage(std::string_view text, const base::MessageLookup& lookup);

struct DismOutputs {
  std::string stdout_text;
  std::string stderr_text;
};

// A run that ended with exit code 3010 (`exit_code`, present when the
// program ran to its end) succeeded but needs a reboot: its run error text is
// the standard output. Otherwise the standard error lists the run error, the
// paragraphs of DISM's output and its explained standard error, joined with
// "."; a clean run gives two empty texts.
DismOutputs FormatDismOutputs(const std::string& out, const std::string& err, const base::Error& run_error,
                              std::optional<uint32_t> exit_code, const base::MessageLookup& lookup);

// Beside the outcome, a line for each code it carries that the plugin knows
// (logger::LogCodeLines): for a failure at ERROR with DISM_INSTALL_ERROR, for
// a success that needs a restart (3010) at INFO.
void LogDismCodes(logger::Log& log, const std::string& txid, const DismOutputs& outputs);

// The part of `path` from the last full stop after the last "\" or "/";
// empty when there is none.
std::string FileExtension(std::string_view path);

}  // namespace dism
