/*
 * Implements the scripted COM-style object: members are added by name, and their 1-based position
 * becomes the dispid. Invoke looks up the member, lets the object's own faults and then the shared
 * faults in the Context replace the call, and otherwise runs the get, put or method handler. Every
 * call is then written to the context's journal.
 */
#include "tests/wua_simulator/model/object.h"

#include <algorithm>

namespace wua_sim {

Object::Object(std::shared_ptr<Context> context, std::string class_name)
    : context_(std::move(context)), class_name_(std::move(class_name)), id_(context_->NextId()) {}

// Finding a member ignores case. Re-adding one resets all its handlers and its field, keeps its
// position so its dispid stays the same, and takes the new spelling of the name.
Object::Member& Object::Slot(const std::string& name) {
  for (Member& m : members_) {
    if (EqualsIgnoringCase(m.name, name)) {
      m = Member{name, {}, {}, {}, {}};
      return m;
    }
  }
  members_.push_back(Member{name, {}, {}, {}, {}});
  return members_.back();
}

void Object::AddProperty(const std::string& name, Handler get, Handler put) {
  Member& m = Slot(name);
  m.get = std::move(get);
  m.put = std::move(put);
}

void Object::AddValue(const std::string& name, Value value) {
  // Get only; with no put handler, a put on this property fails with kDispEMemberNotFound.
  AddProperty(name, [value](const Args& args) {
    if (auto bad = ExpectArgs(args, 0)) return *bad;
    return Outcome::Ok(value);
  });
}

void Object::AddField(const std::string& name, Value initial, std::vector<Value::Kind> accepted) {
  // Shared by the get and put handlers and by Field(), so a put is seen by later gets and by the
  // agent's own reads.
  auto field = std::make_shared<Value>(std::move(initial));
  AddProperty(
      name,
      [field](const Args& args) {
        if (auto bad = ExpectArgs(args, 0)) return *bad;
        return Outcome::Ok(*field);
      },
      [field, accepted](const Args& args) {
        if (auto bad = ExpectArgs(args, 1)) return *bad;
        // An empty accepted list lets a value of any kind be stored.
        if (!accepted.empty() &&
            std::find(accepted.begin(), accepted.end(), args[0].kind) == accepted.end()) {
          // The wrong kind is refused and argument 0 is named as the bad one.
          Outcome o = Outcome::Fail(kDispETypeMismatch);
          o.bad_argument = 0;
          return o;
        }
        *field = args[0];
        return Outcome::Ok();
      });
  // Slot cleared the field when AddProperty ran, so the field is attached here, afterwards.
  for (Member& m : members_) {
    if (EqualsIgnoringCase(m.name, name)) m.field = field;
  }
}

void Object::AddMethod(const std::string& name, Handler method) { Slot(name).method = std::move(method); }

std::optional<int32_t> Object::FindMember(std::string_view name) const {
  for (size_t i = 0; i < members_.size(); ++i) {
    // Dispid is the index plus one, so 0 never names a member.
    if (EqualsIgnoringCase(members_[i].name, std::string(name))) return static_cast<int32_t>(i + 1);
  }
  return std::nullopt;
}

std::string Object::MemberName(int32_t dispid) const {
  if (dispid < 1 || static_cast<size_t>(dispid) > members_.size()) return "";
  return members_[dispid - 1].name;
}

Value Object::Field(const std::string& name) const {
  for (const Member& m : members_) {
    if (EqualsIgnoringCase(m.name, name) && m.field) return *m.field;
  }
  return {};
}

std::optional<Outcome> Object::ApplyFaults(const std::string& member, InvokeKind kind) {
  // The outer optional says a fault was hit and the search stops there. The inner one may be empty
  // when the hit fault only blocks, in which case the member still runs.
  auto apply = [&](std::vector<Fault>& faults, bool shared) -> std::optional<std::optional<Outcome>> {
    for (Fault& f : faults) {
      if (!f.Matches(class_name_, member, kind)) continue;
      // Shared faults are reported to the context for every matching call, even ones that Take
      // lets pass.
      if (shared) context_->FaultCounted();
      if (!f.Take()) continue;
      f.Block();
      return f.Replacement();
    }
    return std::nullopt;
  };
  // The object's own faults are checked before the shared ones, so on a hit the shared counters do
  // not move.
  if (auto hit = apply(faults_, false)) return *hit;
  if (auto hit = apply(context_->faults(), true)) return *hit;
  return std::nullopt;
}

Outcome Object::Dispatch(const Member& m, InvokeKind kind, const Args& args) {
  const Handler* handler = nullptr;
  switch (kind) {
    case InvokeKind::kMethod: handler = &m.method; break;
    case InvokeKind::kGet: handler = &m.get; break;
    case InvokeKind::kPut: handler = &m.put; break;
  }
  // Also covers calling a property as a method, or putting a value-only property.
  if (!*handler) return Outcome::Fail(kDispEMemberNotFound);
  return (*handler)(args);
}

Outcome Object::Invoke(int32_t dispid, InvokeKind kind, const Args& args) {
  if (dispid < 1 || static_cast<size_t>(dispid) > members_.size()) {
    return Outcome::Fail(kDispEMemberNotFound);
  }
  // Copied: a handler may add members to this object.
  const Member member = members_[dispid - 1];
  Outcome outcome;
  // A replacing fault means the member's handler never runs for this call.
  if (auto replaced = ApplyFaults(member.name, kind)) {
    outcome = std::move(*replaced);
  } else {
    outcome = Dispatch(member, kind, args);
  }
  nlohmann::json event = {{"ev", "call"},          {"id", id_},
                          {"class", class_name_},  {"kind", InvokeKindName(kind)},
                          {"member", member.name}, {"args", nlohmann::json::array()},
                          {"hresult", outcome.hresult}};
  for (const Value& a : args) event["args"].push_back(a.ToJson());
  // A result is recorded only for successful calls; failures carry their hresult and, with
  // exception information, its scode.
  if (outcome.ok()) event["result"] = outcome.value.ToJson();
  if (outcome.excepinfo) event["scode"] = outcome.excepinfo->scode;
  context_->journal().Write(std::move(event));
  return outcome;
}

// Returns the failure outcome to hand back when the count differs, or nothing when it matches, so
// handlers can write "if (auto bad = ExpectArgs(...)) return *bad".
std::optional<Outcome> ExpectArgs(const Args& args, size_t count) {
  if (args.size() != count) return Outcome::Fail(kDispEBadParamCount);
  return std::nullopt;
}

}  // namespace wua_sim
