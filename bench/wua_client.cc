// The least an assessment must do through the update agent, as a yardstick
// for bench/wine_assessment.py: the COM calls the plugin makes for its three
// lists (service registration, session, searcher, the search or the history
// query, and every property the plugin reads of each update and history
// entry), through plain IDispatch, with nothing kept: no records, no reply.
// Prints the number of updates and history entries it walked.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <initializer_list>

namespace {

struct Arg {
  VARIANT v;
};

Arg Str(const wchar_t* s) {
  Arg a{};
  a.v.vt = VT_BSTR;
  a.v.bstrVal = SysAllocString(s);
  return a;
}

Arg I4(LONG n) {
  Arg a{};
  a.v.vt = VT_I4;
  a.v.lVal = n;
  return a;
}

Arg Bool(bool b) {
  Arg a{};
  a.v.vt = VT_BOOL;
  a.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return a;
}

// One late-bound call; the result, or VT_EMPTY on failure. Arguments are
// given in source order and freed here.
VARIANT Call(IDispatch* obj, const wchar_t* name, WORD kind, std::initializer_list<Arg> args = {}) {
  VARIANT result;
  VariantInit(&result);
  VARIANT list[4];
  const UINT n = static_cast<UINT>(args.size());
  UINT i = n;
  for (const Arg& a : args) list[--i] = a.v;  // IDispatch takes them last first
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (SUCCEEDED(obj->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{list, kind == DISPATCH_PROPERTYPUT ? &put : nullptr, n, kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    obj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, kind == DISPATCH_PROPERTYPUT ? nullptr : &result,
                nullptr, nullptr);
  }
  for (UINT k = 0; k < n; ++k) VariantClear(&list[k]);
  return result;
}

VARIANT Get(IDispatch* obj, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return Call(obj, name, DISPATCH_PROPERTYGET, args);
}

VARIANT Method(IDispatch* obj, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return Call(obj, name, DISPATCH_METHOD, args);
}

void Put(IDispatch* obj, const wchar_t* name, Arg value) { Call(obj, name, DISPATCH_PROPERTYPUT, {value}); }

void Read(IDispatch* obj, const wchar_t* name) {
  VARIANT v = Get(obj, name);
  VariantClear(&v);
}

IDispatch* AsObject(VARIANT v) {
  if (v.vt == VT_DISPATCH) return v.pdispVal;
  VariantClear(&v);
  return nullptr;
}

// The object a property holds or a method gives (released by the caller), or nullptr.
IDispatch* Object(IDispatch* obj, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return AsObject(Get(obj, name, args));
}

IDispatch* Made(IDispatch* obj, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return AsObject(Method(obj, name, args));
}

LONG Count(IDispatch* collection) {
  VARIANT v = Get(collection, L"Count");
  const LONG n = v.vt == VT_I4 ? v.lVal : 0;
  VariantClear(&v);
  return n;
}

void ReadInside(IDispatch* obj, const wchar_t* name, const wchar_t* member) {
  if (IDispatch* inner = Object(obj, name)) {
    Read(inner, member);
    inner->Release();
  }
}

void ReadFirstString(IDispatch* update, const wchar_t* name) {
  if (IDispatch* strings = Object(update, name)) {
    if (Count(strings) > 0) {
      VARIANT v = Get(strings, L"Item", {I4(0)});
      VariantClear(&v);
    }
    strings->Release();
  }
}

void ReadUpdate(IDispatch* update) {
  Read(update, L"Title");
  ReadFirstString(update, L"KBArticleIDs");
  ReadInside(update, L"Identity", L"UpdateID");
  if (IDispatch* categories = Object(update, L"Categories")) {
    const LONG n = Count(categories);
    for (LONG j = 0; j < n; ++j) {
      if (IDispatch* c = Object(categories, L"Item", {I4(j)})) {
        Read(c, L"CategoryID");
        Read(c, L"Name");
        Read(c, L"Type");
        c->Release();
      }
    }
    categories->Release();
  }
  Read(update, L"LastDeploymentChangeTime");
  ReadInside(update, L"InstallationBehavior", L"RebootBehavior");
  ReadFirstString(update, L"SecurityBulletinIDs");
  Read(update, L"MsrcSeverity");
  Read(update, L"BrowseOnly");
}

// Whether a text property holds `needle` (lower-case ASCII), ignoring case.
bool TextHolds(IDispatch* obj, const wchar_t* name, const wchar_t* needle) {
  VARIANT v = Get(obj, name);
  bool found = false;
  if (v.vt == VT_BSTR && v.bstrVal != nullptr) {
    for (wchar_t* c = v.bstrVal; *c != 0; ++c) *c = static_cast<wchar_t>(towlower(*c));
    found = wcsstr(v.bstrVal, needle) != nullptr;
  }
  VariantClear(&v);
  return found;
}

// The plugin stops reading an entry once it knows the entry is left out
// (security intelligence updates, Defender's installs); so does this.
void ReadHistoryEntry(IDispatch* entry) {
  if (TextHolds(entry, L"Title", L"security intelligence update")) return;
  if (TextHolds(entry, L"ClientApplicationID", L"defender")) return;
  ReadInside(entry, L"UpdateIdentity", L"UpdateID");
  Read(entry, L"Date");
  Read(entry, L"ResultCode");
}

IDispatch* Create(const wchar_t* progid) {
  CLSID clsid;
  IDispatch* obj = nullptr;
  if (FAILED(CLSIDFromProgID(progid, &clsid))) return nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&obj)))) {
    return nullptr;
  }
  return obj;
}

