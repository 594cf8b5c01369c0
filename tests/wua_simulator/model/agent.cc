/*
 * Models a Windows Update agent as automation objects for the simulator. CreateObject hands out a
 * service manager, a session or a writable update collection, all built by one shared Agent::State
 * that holds the scenario's updates as UpdateState records, the history and the registered service
 * IDs. Handlers capture a shared_ptr to that State, so it lives on while any object built from it
 * is held. A session creates searchers, downloaders and installers; Search wraps matching records
 * in UpdateObjects, and Download and Install map a worker's Updates field back to those records,
 * change their flags and, for install, prepend history entries.
 */
#include "tests/wua_simulator/model/agent.h"

#include <chrono>

#include "tests/wua_simulator/model/criteria.h"

namespace wua_sim {
namespace {

// Download and Install count a result as success only when its hresult is 0 and its result code
// equals this; Search always reports it.
constexpr int32_t kOrcSucceeded = 2;

// A type mismatch on argument `index`, as automation reports one.
Outcome Mismatch(unsigned index) {
  Outcome o = Outcome::Fail(kDispETypeMismatch);
  o.bad_argument = index;
  return o;
}

double NowAsAutomationDate() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // 25569 is the day count from the automation date epoch to the Unix epoch, and each second adds
  // 1/86400 of a day: 43200 seconds past the Unix epoch gives 25569.5. The time is UTC and whole
  // seconds.
  return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

}  // namespace

// Every handler captures its own shared_ptr to the one items vector, so an item pushed by Add is
// seen by later Count and Item calls.
Collection::Collection(std::shared_ptr<Context> context, std::string class_name,
                       std::vector<Value> items, bool read_only)
    : Object(std::move(context), std::move(class_name)),
      items_(std::make_shared<std::vector<Value>>(std::move(items))) {
  auto items_ref = items_;
  AddProperty("Count", [items_ref](const Args& args) {
    if (auto bad = ExpectArgs(args, 0)) return *bad;
    return Outcome::Ok(Value::I4(static_cast<int32_t>(items_ref->size())));
  });
  AddProperty("Item", [items_ref](const Args& args) {
    if (auto bad = ExpectArgs(args, 1)) return *bad;
    // Item is zero-based: with 3 items, 0 to 2 return an item, while 3 or -1 raise the
    // invalid-argument exception; a non-integer argument is a type mismatch on argument 0.
    const auto index = args[0].AsInteger();
    if (!index) return Mismatch(0);
    if (*index < 0 || *index >= static_cast<int64_t>(items_ref->size())) {
      return Outcome::Exception(kEInvalidArg, "index out of range");
    }
    return Outcome::Ok((*items_ref)[static_cast<size_t>(*index)]);
  });
  AddValue("ReadOnly", Value::Bool(read_only));
  AddMethod("Add", [items_ref, read_only](const Args& args) {
    if (auto bad = ExpectArgs(args, 1)) return *bad;
    // The read-only check comes before the type check, so a read-only collection refuses even a
    // wrong argument with access denied.
    if (read_only) return Outcome::Exception(kEAccessDenied, "the collection is read-only");
    // Only a dispatch value holding a non-null object is accepted.
    if (args[0].kind != Value::Kind::kDispatch || !args[0].object) return Mismatch(0);
    items_ref->push_back(args[0]);
    // Returns the index the new item got: the first Add to an empty collection returns 0.
    return Outcome::Ok(Value::I4(static_cast<int32_t>(items_ref->size() - 1)));
  });
}

// Mutable state of one update, shared by every UpdateObject made for it. The flags start from the
// spec in Agent's constructor and change through AcceptEula, Download and Install.
struct UpdateState {
  UpdateSpec spec;
  bool installed = false;
  bool downloaded = false;
  bool eula_accepted = true;
  std::weak_ptr<Object> object;  // the update's object while someone holds it
};

// An update's object knows its state, so that download and install can find it.
class UpdateObject : public Object {
 public:
  UpdateObject(std::shared_ptr<Context> context, std::shared_ptr<UpdateState> update)
      : Object(std::move(context), "Update"), state(std::move(update)) {}
  // UpdatesOf reads this to map the items of a worker's Updates collection back to their records.
  std::shared_ptr<UpdateState> state;
};

// shared_from_this needs the State to be owned by a shared_ptr, which Agent's constructor provides
// with make_shared.
struct Agent::State : std::enable_shared_from_this<Agent::State> {
  Scenario scenario;
  std::shared_ptr<Context> context;
  std::vector<std::shared_ptr<UpdateState>> updates;
  std::vector<HistorySpec> history;
  std::vector<std::string> registered_services;

