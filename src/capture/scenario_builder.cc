/*
 * Builds the simulator scenario from a CallLog in passes. Classify gives each logged object its
 * class, from its ProgID for objects made directly and through kChildren for objects a call
 * returned, and records which objects each call gave. Walk then visits the calls in order and
 * dispatches each one by class and member. The handlers fill the update and history records and
 * pass an Owner to the returned objects, so that later calls land on the right record. They also
 * turn failures, running calls and answers the simulator would give differently into faults or
 * notes. Counts are deferred and compared only once every item is known, and Build assembles the
 * scenario JSON together with the registry lines and the list of what was not read.
 */
#include "src/capture/scenario_builder.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <utility>

#include "common/base/format.h"
#include "src/capture/class_faults.h"
#include "src/capture/registry_state.h"
#include "src/microsoft/session/session.h"

namespace capture {
namespace {

// The class of the object a member's result holds, by the class it was read from.
struct ChildRule {
  const char* parent;
  const char* member;
  const char* child;
};
// Looked up by exact parent class and member. A pair that is not listed leaves the child's class
// empty, so the child's calls end up in HandleParts.
constexpr ChildRule kChildren[] = {
    {"UpdateServiceManager", "AddService2", "UpdateServiceRegistration"},
    {"UpdateSession", "CreateUpdateSearcher", "UpdateSearcher"},
    {"UpdateSearcher", "Search", "SearchResult"},
    {"UpdateSearcher", "QueryHistory", "UpdateHistoryEntryCollection"},
    {"SearchResult", "Updates", "UpdateCollection"},
    {"UpdateCollection", "Item", "Update"},
    {"UpdateHistoryEntryCollection", "Item", "UpdateHistoryEntry"},
    {"Update", "KBArticleIDs", "StringCollection"},
    {"Update", "SecurityBulletinIDs", "StringCollection"},
    {"Update", "Identity", "UpdateIdentity"},
    {"Update", "Categories", "CategoryCollection"},
    {"Update", "InstallationBehavior", "InstallationBehavior"},
    {"CategoryCollection", "Item", "Category"},
    {"UpdateHistoryEntry", "UpdateIdentity", "UpdateIdentity"},
};

struct ProgIdRule {
  const char* prog_id;
  const char* cls;
};
// Matched without regard to case, after a trailing .1 is removed.
constexpr ProgIdRule kProgIds[] = {
    {"Microsoft.Update.ServiceManager", "UpdateServiceManager"},
    {"Microsoft.Update.Session", "UpdateSession"},
    {"Microsoft.Update.UpdateColl", "UpdateCollection"},
};

bool SameText(std::string_view a, std::string_view b) {
  // Lengths must match first; then the bytes are compared after std::tolower, so only letter case
  // differences are ignored.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string ClassOfProgId(std::string prog_id) {
  // Microsoft.Update.Session.1 becomes Microsoft.Update.Session. A text of two characters or fewer
  // is left as it is, and an unknown ProgID gives an empty class.
  if (prog_id.size() > 2 && prog_id.compare(prog_id.size() - 2, 2, ".1") == 0) prog_id.resize(prog_id.size() - 2);
  for (const ProgIdRule& r : kProgIds) {
    if (SameText(r.prog_id, prog_id)) return r.cls;
  }
  return "";
}

std::string ChildClass(const std::string& parent, const std::string& member) {
  for (const ChildRule& r : kChildren) {
    if (parent == r.parent && member == r.member) return r.child;
  }
  return "";
}

// The classes whose objects are each one update or one history entry: their
// faults and odd values go with that object in the scenario.
bool PerObject(const std::string& cls) { return cls == "Update" || cls == "UpdateHistoryEntry"; }

// Eight upper-case hex digits after 0x, so 31 gives 0x0000001F.
std::string Hex(uint32_t v) { return base::Sprintf("0x%08X", v); }

// What an object stands for in the scenario.
struct Owner {
  // Copied onto every object a call returns, so that object's calls find the record they belong
  // to. spec indexes history_ for kHistory and updates_ for the other kinds that own a record.
  enum class Kind { kNone, kUpdate, kHistory, kStrings, kCategories, kCategory, kSearch, kUpdates, kEntries };
  Kind kind = Kind::kNone;
  size_t spec = 0;         // the update or history entry
  const char* list = "";   // kStrings: "kb" or "bulletins"
  size_t category = 0;     // kCategory
  int filter = -1;         // kSearch, kUpdates: 1 installed, 0 missing
  int64_t start = 0;       // kEntries: the history query's range
  int64_t count = 0;
};

struct NodeInfo {
  std::string cls;
  Owner owner;
  // Collections: the count read (-1 before), the items read, whether one failed.
  int64_t count = -1;
  size_t items = 0;
  bool item_failed = false;
};

// An answer the simulator derives from the whole scenario (a count): it is
// compared once every update and entry is known.
struct Deferred {
  // The first five fields locate the call exactly as a class fault would. natural is only invoked
  // in Faults, after the walk has finished.
  size_t position;
  std::string cls;
  std::string member;
  CallKind kind;
  size_t n;
  Observed got;
  std::function<Observed()> natural;
};

// One finished or running call, with what the walk knows of it.
struct Step {
  size_t position;
  const Call& call;
  NodeInfo& node;
  size_t n;  // how many calls of this class's member came before
};

class Builder {
 public:
  // nodes_ is indexed by object, and children_ by the call's position in the log. Both are sized
  // once here.
  explicit Builder(const CallLog& log) : log_(log), nodes_(log.nodes().size()), children_(log.calls().size()) {}

