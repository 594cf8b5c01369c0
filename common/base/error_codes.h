#pragma once
// The HRESULTs and exit codes an update run meets (the update agent's, the
// servicing stack's that DISM returns, and the common Win32 ones), each with
// its symbolic name, one line of meaning and what the agent can do about it.
// The only place that knows them: the log lines that explain a code and the
// code table of docs/troubleshooting.md both come from kKnownCodes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// What a code asks of the agent.
enum class CodeClass {
  kRetryLater,      // transient: network, server busy, another install, shutting down
  kRebootFirst,     // the endpoint must restart before the same request can succeed
  kSomeoneMustAct,  // access, disk, corrupt store, servicing stack, policy
  kPermanent,       // permanent for this update: not applicable, no such update
};

struct KnownCode {
  uint32_t code;  // an HRESULT, or a Win32 code below 0x10000
  const char* name;
  const char* meaning;
  CodeClass code_class;
};

// Every row, in the order of the troubleshooting page.
std::span<const KnownCode> KnownCodes();

// "retry later", "needs a reboot first", "needs someone to act",
// "permanent for this update".
std::string_view CodeClassText(CodeClass code_class);

// The row of `code`; an HRESULT made from a Win32 code (0x8007xxxx) without
// a row of its own finds the Win32 code's row.
const KnownCode* FindKnownCode(uint32_t code);

// The codes written in `text`, in order and each once: "HResult: " with an
// upper-case hexadecimal number (and the scode after ", " that may follow it)
// or with a decimal one (ten digits, or signed), "0x" and hexadecimal
// digits, "exit status N", "Exit code: N" and DISM's "Error: N".
std::vector<uint32_t> CodesIn(std::string_view text);

// One line for each known code of `text`:
// "code 0x80240022 WU_E_ALL_UPDATES_FAILED: <meaning>; class: <class>", the
// decimal number after the hexadecimal one for a Win32 code.
std::vector<std::string> ExplainCodes(std::string_view text);

}  // namespace base