  void AddClassProperties(Object& object) const {
    auto it = scenario.properties.find(object.class_name());
    if (it == scenario.properties.end()) return;
    // Scenario properties are keyed by class name; every object of that class gets each listed
    // value.
    for (const auto& [name, value] : it->second) object.AddValue(name, value);
  }

  template <class T, class... A>
  std::shared_ptr<T> Make(A&&... args) {
    // Every object receives the shared context as its first constructor argument.
    return std::make_shared<T>(context, std::forward<A>(args)...);
  }

  std::shared_ptr<Object> MakeObject(const std::string& class_name) {
    return Make<Object>(class_name);
  }

  // Extra class members come last so that they can replace built-in ones.
  std::shared_ptr<Object> Finish(std::shared_ptr<Object> object) {
    AddClassProperties(*object);
    return object;
  }

  std::shared_ptr<Object> Strings(const std::vector<std::string>& texts) {
    std::vector<Value> items;
    for (const std::string& t : texts) items.push_back(Value::Bstr(t));
    // A fresh read-only collection is built on each call, so two reads of KBArticleIDs give two
    // distinct objects.
    return Finish(Make<Collection>("StringCollection", std::move(items), true));
  }

  std::shared_ptr<Object> Identity(const std::string& id, int32_t revision) {
    auto o = MakeObject("UpdateIdentity");
    o->AddValue("UpdateID", Value::Bstr(id));
    o->AddValue("RevisionNumber", Value::I4(revision));
    return Finish(o);
  }

  std::shared_ptr<Object> Categories(const std::vector<CategorySpec>& categories) {
    std::vector<Value> items;
    for (const CategorySpec& c : categories) {
      auto o = MakeObject("Category");
      o->AddValue("CategoryID", Value::Bstr(c.id));
      o->AddValue("Name", Value::Bstr(c.name));
      o->AddValue("Type", Value::Bstr(c.type));
      o->AddValue("Description", Value::Bstr(""));
      items.push_back(Value::Dispatch(Finish(o)));
    }
    return Finish(Make<Collection>("CategoryCollection", std::move(items), true));
  }

  std::shared_ptr<Object> Behavior(int32_t reboot_behavior) {
    auto o = MakeObject("InstallationBehavior");
    o->AddValue("RebootBehavior", Value::I4(reboot_behavior));
    o->AddValue("CanRequestUserInput", Value::Bool(false));
    o->AddValue("Impact", Value::I4(0));
    o->AddValue("RequiresNetworkConnectivity", Value::Bool(false));
    return Finish(o);
  }