  BuiltScenario Build(const CaptureFacts& facts);

 private:
  void Classify();
  void Walk();
  void Handle(const Step& s);
  void HandleSearcher(const Step& s);
  void HandleCollection(const Step& s);
  void HandleUpdate(const Step& s);
  void HandleParts(const Step& s);
  void HandleHistoryEntry(const Step& s);

  json::Value& Spec(const Owner& owner) {
    // Only kHistory selects history_; every other kind indexes updates_, so callers check HasSpec
    // first.
    return owner.kind == Owner::Kind::kHistory ? history_[owner.spec] : updates_[owner.spec];
  }
  bool HasSpec(const Owner& owner) const {
    // kNone, kSearch, kUpdates and kEntries own no record, so their odd values become class
    // faults.
    return owner.kind == Owner::Kind::kUpdate || owner.kind == Owner::Kind::kHistory ||
           owner.kind == Owner::Kind::kStrings || owner.kind == Owner::Kind::kCategories ||
           owner.kind == Owner::Kind::kCategory;
  }
  // The result is an object: its objects stand for `owner`; otherwise the
  // replay gives the same other value.
  void Object(const Step& s, const Owner& owner);
  void Fault(const Step& s, json::Value body);
  void Mismatch(const Step& s, const Observed& value);
  // Sets `key` of the owner's record when the result has the usual type `vt`.
  void Field(const Step& s, const char* key, uint16_t vt);
  void Defer(const Step& s, std::function<Observed()> natural);
  json::Value ValueOf(const Observed& value, const std::string& where);
  json::Value FailureBody(const Failure& f, const std::string& where);
  json::Value Faults();
  std::vector<std::string> NotRead() const;
  size_t UpdatesOf(int filter) const;

