/*
 * Runs the Capture command. It parses the arguments, checks and resolves the output path, and
 * settles the time limit and logger. It then runs the assessment's reads in a background task
 * against the endpoint wrapped in recording decorators. Finally it builds a scenario from the call
 * log, writes it atomically and prints a summary. The CallLog is the shared state: the task writes
 * to it, Record closes it when the task finishes or the deadline passes, and BuildScenario reads
 * it only after that. A run cut short by the deadline still writes a file, with complete set to
 * false.
 */
#include "src/capture/capture.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "common/app/metadata.h"
#include "common/base/atomic_file.h"
#include "common/base/background_task.h"
#include "common/base/format.h"
#include "common/base/one_shot.h"
#include "common/base/status_macros.h"
#include "common/base/time.h"
#include "common/runtime/util/hostname.h"
#include "src/capture/output_path.h"
#include "src/capture/recording_automation.h"
#include "src/capture/recording_registry.h"
#include "src/capture/scenario_builder.h"
#include "src/handler/assessment.h"
#include "src/microsoft/wua/service.h"
#include "src/os/system.h"
#include "src/startup.h"

namespace capture {
namespace {

// The assessment's reads run without their last step: the reboot tasks stay
// as they are.
class NoRebootDisabler final : public interfaces::RebootDisabler {
 public:
  // Disabling does nothing, so the capture leaves the endpoint's reboot tasks unchanged.
  void Disable(const std::string&) override {}
};

// Every usage error ends with the kUsage text.
base::Error Usage(const std::string& why) { return base::NewError(why + "; " + kUsage); }

std::string DurationText(base::Duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // Whole seconds print as seconds: 30000 ms gives "30s". Anything else prints in milliseconds:
  // 1500 ms gives "1500ms".
  return ms % 1000 == 0 ? base::Sprintf("%ds", ms / 1000) : base::Sprintf("%dms", ms);
}

CaptureFacts Facts(base::Duration limit, bool complete) {
  const app::Metadata metadata = app::GetMetadata().metadata;
  CaptureFacts facts;
  facts.host = util::Hostname("unknown host");
  facts.program = metadata.StringInfo.Filename + " " + metadata.StringInfo.ProductVersion;
  // The time is rebuilt from whole Unix seconds with zero nanoseconds, which drops the fractional
  // part.
  facts.captured_at = base::Time::FromUnix(base::Time::Now().UnixSeconds(), 0);
  facts.time_limit = DurationText(limit);
  facts.complete = complete;
  return facts;
}

// The limit and the logger: --timeout wins over the configuration, whose
// log level the capture's lines follow when it is read.
struct Setting {
  config::OsPatchingPluginConfig cfg;
  base::Duration limit{0};
  std::shared_ptr<logger::Log> log;
};

base::Result<Setting> Settle(const Options& options, std::shared_ptr<logger::Log> log) {
  Setting s;
  s.log = std::move(log);
  // With --timeout and no --config, no configuration is loaded: cfg stays default-constructed and
  // the caller's logger is kept.
  if (options.timeout && options.config.empty()) {
    s.limit = *options.timeout;
    return s;
  }
  // Any failure to load is reported as a time-limit problem, since the configuration is read here
  // for its limit.
  const std::string path = options.config.empty() ? plugin::DefaultConfigFileName() : options.config;
  ASSIGN_OR_RETURN(auto cfg, config::Load(path),
                   base::Errorf("the time limit comes from --timeout or the configuration: %w", _));
  ASSIGN_OR_RETURN(auto configured, plugin::UpdateLogger(cfg, base::Time::Now));
  s.cfg = cfg;
  s.log = configured;
  // An explicit --timeout overrides the configured limit. For example, --config c.json --timeout
  // 5s gives 5s.
  s.limit = options.timeout.value_or(cfg.AssessmentTimeout);
  return s;
}

std::string Summary(const std::string& path, const BuiltScenario& built, const std::string& limit) {
  std::string line = base::Sprintf("capture written to %s: %d installed updates, %d missing, %d history entries",
                                   path, built.installed, built.missing, built.history);
  if (built.not_read.empty()) return line + "\n";
  line += "; cut short by the time limit of " + limit + ", not read:";
  // The first name is preceded by a space and the rest by ", ", giving "not read: a, b".
  for (size_t i = 0; i < built.not_read.size(); ++i) line += (i ? ", " : " ") + built.not_read[i];
  return line + "\n";
}

}  // namespace

base::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help does not stop parsing, so "--help --bogus" still fails as an unknown option.
    if (a == "-h" || a == "--help" || a == "-help") {
      o.help = true;
    } else if (a == "--timeout" || a == "--config") {
      // An option that is the last argument has no value to take.
      if (i + 1 == args.size()) return Usage(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--config") {
        o.config = value;
        continue;
      }
      ASSIGN_OR_RETURN(auto limit, base::ParseDuration(value), Usage("--timeout: " + _.Text()));
      o.timeout = limit;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!o.output.empty()) {
      return Usage("one output file only");
    } else {
      o.output = a;
    }
  }
  // Help alone needs no output file.
  if (o.output.empty() && !o.help) return Usage("no output file");
  return o;
}

