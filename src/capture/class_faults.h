#pragma once
// The top-level faults of a capture's scenario: each replaces the answer to
// one call on an object of a class, named by the call's position among the
// calls of that class's member. The simulator tries its faults in list order
// and a call taken by one is not counted by the later ones, so each entry's
// `skip` counts only the calls the entries before it left; neighbouring
// calls answered alike share one entry (`times`).

#include <cstddef>
#include <string>
#include <vector>

#include "common/json/record.h"
#include "src/capture/call_log.h"

namespace capture {

struct ClassFault {
  size_t position;  // of the call in the whole record, for the order of the list
  std::string cls;
  std::string member;
  CallKind kind;
  size_t n;         // the calls of this member of this class before it
  json::Value body;  // what replaces the answer: hresult, excepinfo, value, block_forever
};

// The scenario's "faults" list, in call order.
json::Value FaultEntries(std::vector<ClassFault> faults);

}  // namespace capture
