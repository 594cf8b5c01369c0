#pragma once
// What the capture saw while the assessment's own code ran against the
// endpoint: every automation object it held, every call it made on one (in
// order, with the arguments and what came back), the registry reads, and
// notes. The recording decorators write it from the assessment's thread; the
// capture closes it from its own thread, at the end or at the time limit, and
// reads it afterwards. Nothing is recorded after Close, and a call that
// begins after Close never returns: the assessment stops where the capture
// stopped.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "src/capture/observed_value.h"
#include "src/microsoft/olewrapper/automation.h"

namespace capture {

inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;

// A method call, a property read or a property write.
using CallKind = olewrapper::CallKind;
const char* CallKindName(CallKind kind);

// How a call failed: the HRESULT and, for a failed invoke, the exception
// information the agent filled in.
struct Failure {
  bool com = false;  // an HRESULT was found; otherwise the wrapper's own failure
  uint32_t hresult = 0;
  bool has_excepinfo = false;
  std::string description;
  std::string source;
  uint16_t wcode = 0;
  uint32_t scode = 0;
  std::string text;  // the failure's text as the plugin got it

  static Failure Of(const base::Error& err);
};

struct Call {
  uint32_t object = kNoIndex;  // the node called
  CallKind kind = CallKind::kGet;
  std::string member;
  std::vector<Observed> args;
  enum class State { kRunning, kOk, kFailed } state = State::kRunning;
  Observed result;
  Failure failure;
};

// An automation object the capture held: one the plugin created by ProgID,
// or the object a call's result gave.
struct Node {
  std::string prog_id;          // created objects
  uint32_t from_call = kNoIndex;  // the call whose result this is
};

struct RegistryRead {
  enum class What { kOpen, kValueNames, kMultiString } what = What::kOpen;
  std::string path;
  std::string value;  // the value read by kMultiString
  size_t strings = 0;  // how many strings it held (their texts are not kept)
  bool ok = false;
  bool missing = false;     // the key or the value does not exist
  bool wrong_type = false;  // the value exists with another type
  std::string text;         // the failure's text
  std::vector<std::string> names;
};

class CallLog {
 public:
  // A created object; kNoIndex once closed.
  uint32_t Created(const std::string& prog_id);
  // The object a call's result holds; kNoIndex once closed.
  uint32_t ResultObject(uint32_t call);
  // A call is made; returns its index (kNoIndex once closed: then it blocks for ever).
  uint32_t Begin(uint32_t object, CallKind kind, std::string_view member, std::vector<Observed> args);
  void Succeeded(uint32_t call, Observed result);
  void Failed(uint32_t call, const base::Error& err);
  void Registry(RegistryRead read);
  void Note(std::string text);

  // Stops the recording; what was recorded stays as it is from now on.
  void Close();
  // Read only after Close.
  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Call>& calls() const { return calls_; }
  const std::vector<RegistryRead>& registry() const { return registry_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<Node> nodes_;
  std::vector<Call> calls_;
  std::vector<RegistryRead> registry_;
  std::vector<std::string> notes_;
};

}  // namespace capture