Recording Record(const Endpoint& endpoint, const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> log,
                 base::Duration limit) {
  Recording r;
  r.log = std::make_shared<CallLog>();
  // The deadline is set before the system is built, so setup time counts toward the limit.
  const auto deadline = base::DeadlineAfter(limit);
  // The endpoint's update agent and registry under recording wrappers; no
  // reboot task is touched.
  os::System system;
  system.registry = std::make_shared<RecordingRegistry>(r.log, endpoint.registry);
  system.automation = std::make_shared<RecordingAutomation>(r.log, endpoint.automation);
  system.clock = base::Time::Now;
  system.update_agent = wua::NewService(log, system.automation);
  system.reboot_disabler = std::make_shared<NoRebootDisabler>();
  // Only the reads run, never the route: no time limit of the route's own.
  auto assessment = std::make_shared<handler::Assessment>(nullptr, cfg, log, system);
  auto done = std::make_shared<base::OneShot<bool>>();
  // The task captures shared pointers, so the log, the assessment and the OneShot stay alive if
  // the task is still running when Record returns.
  std::shared_ptr<CallLog> calls = r.log;
  const base::Error started = base::StartBackgroundTask([assessment, done, calls] {
    try {
      static_cast<void>(assessment->GetAssessmentResponse(kTransactionId));
    } catch (const std::exception& e) {
      // Exceptions become notes, so the task still reaches done->Set.
      calls->Note(std::string("the assessment's reads ended with an unexpected failure: ") + e.what());
    } catch (...) {
      calls->Note("the assessment's reads ended with an unexpected failure");
    }
    done->Set(true);
  });
  if (started) r.log->Note("the capture could not start its task: " + started.Text());
  // The run is complete only if the task started and signalled before the deadline. WaitUntil
  // yields no value on a timeout.
  r.complete = !started && done->WaitUntil(deadline).has_value();
  // After this line, calls from a still-running task are dropped or block in Begin, so the log
  // stays fixed while BuildScenario reads it.
  r.log->Close();
  return r;
}

Endpoint SystemEndpoint() {
  const os::System system = os::NewSystem(logger::Get());
  return {system.automation, system.registry};
}

base::Error RunCommand(const std::vector<std::string>& args, const std::function<void(std::string_view)>& print,
                       std::shared_ptr<logger::Log> log) {
  return RunCommand(args, print, std::move(log), SystemEndpoint());
}

base::Error RunCommand(const std::vector<std::string>& args, const std::function<void(std::string_view)>& print,
                       std::shared_ptr<logger::Log> log, const Endpoint& endpoint) {
  // Every failure is printed before it is returned.
  auto fail = [&](const base::Error& err) {
    print("Error while capturing: " + err.Text() + "\n");
    return err;
  };
  ASSIGN_OR_RETURN(auto options, ParseOptions(args), fail(_));
  if (options.help) {
    print(std::string(kUsage) + "\n");
    return {};
  }
  // The output path is checked before it is resolved, and both happen before any time is spent
  // capturing.
  if (base::Error path_err = CheckOutputPath(options.output)) return fail(path_err);
  ASSIGN_OR_RETURN(auto path, ResolveOutputPath(options.output), fail(_));
  ASSIGN_OR_RETURN(auto setting, Settle(options, std::move(log)), fail(_));

  const Recording recording = Record(endpoint, setting.cfg, setting.log, setting.limit);
  const BuiltScenario built = BuildScenario(*recording.log, Facts(setting.limit, recording.complete));
  // The replace handler substitutes invalid UTF-8 in captured strings instead of failing the dump.
  const std::string text = built.scenario.dump(1, ' ', false, json::Value::error_handler_t::replace) + "\n";
  // The file is written atomically, so a failed write does not leave a partial scenario at the
  // path.
  if (base::Error write_err = base::WriteFileAtomically(path, text)) return fail(write_err);
  print(Summary(path, built, DurationText(setting.limit)));
  return {};
}

app::Command AppCommand(std::shared_ptr<logger::Log> log, std::function<void()> failed) {
  return {kCommandName, "Writes what an assessment reads from this endpoint as a scenario file (Capture --help)",
          [log = std::move(log), failed = std::move(failed)](const std::vector<std::string>& args) {
            base::Error err = RunCommand(
                args, [](std::string_view text) { static_cast<void>(app::StandardOutput().write(text)); }, log);
            // The callback runs once per failed run, after the error text has been printed.
            if (err) failed();
            return err;
          }};
}

}  // namespace capture
