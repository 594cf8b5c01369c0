/*
 * Turns the capture's class faults into the simulator's fault list. The faults are sorted by their
 * position in the record. For each class member, the code tracks how many calls earlier entries
 * took, so that each new entry's skip counts only the calls left. A fault on the very next call of
 * a member, with the same body, adds one to the previous entry's times.
 */
#include "src/capture/class_faults.h"

#include <algorithm>
#include <map>

namespace capture {
namespace {

// What the entries so far did with the calls of one member of one class.
struct MemberState {
  size_t taken = 0;  // calls taken by the entries so far
  size_t last_entry = 0;
  size_t last_n = 0;
};

// Compares only what replaces the answer, leaving out the fields that say which calls the entry
// takes.
bool SameBody(const json::Value& entry, const json::Value& body) {
  json::Value bare = entry;
  for (const char* meta : {"object", "member", "kind", "skip", "times"}) bare.erase(meta);
  return bare == body;
}

}  // namespace

json::Value FaultEntries(std::vector<ClassFault> faults) {
  std::stable_sort(faults.begin(), faults.end(),
                   [](const ClassFault& a, const ClassFault& b) { return a.position < b.position; });
  std::map<std::string, MemberState> members;
  json::Value out = json::Value::array();
  for (const ClassFault& f : faults) {
    auto [it, first] = members.try_emplace(f.cls + "." + f.member + "." + CallKindName(f.kind));
    MemberState& m = it->second;
    // Example: faults on calls 2 and 3 of one member, with the same body, give one entry with skip
    // 2 and times 2. A later fault on call 7 gives skip 5, because two of the seven earlier calls
    // were already taken.
    if (!first && m.last_n + 1 == f.n && SameBody(out[m.last_entry], f.body)) {
      out[m.last_entry]["times"] = out[m.last_entry]["times"].get<int64_t>() + 1;
    } else {
      json::Value entry = {{"object", f.cls}, {"member", f.member}, {"kind", CallKindName(f.kind)}};
      if (f.n > m.taken) entry["skip"] = f.n - m.taken;
      entry["times"] = 1;
      entry.update(f.body);
      m.last_entry = out.size();
      out.push_back(std::move(entry));
    }
    ++m.taken;
    m.last_n = f.n;
  }
  return out;
}

}  // namespace capture