  // One object per update while it is held, so that identity is kept.
  std::shared_ptr<Object> Update(const std::shared_ptr<UpdateState>& u) {
    // Once every holder has released the object, the next call builds a new one from the record's
    // current flags.
    if (auto existing = u->object.lock()) return existing;
    auto o = Make<UpdateObject>(u);
    const UpdateSpec& s = u->spec;
    auto self = shared_from_this();
    o->AddValue("Title", Value::Bstr(s.title));
    o->AddValue("Description", Value::Bstr(s.description));
    o->AddValue("MsrcSeverity", Value::Bstr(s.msrc_severity));
    o->AddValue("LastDeploymentChangeTime", Value::Date(s.last_deployment_change));
    o->AddValue("BrowseOnly", Value::Bool(s.browse_only));
    o->AddValue("RebootRequired", Value::Bool(s.reboot_required));
    o->AddValue("IsHidden", Value::Bool(s.is_hidden));
    // Type is 2 only for the spec type "Driver" and 1 for any other.
    o->AddValue("Type", Value::I4(s.type == "Driver" ? 2 : 1));
    // The spec is captured by copy; the collection, identity and behavior objects are rebuilt on
    // every property read.
    o->AddProperty("KBArticleIDs", [self, s](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Strings(s.kb_article_ids)));
    });
    o->AddProperty("SecurityBulletinIDs", [self, s](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Strings(s.security_bulletin_ids)));
    });
    o->AddProperty("Identity", [self, s](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Identity(s.id, s.revision)));
    });
    o->AddProperty("Categories", [self, s](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Categories(s.categories)));
    });
    o->AddProperty("InstallationBehavior", [self, s](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Behavior(s.reboot_behavior)));
    });
    // lock() finds the record because the object's own state member keeps it alive, and reads see
    // changes that Download, Install and AcceptEula made.
    std::weak_ptr<UpdateState> weak = u;
    o->AddProperty("EulaAccepted", [weak](const Args&) {
      return Outcome::Ok(Value::Bool(weak.lock()->eula_accepted));
    });
    o->AddProperty("IsInstalled", [weak](const Args&) {
      return Outcome::Ok(Value::Bool(weak.lock()->installed));
    });
    o->AddProperty("IsDownloaded", [weak](const Args&) {
      return Outcome::Ok(Value::Bool(weak.lock()->downloaded));
    });
    o->AddMethod("AcceptEula", [weak](const Args& args) {
      if (auto bad = ExpectArgs(args, 0)) return *bad;
      weak.lock()->eula_accepted = true;
      return Outcome::Ok();
    });
    // Class-wide properties are added first, then this update's own properties and faults, in that
    // order.
    AddClassProperties(*o);
    for (const auto& [name, value] : s.properties) o->AddValue(name, value);
    for (const Fault& f : s.faults) o->AddFault(f);
    // Held only weakly, so the record does not keep its object alive.
    u->object = o;
    return o;
  }

  // History entries are not cached: each QueryHistory call builds new objects.
  std::shared_ptr<Object> HistoryEntry(const HistorySpec& h) {
    auto o = MakeObject("UpdateHistoryEntry");
    auto self = shared_from_this();
    o->AddValue("Title", Value::Bstr(h.title));
    o->AddValue("Description", Value::Bstr(h.description));
    o->AddValue("ClientApplicationID", Value::Bstr(h.client_application_id));
    o->AddValue("Date", Value::Date(h.date));
    o->AddValue("ResultCode", Value::I4(h.result_code));
    o->AddValue("Operation", Value::I4(h.operation));
    o->AddValue("HResult", Value::I4(static_cast<int32_t>(h.hresult)));
    o->AddValue("ServiceID", Value::Bstr(h.service_id));
    o->AddProperty("UpdateIdentity", [self, h](const Args&) {
      return Outcome::Ok(Value::Dispatch(self->Identity(h.update_id, h.revision)));
    });
    AddClassProperties(*o);
    for (const auto& [name, value] : h.properties) o->AddValue(name, value);
    for (const Fault& f : h.faults) o->AddFault(f);
    return o;
  }

  // Every clause must hold. Flag clauses compare the value "1" with the flag, so any other value,
  // "0" or "true" alike, matches a false flag. UpdateID and Type compare ignoring case,
  // RevisionNumber as decimal text ("05" does not match 5), and any other name excludes nothing.
  bool Matches(const UpdateState& u, const std::vector<Clause>& clauses) const {
    for (const Clause& c : clauses) {
      const std::string& n = c.name;
      if (EqualsIgnoringCase(n, "IsInstalled") && (c.value == "1") != u.installed) return false;
      if (EqualsIgnoringCase(n, "IsHidden") && (c.value == "1") != u.spec.is_hidden) return false;
      if (EqualsIgnoringCase(n, "BrowseOnly") && (c.value == "1") != u.spec.browse_only) return false;
      if (EqualsIgnoringCase(n, "UpdateID") && !EqualsIgnoringCase(c.value, u.spec.id)) return false;
      if (EqualsIgnoringCase(n, "RevisionNumber") && c.value != std::to_string(u.spec.revision)) {
        return false;
      }
      if (EqualsIgnoringCase(n, "Type") && !EqualsIgnoringCase(c.value, u.spec.type)) return false;
    }
    return true;
  }

  bool Registered(const std::string& service_id) const {
    for (const std::string& s : registered_services) {
      if (EqualsIgnoringCase(s, service_id)) return true;
    }
    return false;
  }

  Outcome Search(Object& searcher, const Args& args) {
    if (auto bad = ExpectArgs(args, 1)) return *bad;
    const auto criterion = args[0].AsText();
    if (!criterion) return Mismatch(0);
    const auto clauses = ParseCriteria(*criterion);
    // Criteria are parsed before the service check, so bad text raises invalid criteria even for
    // an unregistered service.
    if (!clauses) return Outcome::Exception(kWuEInvalidCriteria, "invalid search criteria");
    const std::string service = searcher.Field("ServiceID").text;
    // With ServerSelection 3 the searcher's ServiceID must be among the registered services,
    // whether they came from the scenario or from AddService2; other selections ignore ServiceID.
    if (searcher.Field("ServerSelection").number == 3 && !Registered(service)) {
      return Outcome::Exception(kWuEDsUnknownService, "service not registered: " + service);
    }
    std::vector<Value> found;
    for (const auto& u : updates) {
      // Results keep scenario order, and each update goes through Update so that an object still
      // held is returned again.
      if (Matches(*u, *clauses)) found.push_back(Value::Dispatch(Update(u)));
    }
    auto result = MakeObject("SearchResult");
    result->AddValue("ResultCode", Value::I4(kOrcSucceeded));
    result->AddValue("Updates",
                     Value::Dispatch(Finish(Make<Collection>("UpdateCollection", std::move(found), true))));
    return Outcome::Ok(Value::Dispatch(Finish(result)));
  }

  Outcome QueryHistory(const Args& args) {
    if (auto bad = ExpectArgs(args, 2)) return *bad;
    const auto start = args[0].AsInteger();
    if (!start) return Mismatch(0);
    const auto count = args[1].AsInteger();
    if (!count) return Mismatch(1);
    if (*start < 0 || *count < 0) return Outcome::Exception(kEInvalidArg, "negative history range");
    std::vector<Value> entries;
    // The range is clipped to the history: with 5 entries, start 3 and count 10 give entries 3 and
    // 4, and a start past the end gives an empty collection, not an error.
    for (int64_t i = *start; i < *start + *count && i < static_cast<int64_t>(history.size()); ++i) {
      entries.push_back(Value::Dispatch(HistoryEntry(history[static_cast<size_t>(i)])));
    }
    return Outcome::Ok(
        Value::Dispatch(Finish(Make<Collection>("UpdateHistoryEntryCollection", std::move(entries), true))));
  }

  std::shared_ptr<Object> Searcher() {
    auto o = MakeObject("UpdateSearcher");
    o->AddField("ServiceID", Value::Bstr("00000000-0000-0000-0000-000000000000"), {Value::Kind::kBstr});
    o->AddField("ServerSelection", Value::I4(0), {Value::Kind::kI2, Value::Kind::kI4});
    o->AddField("ClientApplicationID", Value::Bstr(""), {Value::Kind::kBstr});
    o->AddField("Online", Value::Bool(true), {Value::Kind::kBool});
    o->AddField("IncludePotentiallySupersededUpdates", Value::Bool(false), {Value::Kind::kBool});
    auto self = shared_from_this();
    Object* raw = o.get();  // handlers live inside the object, so no reference to itself is kept
    o->AddMethod("Search", [self, raw](const Args& args) { return self->Search(*raw, args); });
    o->AddMethod("GetTotalHistoryCount", [self](const Args& args) {
      if (auto bad = ExpectArgs(args, 0)) return *bad;
      // The count includes entries added by Install.
      return Outcome::Ok(Value::I4(static_cast<int32_t>(self->history.size())));
    });
    o->AddMethod("QueryHistory", [self](const Args& args) { return self->QueryHistory(args); });
    return Finish(o);
  }

  // The updates of a downloader's or installer's "Updates" collection.
  static std::vector<std::shared_ptr<UpdateState>> UpdatesOf(const Object& worker) {
    std::vector<std::shared_ptr<UpdateState>> out;
    const Value coll = worker.Field("Updates");
    auto* collection = dynamic_cast<const Collection*>(coll.object.get());
    if (collection == nullptr) return out;
    for (const Value& item : collection->items()) {
      if (auto* update = dynamic_cast<const UpdateObject*>(item.object.get())) out.push_back(update->state);
    }
    return out;
  }

  // The first update in list order that has its own result decides for the whole list; only when
  // none has one does the scenario-wide result apply. With A (no own result) and B (own failure),
  // both get B's failure.
  ResultSpec ResultFor(const std::vector<std::shared_ptr<UpdateState>>& list, bool install) const {
    for (const auto& u : list) {
      const auto& own = install ? u->spec.install : u->spec.download;
      if (own) return *own;
    }
    return install ? scenario.install : scenario.download;
  }

  std::shared_ptr<Object> ResultObject(const std::string& class_name, const ResultSpec& r, bool install) {
    auto o = MakeObject(class_name);
    o->AddValue("HResult", Value::I4(static_cast<int32_t>(r.hresult)));
    o->AddValue("ResultCode", Value::I4(r.result_code));
    // Only installation results carry RebootRequired.
    if (install) o->AddValue("RebootRequired", Value::Bool(r.reboot_required));
    return Finish(o);
  }

  Outcome Download(Object& downloader, const Args& args) {
    if (auto bad = ExpectArgs(args, 0)) return *bad;
    const auto list = UpdatesOf(downloader);
    if (list.empty()) return Outcome::Exception(kWuENoUpdate, "no updates to download");
    const ResultSpec r = ResultFor(list, false);
    // Any other hresult or result code leaves every downloaded flag as it was.
    if (r.hresult == 0 && r.result_code == kOrcSucceeded) {
      for (const auto& u : list) u->downloaded = true;
    }
    return Outcome::Ok(Value::Dispatch(ResultObject("DownloadResult", r, false)));
  }

  Outcome Install(Object& installer, const Args& args) {
    if (auto bad = ExpectArgs(args, 0)) return *bad;
    const auto list = UpdatesOf(installer);
    if (list.empty()) return Outcome::Exception(kWuENoUpdate, "no updates to install");
    // Every update is checked before anything changes, so one unaccepted license fails the call
    // with nothing installed and no history written.
    for (const auto& u : list) {
      if (!u->eula_accepted) {
        return Outcome::Exception(0x80240023, "license terms not accepted: " + u->spec.title);
      }
    }
    const ResultSpec r = ResultFor(list, true);
    const std::string client = installer.Field("ClientApplicationID").text;
    for (const auto& u : list) {
      // A history entry is written for each update whether or not the install succeeded, each
      // carrying the shared result code and hresult.
      const bool ok = r.hresult == 0 && r.result_code == kOrcSucceeded;
      if (ok) u->installed = true;
      HistorySpec h;
      h.update_id = u->spec.id;
      h.revision = u->spec.revision;
      h.title = u->spec.title;
      h.date = NowAsAutomationDate();
      h.result_code = r.result_code;
      h.hresult = r.hresult;
      h.client_application_id = client;
      // Because each entry goes to the front in list order, the last update of the list ends up as
      // the first entry.
      history.insert(history.begin(), h);  // the newest entry comes first
    }
    return Outcome::Ok(Value::Dispatch(ResultObject("InstallationResult", r, true)));
  }

  std::shared_ptr<Object> Worker(const std::string& class_name, bool install) {
    auto o = MakeObject(class_name);
    // Updates starts as a null dispatch; until a collection is put here, Download and Install
    // raise the no-update exception.
    o->AddField("Updates", Value::Dispatch(nullptr), {Value::Kind::kDispatch});
    o->AddField("ClientApplicationID", Value::Bstr(""), {Value::Kind::kBstr});
    auto self = shared_from_this();
    Object* raw = o.get();
    if (install) {
      o->AddMethod("Install", [self, raw](const Args& args) { return self->Install(*raw, args); });
    } else {
      o->AddMethod("Download", [self, raw](const Args& args) { return self->Download(*raw, args); });
    }
    return Finish(o);
  }

  std::shared_ptr<Object> Session() {
    auto o = MakeObject("UpdateSession");
    // The locale lives in an int shared by the getter and the setter, so each session keeps its
    // own value, starting at 0x409.
    auto locale = std::make_shared<int32_t>(0x409);
    o->AddProperty(
        "UserLocale", [locale](const Args&) { return Outcome::Ok(Value::I4(*locale)); },
        [locale](const Args& args) {
          if (auto bad = ExpectArgs(args, 1)) return *bad;
          // Automation coerces "&H409" (hexadecimal) and "1033" to a number.
          if (auto n = args[0].AsInteger()) {
            *locale = static_cast<int32_t>(*n);
          } else if (auto t = args[0].AsText()) {
            // stol stops at the first character that is not a digit, so "12x" sets 12, while text
            // such as "abc", a bare "&H" or an out-of-range number throws and becomes a type
            // mismatch.
            const bool hex = t->rfind("&H", 0) == 0 || t->rfind("&h", 0) == 0;
            try {
              *locale = static_cast<int32_t>(std::stol(hex ? t->substr(2) : *t, nullptr, hex ? 16 : 10));
            } catch (...) {
              return Mismatch(0);
            }
          } else {
            return Mismatch(0);
          }
          return Outcome::Ok();
        });
    o->AddField("ClientApplicationID", Value::Bstr(""), {Value::Kind::kBstr});
    o->AddValue("ReadOnly", Value::Bool(false));
    auto self = shared_from_this();
    o->AddMethod("CreateUpdateSearcher", [self](const Args& args) {
      if (auto bad = ExpectArgs(args, 0)) return *bad;
      return Outcome::Ok(Value::Dispatch(self->Searcher()));
    });
    o->AddMethod("CreateUpdateDownloader", [self](const Args& args) {
      if (auto bad = ExpectArgs(args, 0)) return *bad;
      return Outcome::Ok(Value::Dispatch(self->Worker("UpdateDownloader", false)));
    });
    o->AddMethod("CreateUpdateInstaller", [self](const Args& args) {
      if (auto bad = ExpectArgs(args, 0)) return *bad;
      return Outcome::Ok(Value::Dispatch(self->Worker("UpdateInstaller", true)));
    });
    return Finish(o);
  }

  std::shared_ptr<Object> ServiceManager() {
    auto o = MakeObject("UpdateServiceManager");
    o->AddField("ClientApplicationID", Value::Bstr(""), {Value::Kind::kBstr});
    auto self = shared_from_this();
    o->AddMethod("AddService2", [self](const Args& args) {
      if (auto bad = ExpectArgs(args, 3)) return *bad;
      const auto id = args[0].AsText();
      if (!id) return Mismatch(0);
      if (!args[1].AsInteger()) return Mismatch(1);
      if (!args[2].AsText()) return Mismatch(2);
      // An ID already present, in any letter case, is not added twice, but a new registration
      // object is returned on every call; arguments 1 and 2 are only type-checked.
      if (!self->Registered(*id)) self->registered_services.push_back(*id);
      auto reg = self->MakeObject("UpdateServiceRegistration");
      reg->AddValue("RegistrationState", Value::I4(3));  // usrsRegistered
      reg->AddValue("ServiceID", Value::Bstr(*id));
      reg->AddValue("IsPendingRegistrationWithAU", Value::Bool(false));
      return Outcome::Ok(Value::Dispatch(self->Finish(reg)));
    });
    return Finish(o);
  }
};