  const CallLog& log_;
  std::vector<NodeInfo> nodes_;
  std::vector<std::vector<uint32_t>> children_;  // per call: the objects its result gave
  // Keyed by class.member.kind. Each value is the n of the next such call, so a get and a put of
  // the same member are numbered separately.
  std::map<std::string, size_t> counters_;
  std::vector<json::Value> updates_;
  // Parallel to updates_: whether each update came from the installed search.
  std::vector<bool> installed_;
  std::vector<json::Value> history_;
  std::vector<ClassFault> faults_;
  std::vector<Deferred> deferred_;
  std::vector<std::string> notes_;
  bool registered_ = false;
  bool history_begun_ = false;
  // Indexed by the search filter: 0 for missing, 1 for installed.
  bool search_begun_[2] = {false, false};
  // The last still-running call the walk met. NotRead names it as the answer that never came.
  const Call* running_ = nullptr;
};

void Builder::Classify() {
  const auto& nodes = log_.nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Objects made directly take their class from the ProgID. Objects that a call returned take it
    // from the parent's class, which must already be set, so a parent must come earlier in the
    // node list than its children.
    if (nodes[i].from_call == kNoIndex) {
      nodes_[i].cls = ClassOfProgId(nodes[i].prog_id);
      continue;
    }
    const Call& from = log_.calls()[nodes[i].from_call];
    children_[nodes[i].from_call].push_back(static_cast<uint32_t>(i));
    // An object returned by a call made on no object keeps an empty class.
    if (from.object != kNoIndex) nodes_[i].cls = ChildClass(nodes_[from.object].cls, from.member);
  }
}

void Builder::Walk() {
  const auto& calls = log_.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    // Calls on no object are skipped and are counted nowhere.
    if (c.object == kNoIndex) continue;
    NodeInfo& node = nodes_[c.object];
    const std::string key = node.cls + "." + c.member + "." + CallKindName(c.kind);
    // n counts every earlier call with the same key, failed and running ones included, so a
    // fault's position matches the replay's order of calls.
    Step s{i, c, node, counters_[key]++};
    if (c.state == Call::State::kRunning) {
      running_ = &c;
      // A call that never returned is replayed as one that blocks forever.
      Fault(s, {{"block_forever", true}});
      continue;
    }
    if (c.state == Call::State::kFailed) {
      // A failed Item stops NotRead from listing that collection's remaining items.
      if (c.member == "Item") node.item_failed = true;
      Fault(s, FailureBody(c.failure, node.cls + "." + c.member));
      continue;
    }
    // The simulator takes every put the plugin makes, and answers VT_EMPTY.
    if (c.kind != CallKind::kPut) Handle(s);
    else if (c.result.vt != kVtEmpty) Mismatch(s, c.result);
  }
}

void Builder::Handle(const Step& s) {
  const std::string& cls = s.node.cls;
  const std::string& member = s.call.member;
  if (cls == "UpdateServiceManager" && member == "AddService2") {
    // registered_ is set even when the result is not an object; Object then records that as a
    // mismatch.
    registered_ = true;
    Object(s, {});
  } else if (cls == "UpdateSession" && member == "CreateUpdateSearcher") {
    Object(s, {});
  } else if (cls == "UpdateSearcher") {
    HandleSearcher(s);
  } else if (cls == "SearchResult" && member == "Updates") {
    Owner owner{Owner::Kind::kUpdates};
    // The updates collection inherits the search's filter, so its items are marked installed or
    // missing.
    owner.filter = s.node.owner.filter;
    Object(s, owner);
  } else if (cls == "UpdateCollection" || cls == "UpdateHistoryEntryCollection") {
    HandleCollection(s);
  } else if (cls == "Update") {
    HandleUpdate(s);
  } else if (cls == "UpdateHistoryEntry") {
    HandleHistoryEntry(s);
  } else {
    HandleParts(s);
  }
}

