#pragma once
// The pending-reboot registry state the capture read, as the lines of a
// registry file that regedit applies (the form the Wine tests prepare the
// registry in): a key that was missing is deleted; a key whose value names
// were read is made again with those names (their data, which nothing reads,
// as dword 1); a key that was only opened is made again empty; a multi-string
// value that was tested is written present (with as many strings as it held,
// each "x": only their count is logged), written with another type, or
// deleted.

#include <string>
#include <vector>

#include "src/capture/call_log.h"

namespace capture {

inline constexpr char kRegistryFileHeader[] = "Windows Registry Editor Version 5.00";

struct RegistryState {
  std::vector<std::string> lines;  // empty when nothing was read
  std::vector<std::string> notes;  // what cannot be put back this way
  size_t keys = 0;
};

RegistryState BuildRegistryState(const std::vector<RegistryRead>& reads);

}  // namespace capture
