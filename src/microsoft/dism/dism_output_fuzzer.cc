// DISM's outputs of any shape: each whole "Exit code: N" is explained once,
// in place, never a part of a longer number and never inside an explanation
// already made; the standard-error text is the run error, the output's
// paragraphs and the explained standard error joined with ".". A broken
// property aborts, which the fuzzer reports.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/strings.h"
#include "src/microsoft/dism/dism_output.h"

namespace {

constexpr std::string_view kPrefix = "Exit code: ";

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A system message table of sorts: no text for every fourth code, white
// space around the rest, and some texts that quote an exit code themselves
// (which must stay as they are).
std::optional<std::string> Lookup(uint32_t code) {
  if (code % 4 == 0) return std::nullopt;
  if (code % 7 == 0) return std::string(" \r\n");
  std::string text = " \t<" + std::to_string(code) + ">";
  if (code % 3 == 0) text += " Exit code: 12";
  return text + "\r\n";
}

// The expected explanation, built from the matches found in the text before
// any change: every "Exit code: " with the whole run of digits after it.
std::string ReferenceUpdate(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, kPrefix.size()) != kPrefix) {
      out += text[i++];
      continue;
    }
    size_t end = i + kPrefix.size();
    while (end < text.size() && IsDigit(text[end])) ++end;
    const std::string_view digits = text.substr(i + kPrefix.size(), end - i - kPrefix.size());
    std::optional<std::string> message;
    uint64_t code = 0;
    // More than ten digits (leading zeros aside) cannot be a 32-bit code.
    const size_t significant = digits.size() - std::min(digits.find_first_not_of('0'), digits.size());
    if (!digits.empty() && significant <= 10) {
      for (char c : digits) code = code * 10 + static_cast<uint64_t>(c - '0');
      if (code <= UINT32_MAX) message = Lookup(static_cast<uint32_t>(code));
    }
    if (message) {
      out += std::string(kPrefix) + std::to_string(code) + ", Message: " + std::string(base::Trim(*message));
    } else {
      out += text.substr(i, end - i);
    }
    i = end;
  }
  return out;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

void CheckUpdate(const std::string& text) {
  Check(dism::UpdateMessage(text, nullptr) == text);
  Check(dism::UpdateMessage(text, [](uint32_t) { return std::nullopt; }) == text);
  Check(dism::UpdateMessage(text, Lookup) == ReferenceUpdate(text));
}

void CheckOutputs(const std::string& out, const std::string& err, const base::Error& run_error,
                  std::optional<uint32_t> exit_code) {
  const dism::DismOutputs got = dism::FormatDismOutputs(out, err, run_error, exit_code, Lookup);
  if (run_error && exit_code == 3010u) {
    Check(got.stdout_text == run_error.Text() && got.stderr_text.empty());
    return;
  }
  Check(got.stdout_text.empty());
  std::string want;
  if (run_error) want = run_error.Text() + "." + ReplaceAll(out, "\r\n\r\n", ".");
  if (!err.empty()) want += (run_error ? "." : "") + std::string(base::Trim(dism::UpdateMessage(err, Lookup)));
  Check(got.stderr_text == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const std::string run_text = in.ConsumeRandomLengthString(64);
  const std::string out = in.ConsumeRandomLengthString();
  const std::string err = in.ConsumeRemainingBytesAsString();
  CheckUpdate(err);
  const base::Error run_error = flags & 1 ? base::NewError(run_text) : base::Error();
  std::optional<uint32_t> exit_code;
  if (flags & 2) exit_code = flags & 4 ? 3010u : static_cast<uint32_t>(flags >> 3);
  CheckOutputs(out, err, run_error, exit_code);
  return 0;
}
