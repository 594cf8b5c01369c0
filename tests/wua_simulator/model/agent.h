#pragma once
// A simulated Windows Update Agent built from a scenario: the objects behind
// "Microsoft.Update.ServiceManager", "Microsoft.Update.Session" and
// "Microsoft.Update.UpdateColl" and everything reachable from them. Both the
// in-process COM server and the Linux fake of the automation wrapper serve
// these objects, so the two behave alike.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wua_simulator/model/object.h"
#include "tests/wua_simulator/model/scenario.h"

namespace wua_sim {

inline constexpr char kServiceManagerProgId[] = "Microsoft.Update.ServiceManager";
inline constexpr char kSessionProgId[] = "Microsoft.Update.Session";
inline constexpr char kUpdateCollProgId[] = "Microsoft.Update.UpdateColl";

// A collection object whose elements the agent's logic can read.
class Collection : public Object {
 public:
  Collection(std::shared_ptr<Context> context, std::string class_name, std::vector<Value> items,
             bool read_only);
  const std::vector<Value>& items() const { return *items_; }

 private:
  std::shared_ptr<std::vector<Value>> items_;
};

class Agent {
 public:
  Agent(Scenario scenario, std::shared_ptr<Context> context);
  ~Agent();

  // A new object for a ProgID (the ".1" forms included, case ignored);
  // null for any other ProgID.
  std::shared_ptr<Object> CreateObject(std::string_view prog_id);
  Context& context();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace wua_sim
