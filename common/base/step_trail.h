#pragma once
// A readable account of where an unexpected failure happened. Each step of an
// operation opens a StepTrail::Step; when a failure unwinds the steps, the
// trail keeps the steps that were open at that moment, so that the code that
// catches the failure can tell where it came from. C++ offers no portable
// stack trace; this is the plugin's stand-in for one.
//
//   base::StepTrail trail;
//   try {
//     base::StepTrail::Step step(trail, "wua.Service.RunInstall");
//     ...
//   } catch (...) { stderr_text = trail.Describe(); }
//
// The failure's own text comes from base::CurrentFailureText (current_failure.h).

#include <exception>
#include <string>
#include <vector>

namespace base {

class StepTrail {
 public:
  class Step {
   public:
    Step(StepTrail& trail, std::string name) : trail_(&trail), uncaught_(std::uncaught_exceptions()) {
      trail_->open_.push_back(std::move(name));
    }
    ~Step() {
      // The innermost step that a failure unwinds records the whole trail.
      if (std::uncaught_exceptions() > uncaught_ && trail_->failed_at_.empty()) trail_->failed_at_ = trail_->open_;
      trail_->open_.pop_back();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    StepTrail* trail_;
    int uncaught_;
  };

  // The steps open at the failure (or now, when nothing failed), innermost
  // first, one per line: "in <step>" then "called from <step>".
  std::string Describe() const {
    const std::vector<std::string>& steps = failed_at_.empty() ? open_ : failed_at_;
    std::string out;
    for (size_t i = steps.size(); i-- > 0;) {
      out += i + 1 == steps.size() ? "in " : "called from ";
      out += steps[i];
      if (i > 0) out += '\n';
    }
    return out;
  }

 private:
  std::vector<std::string> open_;
  std::vector<std::string> failed_at_;
};

}  // namespace base
