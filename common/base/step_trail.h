#pragma once
// A readable account of where an unexpected failure happened. The work opens
// a TraceStep in each of its main operations; when a failure unwinds the
// steps, the innermost one keeps the list of steps that were open at that
// moment. The code that catches the failure holds a FailureTrail around its
// try block and asks it for that list. C++ gives no portable stack trace of
// the thrower; this is the plugin's stand-in for one.
//
//   base::FailureTrail trail;
//   try {
//     base::TraceStep step("wua.Service.RunInstall");
//     ...
//   } catch (...) { stderr_text = trail.Describe(); }
//
// Steps are per thread: a thread without a FailureTrail records nothing.
// The failure's own text comes from base::CurrentFailureText (current_failure.h).

#include <string>
#include <vector>

namespace base {

class FailureTrail {
 public:
  // Becomes the calling thread's trail; inside another trail of the same
  // thread it shares that one, so that its account names the outer steps too.
  FailureTrail();
  // A trail of its own even inside another one, which it puts back when it
  // goes: for a catch that may run while another failure unwinds (work done
  // on the way out), so that neither account takes the other's steps.
  struct Separate {};
  explicit FailureTrail(Separate);
  ~FailureTrail();
  FailureTrail(const FailureTrail&) = delete;
  FailureTrail& operator=(const FailureTrail&) = delete;

  // The steps open at the last failure (or now, when no step was unwound),
  // innermost first, one per line: "in <step>" then "called from <step>".
  std::string Describe() const;

  struct State;

 private:
  State* state_;
  State* outer_ = nullptr;  // the trail a separate one stands in for
  bool owner_;
  int uncaught_;
};

class TraceStep {
 public:
  // `name` must outlive the step (a literal).
  explicit TraceStep(const char* name);
  ~TraceStep();
  TraceStep(const TraceStep&) = delete;
  TraceStep& operator=(const TraceStep&) = delete;

 private:
  FailureTrail::State* state_;
  int uncaught_;
};

}  // namespace base
