/*
 * Turns DISM's outputs into the outcome texts and logs the codes they carry. UpdateMessage scans
 * for "Exit code: " followed by digits and splices in the lookup's trimmed text. FormatDismOutputs
 * splits DISM's output into paragraphs beside a run error, appends the explained standard error,
 * and joins the pieces with ".".
 */
#include "src/microsoft/dism/dism_output.h"

#include <vector>

#include "common/base/format.h"
#include "common/base/strings.h"
#include "common/runtime/logger/code_lines.h"

namespace dism {
namespace {

constexpr std::string_view kExitCodePrefix = "Exit code: ";
constexpr std::string_view kParagraphSeparator = "\r\n\r\n";

// A decimal number in the range of a system error code.
std::optional<uint32_t> ParseCode(std::string_view digits) {
  // Stops as soon as the value passes UINT32_MAX. Since the value never exceeds that before a
  // step, value * 10 + 9 cannot overflow 64 bits, and leading zeros are harmless.
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string UpdateMessage(std::string_view text, const base::MessageLookup& lookup) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(kExitCodePrefix, pos);
    if (hit == std::string_view::npos) break;
    size_t end = hit + kExitCodePrefix.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::string_view digits = text.substr(hit + kExitCodePrefix.size(), end - hit - kExitCodePrefix.size());
    // The unchanged text up to the end of the digits is copied first and is cut off again by the
    // resize only when the lookup has a text. The search restarts after the digits, so inserted
    // messages are never rescanned.
    out.append(text.substr(pos, end - pos));
    pos = end;
    if (digits.empty()) continue;
    const std::optional<uint32_t> code = ParseCode(digits);
    if (!code) continue;
    const std::optional<std::string> message = lookup ? lookup(*code) : std::nullopt;
    if (!message) continue;
    out.resize(out.size() - (end - hit));
    // For example, "Exit code: 5\r\n" with the text "Access is denied." for 5 becomes "Exit code:
    // 5, Message: Access is denied.\r\n".
    out += base::Sprintf("Exit code: %d, Message: %s", *code, base::Trim(*message));
  }
  out.append(text.substr(pos));
  return out;
}

DismOutputs FormatDismOutputs(const std::string& out, const std::string& err, const base::Error& run_error,
                              std::optional<uint32_t> exit_code, const base::MessageLookup& lookup) {
  if (run_error && exit_code == 3010u) return {run_error.Text(), ""};
  std::vector<std::string> pieces;
  if (run_error) {
    pieces.push_back(run_error.Text());
    size_t start = 0;
    while (true) {
      const size_t cut = out.find(kParagraphSeparator, start);
      if (cut == std::string::npos) break;
      pieces.push_back(out.substr(start, cut - start));
      start = cut + kParagraphSeparator.size();
    }
    // The last piece is pushed even when empty, so an empty output adds a trailing ".".
    pieces.push_back(out.substr(start));
  }
  if (!err.empty()) pieces.push_back(std::string(base::Trim(UpdateMessage(err, lookup))));
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += '.';
    joined += pieces[i];
  }
  return {"", joined};
}

void LogDismCodes(logger::Log& log, const std::string& txid, const DismOutputs& outputs) {
  logger::LogCodeLines(log, logger::kError, txid, "DISM_INSTALL_ERROR", outputs.stderr_text);
  logger::LogCodeLines(log, logger::kInfo, txid, "", outputs.stdout_text);
}

std::string FileExtension(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder name, so "dir.x/file" gives "".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return std::string(path.substr(dot));
}

}  // namespace dism
