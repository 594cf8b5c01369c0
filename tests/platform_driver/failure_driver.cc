// Throws where the plugin's work can fail unexpectedly, on the Windows
// threads and exception machinery of the real build, and serves one request
// from standard input as the plugin does; the Wine tests check that each run
// ends with exit status 0 and the reply the routes give. First argument:
//   reader           the request reader throws: the replies of a failed read
//   disabler         the reboot disabler throws after a finished assessment
//   disabler-unwind  it throws while the assessment's own failure unwinds
//   task             a background task lets a failure escape; prints "alive"
// Log records go to standard error as "<LEVEL> <txid> <message>".
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/base/background_task.h"
#include "common/base/one_shot.h"
#include "common/base/registry.h"
#include "common/base/time.h"
#include "common/plugin/protocol/http/server_http.h"
#include "common/plugin/protocol/stdio/stdio.h"
#include "common/pluginUtils/process_io.h"
#include "src/handler/assessment.h"
#include "src/handler/server.h"

namespace {

class StderrLog final : public logger::Log {
 public:
  logger::LogLevel GetLogLevel() const override { return logger::kTrace; }
  std::shared_ptr<logger::Writer> GetWriter() const override { return nullptr; }
  void SetWriter(std::shared_ptr<logger::Writer>) override {}
  base::Error Sync() override { return {}; }
  std::shared_ptr<logger::Log> With(const logger::OptionList&) const override { return nullptr; }

 protected:
  bool Enabled(const logger::LogLevel&) const override { return true; }
  void Emit(const logger::LogLevel& level, std::string_view txid, const contextutil::Context*,
            const std::string& message, const char*, int, int) override {
    std::string name(level.name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string line = name + " " + std::string(txid) + " " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  void EmitEvent(const contextutil::Context*, const logger::Event&, const char*, int) override {}
};

// The request is read by the real reader, after a throw when asked.
class ThrowingReader final : public protocol::Server {
 public:
  explicit ThrowingReader(std::shared_ptr<protocol::Server> inner) : inner_(std::move(inner)) {}
  base::Result<protocol::Request> ReceiveRequest() override { throw std::runtime_error("reader exploded"); }
  void RegisterRoutes(const std::vector<std::shared_ptr<const protocol::Route>>& routes) override {
    inner_->RegisterRoutes(routes);
  }
  base::Error SendResponse(const protocol::Response& r) override { return inner_->SendResponse(r); }
  void SetReqRespStream(std::shared_ptr<protocol::ByteSource> in, std::shared_ptr<protocol::ByteSink> out) override {
    inner_->SetReqRespStream(std::move(in), std::move(out));
  }

 private:
  std::shared_ptr<protocol::Server> inner_;
};

class Agent final : public wua::WindowsUpdateAgent {
 public:
  explicit Agent(bool throws) : throws_(throws) {}
  base::Result<patching::PatchDetails> RunAssessment(const std::string&) override {
    if (throws_) throw std::runtime_error("assessment exploded");
    patching::PatchDetails none;
    none.InstalledPatches.emplace();
    none.MissingPatches.emplace();
    none.HistoricalPatches.emplace();
    return none;
  }
  interfaces::InstallOutcome RunInstall(const std::string&, const std::string&) override { return {}; }

 private:
  bool throws_;
};

class ThrowingDisabler final : public interfaces::RebootDisabler {
 public:
  void Disable(const std::string&) override { throw std::runtime_error("disabler exploded"); }
};

config::OsPatchingPluginConfig Config() {
  config::OsPatchingPluginConfig cfg;
  cfg.PluginPath.Assessment = "/os-patching/assessment";
  cfg.AgentPath.Assessment = "/os_patching_assessment_result";
  cfg.AssessmentTimeout = std::chrono::seconds(60);
  cfg.RequestTimeout = std::chrono::seconds(2);
  return cfg;
}

void Serve(const std::string& mode) {
  auto log = std::make_shared<StderrLog>();
  const config::OsPatchingPluginConfig cfg = Config();
  std::shared_ptr<protocol::Server> transport =
      protocol::http::NewServer(protocol::stdio::StandardInput(), protocol::stdio::StandardOutput());
  if (mode == "reader") transport = std::make_shared<ThrowingReader>(transport);
  os::System system;
  system.registry = base::LocalMachineRegistry();
  system.clock = base::Time::Now;
  system.update_agent = std::make_shared<Agent>(mode == "disabler-unwind");
  system.reboot_disabler = std::make_shared<ThrowingDisabler>();
  const handler::RouteContext context{cfg, log, std::move(system)};
  std::vector<std::shared_ptr<const protocol::Route>> routes{std::make_shared<const protocol::Route>(
      protocol::Route{cfg.PluginPath.Assessment, handler::NewAssessmentRoute(context)})};
  handler::Server().Serve(transport, std::move(routes), cfg, log);
}

void EscapingTask() {
  auto ran = std::make_shared<base::OneShot<int>>();
  if (base::StartBackgroundTask([ran] {
        ran->Set(1);
        throw std::runtime_error("task exploded");
      })) {
    return;
  }
  ran->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  Sleep(500);  // the throw has long happened; the process must still be here
  std::fputs("alive", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  pluginUtils::SetBinaryStdio();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "task") {
    EscapingTask();
  } else if (mode == "reader" || mode == "disabler" || mode == "disabler-unwind") {
    Serve(mode);
  } else {
    std::fputs("usage: failure_driver reader|disabler|disabler-unwind|task\n", stderr);
    return 64;
  }
  pluginUtils::ExitNow();
}