void Builder::HandleSearcher(const Step& s) {
  const std::string& member = s.call.member;
  if (member == "Search") {
    Owner owner{Owner::Kind::kSearch};
    const std::string criterion = s.call.args.empty() ? "" : s.call.args[0].text;
    // Only these two exact criteria are recognised. Any other text leaves filter at -1, which adds
    // a note, and the updates it finds count as missing, because only filter 1 means installed.
    if (criterion == "IsInstalled=1") owner.filter = 1;
    if (criterion == "IsInstalled=0") owner.filter = 0;
    if (owner.filter < 0) notes_.push_back("a search for \"" + criterion + "\" is no search of the assessment");
    else search_begun_[owner.filter] = true;
    // An object result also marks the service as registered, just as AddService2 does.
    if (s.call.result.IsObject()) registered_ = true;
    Object(s, owner);
  } else if (member == "GetTotalHistoryCount") {
    history_begun_ = true;
    // The count is compared with the number of history entries read by the end of the walk.
    Defer(s, [this] { return Observed::Int32(static_cast<int32_t>(history_.size())); });
  } else if (member == "QueryHistory") {
    history_begun_ = true;
    Owner owner{Owner::Kind::kEntries};
    // Without exactly two arguments the range stays start 0 and count 0, so the deferred Count of
    // those entries expects 0.
    if (s.call.args.size() == 2) {
      owner.start = s.call.args[0].integer;
      owner.count = s.call.args[1].integer;
    }
    Object(s, owner);
  } else {
    Mismatch(s, s.call.result);
  }
}

size_t Builder::UpdatesOf(int filter) const {
  // Counts the updates whose installed flag equals filter == 1, so any filter other than 1 counts
  // the ones that are not installed.
  return static_cast<size_t>(std::count(installed_.begin(), installed_.end(), filter == 1));
}

void Builder::HandleCollection(const Step& s) {
  const bool history = s.node.cls == "UpdateHistoryEntryCollection";
  const Owner& owner = s.node.owner;
  if (s.call.member == "Count") {
    s.node.count = s.call.result.integer;
    if (history) {
      Defer(s, [this, owner] {
        // The expected count is the part of the range from start to start+count that lies within
        // the entries read. With 5 entries, start 3 and count 10 give min(13, 5) - 3 = 2; a start
        // beyond the end gives 0.
        const int64_t end = std::min<int64_t>(owner.start + owner.count, static_cast<int64_t>(history_.size()));
        return Observed::Int32(static_cast<int32_t>(std::max<int64_t>(end - owner.start, 0)));
      });
    } else {
      Defer(s, [this, owner] { return Observed::Int32(static_cast<int32_t>(UpdatesOf(owner.filter))); });
    }
    return;
  }
  // A member other than Count or Item on a collection is recorded as a mismatch.
  if (s.call.member != "Item") return Mismatch(s, s.call.result);
  ++s.node.items;
  if (history) {
    // Every Item read adds a fresh record whatever index it asked for, so records follow the order
    // of reads.
    history_.push_back(json::Value::object());
    Owner entry{Owner::Kind::kHistory};
    entry.spec = history_.size() - 1;
    return Object(s, entry);
  }
  // id stays empty until Identity.UpdateID fills it in.
  updates_.push_back({{"id", ""}, {"installed", owner.filter == 1}});
  installed_.push_back(owner.filter == 1);
  Owner update{Owner::Kind::kUpdate};
  update.spec = updates_.size() - 1;
  Object(s, update);
}

void Builder::HandleUpdate(const Step& s) {
  const std::string& member = s.call.member;
  const Owner& me = s.node.owner;
  // A returned part inherits this update's owner with a new kind. When a string list or category
  // collection comes back as an object, its list on the record is set to empty, so only the items
  // read afterwards fill it.
  auto part = [&](Owner::Kind kind, const char* list = "") {
    Owner owner = me;
    owner.kind = kind;
    owner.list = list;
    if (kind == Owner::Kind::kStrings || kind == Owner::Kind::kCategories) {
      if (s.call.result.IsObject() && me.kind == Owner::Kind::kUpdate) {
        updates_[me.spec][kind == Owner::Kind::kStrings ? list : "categories"] = json::Value::array();
      }
    }
    Object(s, owner);
  };
  if (member == "Title") return Field(s, "title", kVtBstr);
  if (member == "MsrcSeverity") return Field(s, "severity", kVtBstr);
  if (member == "LastDeploymentChangeTime") return Field(s, "last_deployment_change", kVtDate);
  if (member == "BrowseOnly") return Field(s, "browse_only", kVtBool);
  if (member == "KBArticleIDs") return part(Owner::Kind::kStrings, "kb");
  if (member == "SecurityBulletinIDs") return part(Owner::Kind::kStrings, "bulletins");
  if (member == "Categories") return part(Owner::Kind::kCategories);
  // Identity and InstallationBehavior keep kind kUpdate, so their UpdateID and RebootBehavior
  // reads write straight into this update's record.
  if (member == "Identity" || member == "InstallationBehavior") return part(Owner::Kind::kUpdate);
  Mismatch(s, s.call.result);
}

