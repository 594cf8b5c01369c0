#pragma once
// A simulated automation object: named properties and methods, looked up
// without regard to case like automation names, each call passing through
// the fault table and the journal of its Context.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wua_simulator/model/fault.h"
#include "tests/wua_simulator/model/journal.h"
#include "tests/wua_simulator/model/outcome.h"

namespace wua_sim {

using Handler = std::function<Outcome(const Args&)>;

// Shared by all objects of one simulated agent.
class Context {
 public:
  explicit Context(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

  Journal& journal() { return *journal_; }
  uint64_t NextId() { return ++last_id_; }
  // Faults for members of every object of a class.
  std::vector<Fault>& faults() { return faults_; }
  // Changes whenever one of those faults counts a call, so that their counts
  // can be kept where they outlive this context (the COM server keeps them
  // across loads of its DLL).
  uint64_t fault_counts_changed() const { return fault_counts_changed_; }
  void FaultCounted() { ++fault_counts_changed_; }

 private:
  std::shared_ptr<Journal> journal_;
  uint64_t last_id_ = 0;
  std::vector<Fault> faults_;
  uint64_t fault_counts_changed_ = 0;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object(std::shared_ptr<Context> context, std::string class_name);
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& class_name() const { return class_name_; }
  uint64_t id() const { return id_; }
  Context& context() { return *context_; }

  // A property; `put` empty for read-only ones. Adding a name again replaces
  // the member and keeps its dispatch id.
  void AddProperty(const std::string& name, Handler get, Handler put = {});
  // A read-only property with a fixed value.
  void AddValue(const std::string& name, Value value);
  // A read-write property holding its value, with the kinds a put accepts
  // (empty: any kind).
  void AddField(const std::string& name, Value initial, std::vector<Value::Kind> accepted = {});
  void AddMethod(const std::string& name, Handler method);
  // Faults of this object alone.
  void AddFault(Fault fault) { faults_.push_back(std::move(fault)); }

  // Dispatch ids start at 1; nothing for an unknown name.
  std::optional<int32_t> FindMember(std::string_view name) const;
  std::string MemberName(int32_t dispid) const;
  // The current value of a field (AddField), for the agent's own logic.
  Value Field(const std::string& name) const;

  // One call, faults and journal included. Without a member for the kind:
  // DISP_E_MEMBERNOTFOUND.
  Outcome Invoke(int32_t dispid, InvokeKind kind, const Args& args);

 private:
  struct Member {
    std::string name;
    Handler get, put, method;
    std::shared_ptr<Value> field;
  };
  Outcome Dispatch(const Member& member, InvokeKind kind, const Args& args);
  std::optional<Outcome> ApplyFaults(const std::string& member, InvokeKind kind);
  Member& Slot(const std::string& name);

  std::shared_ptr<Context> context_;
  std::string class_name_;
  uint64_t id_;
  std::vector<Member> members_;
  std::vector<Fault> faults_;
};

// The argument-count check every member does.
std::optional<Outcome> ExpectArgs(const Args& args, size_t count);

}  // namespace wua_sim