constexpr const wchar_t* kServiceID = L"7971f918-a847-4430-9279-4a52d1efe18d";
constexpr const wchar_t* kClientID = L"HalvenmarkOSPatching";

// The service registration, inside a COM initialisation of its own.
void RegisterService() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (IDispatch* manager = Create(L"Microsoft.Update.ServiceManager")) {
    Put(manager, L"ClientApplicationID", Str(kClientID));
    VARIANT r = Method(manager, L"AddService2", {Str(kServiceID), I4(7), Str(L"")});
    VariantClear(&r);
    manager->Release();
  }
  CoUninitialize();
}

void PutSearcherProperties(IDispatch* searcher) {
  Put(searcher, L"ServiceID", Str(kServiceID));
  Put(searcher, L"ServerSelection", I4(3));
  Put(searcher, L"ClientApplicationID", Str(kClientID));
  Put(searcher, L"Online", Bool(true));
}

// One of the three lists, in the plugin's order of calls: a COM
// initialisation and a session of its own (the history's with the user
// locale set), a searcher with its properties, then `walk` over it.
// Returns the number of items.
template <class Walk>
LONG WithSearcher(bool set_locale, Walk walk) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LONG items = 0;
  if (IDispatch* session = Create(L"Microsoft.Update.Session")) {
    if (set_locale) Put(session, L"UserLocale", Str(L"&H409"));
    if (IDispatch* searcher = Made(session, L"CreateUpdateSearcher")) {
      PutSearcherProperties(searcher);
      items = walk(searcher);
    }
    session->Release();
  }
  CoUninitialize();
  return items;
}

LONG WalkUpdates(IDispatch* updates) {
  const LONG n = Count(updates);
  for (LONG i = 0; i < n; ++i) {
    if (IDispatch* update = Object(updates, L"Item", {I4(i)})) {
      ReadUpdate(update);
      update->Release();
    }
  }
  return n;
}

// Both walks release the searcher: the plugin gives it up before it reads the updates.
LONG Search(IDispatch* searcher, const wchar_t* criterion) {
  IDispatch* result = Made(searcher, L"Search", {Str(criterion)});
  IDispatch* updates = result != nullptr ? Object(result, L"Updates") : nullptr;
  if (result != nullptr) result->Release();
  searcher->Release();
  if (updates == nullptr) return 0;
  const LONG n = WalkUpdates(updates);
  updates->Release();
  return n;
}

LONG History(IDispatch* searcher) {
  VARIANT total = Method(searcher, L"GetTotalHistoryCount");
  const LONG count = total.vt == VT_I4 ? total.lVal : 0;
  VariantClear(&total);
  PutSearcherProperties(searcher);
  IDispatch* history = Made(searcher, L"QueryHistory", {I4(0), I4(count)});
  searcher->Release();
  if (history == nullptr) return 0;
  const LONG n = Count(history);
  for (LONG i = 0; i < n; ++i) {
    if (IDispatch* entry = Object(history, L"Item", {I4(i)})) {
      ReadHistoryEntry(entry);
      entry->Release();
    }
  }
  history->Release();
  return n;
}

}  // namespace

int main() {
  RegisterService();
  const LONG history = WithSearcher(true, History);
  const LONG installed = WithSearcher(false, [](IDispatch* s) { return Search(s, L"IsInstalled=1"); });
  const LONG missing = WithSearcher(false, [](IDispatch* s) { return Search(s, L"IsInstalled=0"); });
  std::printf("installed %ld, missing %ld, history %ld\n", static_cast<long>(installed), static_cast<long>(missing),
              static_cast<long>(history));
  return installed + missing + history > 0 ? 0 : 1;
}
