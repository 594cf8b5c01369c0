#pragma once
// The subset of the update agent's search language the simulator knows:
// clauses "Name=value" joined by "and", value a number or a 'quoted text'.
// Names: IsInstalled, IsHidden, BrowseOnly, UpdateID, RevisionNumber, Type.

#include <optional>
#include <string>
#include <vector>

namespace wua_sim {

struct Clause {
  std::string name;
  std::string value;  // without quotes
};

// Nothing when the text uses anything outside the subset (or, parentheses,
// other operators, unknown names); the agent then fails with WU_E_INVALID_CRITERIA.
std::optional<std::vector<Clause>> ParseCriteria(const std::string& text);

}  // namespace wua_sim