void Builder::HandleHistoryEntry(const Step& s) {
  const std::string& member = s.call.member;
  if (member == "Title") return Field(s, "title", kVtBstr);
  if (member == "ClientApplicationID") return Field(s, "client_application_id", kVtBstr);
  if (member == "Date") return Field(s, "date", kVtDate);
  if (member == "ResultCode") return Field(s, "result_code", kVtI4);
  // The identity shares the entry's owner, which sends its UpdateID to update_id.
  if (member == "UpdateIdentity") return Object(s, s.node.owner);
  Mismatch(s, s.call.result);
}

// The objects below an update or an entry: string lists, identities,
// categories, the installation behaviour.
void Builder::HandleParts(const Step& s) {
  const std::string& cls = s.node.cls;
  const std::string& member = s.call.member;
  const Owner& owner = s.node.owner;
  const Observed& got = s.call.result;
  if ((cls == "StringCollection" || cls == "CategoryCollection") && HasSpec(owner)) {
    const bool strings = cls == "StringCollection";
    const char* key = strings ? owner.list : "categories";
    if (member == "Count") {
      s.node.count = got.integer;
      // The expected count is the list's size once the walk ends, or 0 when the list was never
      // created.
      return Defer(s, [this, owner, key] {
        const json::Value& spec = updates_[owner.spec];
        return Observed::Int32(spec.contains(key) ? static_cast<int32_t>(spec[key].size()) : 0);
      });
    }
    if (member != "Item") return Mismatch(s, got);
    ++s.node.items;
    json::Value& list = updates_[owner.spec][key];
    if (strings) {
      // An item that is not a string still takes a slot, as an empty string, so later items keep
      // their positions. It is also recorded as a mismatch.
      list.push_back(got.vt == kVtBstr ? got.text : "");
      if (got.vt != kVtBstr) Mismatch(s, got);
      return;
    }
    // A category starts with empty fields at its own index, and its CategoryID, Name and Type
    // reads fill that entry.
    list.push_back({{"id", ""}, {"name", ""}, {"type", ""}});
    Owner category = owner;
    category.kind = Owner::Kind::kCategory;
    category.category = list.size() - 1;
    return Object(s, category);
  }
  if (cls == "UpdateIdentity" && member == "UpdateID") {
    // The same UpdateID read fills update_id for a history entry and id for an update.
    return Field(s, owner.kind == Owner::Kind::kHistory ? "update_id" : "id", kVtBstr);
  }
  if (cls == "Category" && (member == "CategoryID" || member == "Name" || member == "Type")) {
    return Field(s, member == "CategoryID" ? "id" : member == "Name" ? "name" : "type", kVtBstr);
  }
  if (cls == "InstallationBehavior" && member == "RebootBehavior") return Field(s, "reboot_behavior", kVtI4);
  if (got.IsObject()) {
    // An object from a member outside these rules gets only a note, and no owner is passed on to
    // its children.
    notes_.push_back(cls + "." + member + " gave an object the simulator does not have");
    return;
  }
  Mismatch(s, got);
}

void Builder::Object(const Step& s, const Owner& owner) {
  if (!s.call.result.IsObject()) return Mismatch(s, s.call.result);
  // On an object result, every object this call gave gets the owner; a call that gave none changes
  // nothing.
  for (uint32_t child : children_[s.position]) nodes_[child].owner = owner;
}

