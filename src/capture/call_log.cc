/*
 * The log is shared between the assessment's thread and the capture's thread. Every recording
 * method takes mutex_ and checks closed_, so nothing changes after Close. Nodes and calls are
 * referred to by their index in their vectors. kNoIndex means "no entry" and is ignored when it is
 * passed back in. Begin is the exception: after Close it never returns and parks its caller in
 * StopHere.
 */
#include "src/capture/call_log.h"

#include <chrono>
#include <thread>

#include "src/microsoft/olewrapper/ole_error.h"

namespace capture {
namespace {

// What a call made after the time limit does: nothing more, until the
// process ends.
[[noreturn]] void StopHere() {
  // It sleeps in one-hour steps instead of returning, so the caller never receives a result to act
  // on.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

const char* CallKindName(CallKind kind) {
  switch (kind) {
    case CallKind::kMethod: return "method";
    case CallKind::kGet: return "get";
    case CallKind::kPut: return "put";
  }
  // This line is reached only for a value outside the three enumerators.
  return "?";
}

// The text is always kept. HRESULT fields are filled only when an OleError is found in the error,
// and the exception information only when the OleError's sub-error holds an ExcepInfoError.
Failure Failure::Of(const base::Error& err) {
  Failure f;
  f.text = err.Text();
  const auto* ole = err.Find<olewrapper::OleError>();
  if (ole == nullptr) return f;
  f.com = true;
  f.hresult = ole->HResult();
  if (const auto* info = ole->SubError().Find<olewrapper::ExcepInfoError>()) {
    f.has_excepinfo = true;
    f.description = info->Description();
    f.source = info->Source();
    f.wcode = info->WCode();
    f.scode = info->SCode();
  }
  return f;
}

uint32_t CallLog::Created(const std::string& prog_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return kNoIndex;
  nodes_.push_back(Node{prog_id, kNoIndex});
  // Because the push happens under the lock, each caller gets the unique index of its own new
  // node.
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t CallLog::ResultObject(uint32_t call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Given kNoIndex, no node is added, so a result object is never linked to a missing call.
  if (closed_ || call == kNoIndex) return kNoIndex;
  nodes_.push_back(Node{"", call});
  return static_cast<uint32_t>(nodes_.size() - 1);
}

uint32_t CallLog::Begin(uint32_t object, CallKind kind, std::string_view member, std::vector<Observed> args) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) {
      calls_.push_back(Call{object, kind, std::string(member), std::move(args), Call::State::kRunning, {}, {}});
      return static_cast<uint32_t>(calls_.size() - 1);
    }
  }
  StopHere();
}

void CallLog::Succeeded(uint32_t call, Observed result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || call == kNoIndex) return;
  // The index is not range-checked, so it must be one that Begin returned.
  calls_[call].state = Call::State::kOk;
  calls_[call].result = std::move(result);
}

void CallLog::Failed(uint32_t call, const base::Error& err) {
  // The Failure is built before the lock is taken, which keeps the locked section short.
  Failure failure = Failure::Of(err);
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || call == kNoIndex) return;
  calls_[call].state = Call::State::kFailed;
  calls_[call].failure = std::move(failure);
}

void CallLog::Registry(RegistryRead read) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!closed_) registry_.push_back(std::move(read));
}

void CallLog::Note(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!closed_) notes_.push_back(std::move(text));
}

void CallLog::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The getters take no lock; they rely on no writes happening after this point.
  closed_ = true;
}

}  // namespace capture
