#include "common/base/step_trail.h"

#include <exception>

#include "common/base/thread_slot.h"

namespace base {

struct FailureTrail::State {
  std::vector<const char*> open;
  std::vector<const char*> failed_at;
};

namespace {

// Made before main and never destroyed: threads still working while the
// process exits may use it.
ThreadSlot* const kTrailSlot = new ThreadSlot;

FailureTrail::State* Current() { return static_cast<FailureTrail::State*>(kTrailSlot->Get()); }

}  // namespace

FailureTrail::FailureTrail()
    : state_(Current()), owner_(state_ == nullptr), uncaught_(std::uncaught_exceptions()) {
  if (owner_) {
    state_ = new State;
    kTrailSlot->Set(state_);
  }
}

FailureTrail::FailureTrail(Separate)
    : state_(new State), outer_(Current()), owner_(true), uncaught_(std::uncaught_exceptions()) {
  kTrailSlot->Set(state_);
}

FailureTrail::~FailureTrail() {
  if (!owner_) {
    // A failure this trail saw was dealt with here, unless it passes on.
    if (std::uncaught_exceptions() == uncaught_) state_->failed_at.clear();
    return;
  }
  kTrailSlot->Set(outer_);
  delete state_;
}

std::string FailureTrail::Describe() const {
  const std::vector<const char*>& steps = state_->failed_at.empty() ? state_->open : state_->failed_at;
  std::string out;
  for (size_t i = steps.size(); i-- > 0;) {
    out += i + 1 == steps.size() ? "in " : "called from ";
    out += steps[i];
    if (i > 0) out += '\n';
  }
  return out;
}

TraceStep::TraceStep(const char* name) : state_(Current()), uncaught_(std::uncaught_exceptions()) {
  if (state_ == nullptr) return;
  // A step begun in the normal flow means an earlier failure was dealt with.
  if (uncaught_ == 0) state_->failed_at.clear();
  state_->open.push_back(name);
}

TraceStep::~TraceStep() {
  if (state_ == nullptr) return;
  // The innermost step that a failure unwinds records the whole trail.
  if (std::uncaught_exceptions() > uncaught_ && state_->failed_at.empty()) state_->failed_at = state_->open;
  state_->open.pop_back();
}

}  // namespace base