void Builder::Field(const Step& s, const char* key, uint16_t vt) {
  const Observed& got = s.call.result;
  const Owner& owner = s.node.owner;
  if (got.vt != vt || !HasSpec(owner)) return Mismatch(s, got);
  // For a category, the record is the entry at owner.category in the update's categories list.
  // Dates are stored as their real value, bools as true or false, and other types as integers.
  json::Value& spec = owner.kind == Owner::Kind::kCategory ? Spec(owner)["categories"][owner.category] : Spec(owner);
  switch (vt) {
    case kVtBstr: spec[key] = got.text; break;
    case kVtDate: spec[key] = got.real; break;
    case kVtBool: spec[key] = got.integer != 0; break;
    default: spec[key] = got.integer; break;
  }
}

void Builder::Mismatch(const Step& s, const Observed& value) {
  const std::string where = s.node.cls + "." + s.call.member;
  // An update or history entry keeps an odd value under properties, by member name, so a later odd
  // read of the same member replaces it. Other classes get a value fault instead.
  if (PerObject(s.node.cls) && HasSpec(s.node.owner)) {
    Spec(s.node.owner)["properties"][s.call.member] = ValueOf(value, where);
    return;
  }
  Fault(s, {{"value", ValueOf(value, where)}});
}

void Builder::Fault(const Step& s, json::Value body) {
  // Faults of an update or entry go into that record, carrying member and kind along with the
  // body. All other faults become class faults, located by position and n.
  if (PerObject(s.node.cls) && HasSpec(s.node.owner)) {
    json::Value fault = {{"member", s.call.member}, {"kind", CallKindName(s.call.kind)}};
    fault.update(body);
    Spec(s.node.owner)["faults"].push_back(std::move(fault));
    return;
  }
  faults_.push_back({s.position, s.node.cls, s.call.member, s.call.kind, s.n, std::move(body)});
}

void Builder::Defer(const Step& s, std::function<Observed()> natural) {
  deferred_.push_back({s.position, s.node.cls, s.call.member, s.call.kind, s.n, s.call.result, std::move(natural)});
}

json::Value Builder::ValueOf(const Observed& value, const std::string& where) {
  if (auto v = ScenarioValue(value)) return *v;
  notes_.push_back(where + " gave a value of type " + TypeName(value.vt) +
                   ", which the simulator cannot give; it answers VT_EMPTY instead");
  // A value the scenario cannot express is replayed as EMPTY, and a note names where it came from.
  return {{"type", "EMPTY"}};
}

json::Value Builder::FailureBody(const Failure& f, const std::string& where) {
  json::Value body;
  if (!f.com) notes_.push_back(where + " failed without an HRESULT (" + f.text + "); the simulator fails it with E_FAIL");
  // A failure without a COM code gets the fixed HRESULT named in the note above.
  body["hresult"] = Hex(f.com ? f.hresult : 0x80004005);
  if (f.com && !f.has_excepinfo) {
    notes_.push_back(where + " was refused before the call (" + Hex(f.hresult) +
                     "); the simulator fails the call itself, with empty exception information");
  }
  // Exception information goes in only when some field is set. Empty texts with zero wcode and
  // scode mean there was none.
  if (!f.description.empty() || !f.source.empty() || f.wcode != 0 || f.scode != 0) {
    body["excepinfo"] = {{"description", f.description}, {"source", f.source}, {"wcode", f.wcode},
                         {"scode", Hex(f.scode)}};
  }
  body["text"] = f.text;
  return body;
}

json::Value Builder::Faults() {
  for (const Deferred& d : deferred_) {
    // A deferred count becomes a value fault only when the endpoint's answer differs from what the
    // simulator would derive, for example a Count of 3 when only 2 items were read.
    if (!(d.got == d.natural())) {
      faults_.push_back({d.position, d.cls, d.member, d.kind, d.n, {{"value", ValueOf(d.got, d.cls + "." + d.member)}}});
    }
  }
  return FaultEntries(std::move(faults_));
}

