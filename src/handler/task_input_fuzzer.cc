// Task inputs of any shape for the two routes that decode one: the
// auto-updates route and the feature-update route. Whatever the input, a
// route answers; an input that decodes reaches the worker unchanged and
// exactly once, any other input never reaches it and is answered with its
// error; the feature-update reply is valid JSON. A broken property aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/base/base64.h"
#include "common/base/time.h"
#include "common/json/reader.h"
#include "common/plugin/protocol/byte_stream.h"
#include "src/handler/auto_updates.h"
#include "src/handler/feature_update.h"
#include "tests/fakes/logger/recording_log.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class RecordingWorker final : public interfaces::OSAutoUpdatesHandler {
 public:
  void Handle(const std::string&, const patching::OSPatchingAutoUpdatesInputMessage& m) override { calls.push_back(m); }
  std::vector<patching::OSPatchingAutoUpdatesInputMessage> calls;
};

class RecordingUpdater final : public featureupdate::FeatureUpdater {
 public:
  base::Error Finalize(const std::string&, const patching::OSPatchingMailboxMetadata& m) override {
    calls.push_back("finalize " + patching::Encode(m));
    return {};
  }
  base::Error Install(const std::string&, const patching::OSPatchingMailboxMetadata& m) override {
    calls.push_back("install " + patching::Encode(m));
    return {};
  }
  std::vector<std::string> calls;
};

// Runs the work at once: the time limit is not what is fuzzed here.
class NoTimeLimit final : public handler::HandlingTimeController {
 public:
  protocol::RouteResult WithTimeout(const std::string&, const handler::TimeoutHeader&, const protocol::Request& request,
                                    const protocol::HandleRoute& work, const protocol::HandleRoute&) override {
    return work(request);
  }
};

std::string Body(const protocol::Response& r) { return r.Body ? protocol::ReadAll(*r.Body).value() : ""; }

// The reply of a refused input: the status and the error's text as the body.
void CheckRefused(const protocol::RouteResult& result, protocol::ResponseStatus status) {
  Check(result.error() && (result.reply() != nullptr));
  Check(result.reply()->Status == status && Body(*result.reply()) == result.error().Text());
}

void FuzzAutoUpdates(const protocol::Request& request, const std::string& input) {
  config::OsPatchingPluginConfig cfg;
  auto worker = std::make_shared<RecordingWorker>();
  auto log = std::make_shared<fakes::RecordingLog>();
  auto route = handler::RouteHandler(log, std::make_shared<handler::OSAutoUpdates>(cfg, log, worker));
  const protocol::RouteResult result = route(request);

  const base::Result<std::string> decoded = base::Base64Decode(input);
  const auto message = patching::DecodeOSPatchingAutoUpdatesInputMessage(decoded.value_or(""));
  if (input.empty() || decoded.error() || message.error()) {
    CheckRefused(result, 400);
    Check(worker->calls.empty());
    return;
  }
  Check(!result.error() && (result.reply() != nullptr) && result.reply()->Status == 204);
  Check(Body(*result.reply()) == handler::kOSAutoUpdatesBody);
  Check(worker->calls.size() == 1 && patching::Encode(worker->calls[0]) == patching::Encode(message.value()));
}

void FuzzFeatureUpdate(const protocol::Request& request, const std::string& input) {
  config::OsPatchingPluginConfig cfg;
  auto updater = std::make_shared<RecordingUpdater>();
  auto log = std::make_shared<fakes::RecordingLog>();
  auto route = handler::RouteHandler(
      log, std::make_shared<handler::FeatureUpdate>(
               handler::FeatureUpdateOptions{.cfg = cfg,
                                             .logger = log,
                                             .updater = updater,
                                             .time_handler = std::make_shared<NoTimeLimit>(),
                                             .clock = [] { return base::Time::FromUnix(0, 0); }}));
  const protocol::RouteResult result = route(request);

  const base::Result<std::string> decoded = base::Base64Decode(input);
  const auto message = patching::DecodeOSInstallationInputMessage(decoded.value_or(""));
  const auto metadata = patching::DecodeOSPatchingMailboxMetadata(message.ok() ? message.value().Metadata : "");
  if (decoded.error() || message.error() || metadata.error()) {
    CheckRefused(result, 500);
    Check(updater->calls.empty());
    return;
  }
  Check(!result.error() && (result.reply() != nullptr) && result.reply()->Status == 200);
  const std::string step = metadata.value().FeatureUpdateFinalization ? "finalize " : "install ";
  Check(updater->calls.size() == 1 && updater->calls[0] == step + patching::Encode(metadata.value()));
  // The reply echoes the metadata text, whatever bytes it holds, as JSON.
  Check(!json::Validate(Body(*result.reply()), json::ParseMode::kWholeText).error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const std::string payload = in.ConsumeRemainingBytesAsString();
  // Mostly the agent's Base64 of the fuzzed bytes, so that the JSON decoders
  // are reached; sometimes the bytes themselves, for the Base64 errors.
  const std::string input = flags & 1 ? payload : base::Base64Encode(payload);
  protocol::Request request;
  request.Headers.SetKeyValue(protocol::kHeaderRequestId, "tx-fuzz");
  if (flags & 2) {
    request.Body = protocol::MakeStringSource(input);
  } else {
    request.Headers.SetKeyValue(protocol::kHeaderTaskInput, input);
  }
  if (flags & 4) {
    FuzzFeatureUpdate(request, input);
  } else {
    FuzzAutoUpdates(request, input);
  }
  return 0;
}