// downloaded starts equal to installed, so an installed update also counts as downloaded. The
// scenario's global faults are appended to the context's fault list.
Agent::Agent(Scenario scenario, std::shared_ptr<Context> context) : state_(std::make_shared<State>()) {
  state_->scenario = std::move(scenario);
  state_->context = std::move(context);
  for (const UpdateSpec& spec : state_->scenario.updates) {
    auto u = std::make_shared<UpdateState>();
    u->spec = spec;
    u->installed = spec.installed;
    u->eula_accepted = spec.eula_accepted;
    u->downloaded = spec.installed;
    state_->updates.push_back(u);
  }
  state_->history = state_->scenario.history;
  state_->registered_services = state_->scenario.registered_services;
  for (const Fault& f : state_->scenario.faults) state_->context->faults().push_back(f);
}

Agent::~Agent() = default;

Context& Agent::context() { return *state_->context; }

std::shared_ptr<Object> Agent::CreateObject(std::string_view prog_id) {
  std::string id(prog_id);
  // A trailing ".1" is dropped before matching, so the versioned ProgID gives the same kind of
  // object as the plain one; names are compared ignoring case, and any other name gives nullptr.
  if (id.size() > 2 && id.compare(id.size() - 2, 2, ".1") == 0) id.resize(id.size() - 2);
  if (EqualsIgnoringCase(id, kServiceManagerProgId)) return state_->ServiceManager();
  if (EqualsIgnoringCase(id, kSessionProgId)) return state_->Session();
  // Only this collection is writable, so a script can fill it through Add and put it in a worker's
  // Updates field.
  if (EqualsIgnoringCase(id, kUpdateCollProgId)) {
    return state_->Finish(state_->Make<Collection>("UpdateCollection", std::vector<Value>{}, false));
  }
  return nullptr;
}

}  // namespace wua_sim