std::vector<std::string> Builder::NotRead() const {
  std::vector<std::string> out;
  if (running_ != nullptr) {
    out.push_back(base::Sprintf("the answer to %s.%s (%s), which had not come at the time limit",
                                nodes_[running_->object].cls, running_->member, CallKindName(running_->kind)));
  }
  for (const NodeInfo& n : nodes_) {
    // Skips objects whose count was never read, collections whose Item failed, and collections
    // read in full. A collection of 10 with 4 items read yields "missing updates 5 to 10 of 10".
    if (n.count < 0 || n.item_failed || static_cast<int64_t>(n.items) >= n.count) continue;
    // String and category collections give nothing here.
    const char* what = n.cls == "UpdateHistoryEntryCollection" ? "history entries"
                       : n.cls != "UpdateCollection"            ? nullptr
                       : n.owner.filter == 1                    ? "installed updates"
                                                                : "missing updates";
    if (what != nullptr) out.push_back(base::Sprintf("%s %d to %d of %d", what, n.items + 1, n.count, n.count));
  }
  const bool registry_begun = !log_.registry().empty();
  // A stage is listed only when neither it nor a stage counted as later has begun. The history is
  // kept off the list by any search or registry read, and each search only by itself or by a
  // registry read.
  if (!history_begun_ && !search_begun_[0] && !search_begun_[1] && !registry_begun) out.push_back("the update history");
  if (!search_begun_[1] && !registry_begun) out.push_back("the installed updates");
  if (!search_begun_[0] && !registry_begun) out.push_back("the missing updates");
  if (!registry_begun) out.push_back("the pending-reboot registry keys");
  return out;
}

BuiltScenario Builder::Build(const CaptureFacts& facts) {
  // Classify must run before Walk, which reads classes and children. Faults must come after Walk,
  // because the deferred counts compare against the final records.
  Classify();
  Walk();
  json::Value faults = Faults();
  const RegistryState registry = BuildRegistryState(log_.registry());
  // Notes keep this order: those from the walk, then the log's own, then the registry's.
  for (const std::string& note : log_.notes()) notes_.push_back(note);
  for (const std::string& note : registry.notes) notes_.push_back(note);

  BuiltScenario built;
  built.installed = UpdatesOf(1);
  built.missing = UpdatesOf(0);
  built.history = history_.size();
  // not_read is filled only for a capture that was cut short.
  if (!facts.complete) built.not_read = NotRead();

  const std::string when = facts.captured_at.FormatRfc3339Nano();
  std::string name = "capture of " + facts.host + " at " + when;
  if (!facts.complete) name += ", cut short by the time limit of " + facts.time_limit;
  json::Value& s = built.scenario;
  s["name"] = name;
  s["capture"] = {{"program", facts.program},
                  {"host", facts.host},
                  {"captured_at", when},
                  {"time_limit", facts.time_limit},
                  {"complete", facts.complete},
                  {"calls", log_.calls().size()},
                  {"not_read", built.not_read},
                  {"notes", notes_}};
  s["registered_services"] = json::Value::array();
  // The Microsoft Update service is the only service ever listed, and it appears only when
  // registration was seen.
  if (registered_) s["registered_services"].push_back(session::kMicrosoftUpdateServiceID);
  s["updates"] = json::Value::array();
  // The records are moved out; the counts in built were taken from installed_ and history_ before
  // this point.
  for (json::Value& u : updates_) s["updates"].push_back(std::move(u));
  s["history"] = json::Value::array();
  for (json::Value& h : history_) s["history"].push_back(std::move(h));
  s["faults"] = std::move(faults);
  s["registry"] = registry.lines;
  return built;
}

}  // namespace

// A fresh Builder for each call, so no state carries over from one build to the next.
BuiltScenario BuildScenario(const CallLog& log, const CaptureFacts& facts) { return Builder(log).Build(facts); }

}  // namespace capture
