/*
 * Implements the logger behind Log. Make builds a LoggerState snapshot from a configuration.
 * Reconfigure, SetEventData, SetContext and SetWriter each copy the current snapshot, edit the
 * copy inside Change and publish it under state_mu_. Emit, EmitEvent, Enabled and the getters each
 * take one handle through Load and work only on that snapshot, so a concurrent change cannot alter
 * a record halfway. Emit and EmitEvent choose the layout from config.LogFormat: the JSON layout
 * builds a LogContent and writes it through the structured core, and any other format renders one
 * text line straight to the writer.
 */
#include "common/runtime/logger/named_logger.h"

#include <utility>

#include "common/base/strings.h"
#include "common/runtime/logger/clock.h"
#include "common/runtime/logger/output.h"
#include "common/runtime/logger/text_format.h"
#include "common/runtime/util/hostname.h"
#include "common/runtime/util/process.h"

namespace logger {
namespace {

// Copies the service identity fields in the order Service's aggregate initialisation expects. Make
// and Reconfigure call it only after filling a blank ServiceName.
Service ServiceFrom(const Config& c) {
  return {c.ServiceName, c.ServiceVersion, c.ServiceOwner, c.BuildNumber,
          c.CommitSHA,   c.BuildVersion,   c.CurrentEnvironment};
}

// Only space, tab and line ends are trimmed from a level name.
constexpr std::string_view kLineSpace = " \t\n\r";

// Without a context, only the correlation ID is set, from txid. With one, the IDs come from the
// context's correlation data, and its TransactionID wins over txid unless it is empty. EmitEvent
// passes an empty txid, so there the correlation ID is empty when the context carries none.
Resource ResourceFrom(const contextutil::Context* ctx, std::string_view txid) {
  Resource r;
  if (ctx == nullptr) {
    r.CorrelationID = std::string(txid);
    return r;
  }
  const contextutil::contextData d = contextutil::CorrelationOf(ctx);
  r.ClientID = d.ClientID;
  r.PartnerID = d.PartnerID;
  r.RequestID = d.RequestID;
  r.UserID = d.UserID;
  r.CompanyID = d.CompanyID;
  r.SiteID = d.SiteID;
  r.AgentID = d.AgentID;
  r.EndpointID = d.EndpointID;
  r.CorrelationID = d.TransactionID.empty() ? std::string(txid) : d.TransactionID;
  return r;
}

// Steps shared by Create and Update once the configuration is in place:
// output, destination clean-up and the structured core.
void Configure(LoggerState& s) {
  // SelectOutput closes the previous writer and, for file output, writes defaulted size, backup
  // and age limits back into s.config. The core is then built after the new writer exists.
  const CoreConfig core_config = PrepareCoreConfig(s.config);
  s.writer = SelectOutput(s.config, s.writer);
  s.config.Destination = Normalized(s.config.Destination);
  // File output binds the core to the rotating writer just chosen. Other destinations build the
  // core from core_config alone, not from s.writer.
  s.core = s.config.Destination == kFile ? Core::OnWriter(s.writer, core_config.threshold)
                                         : Core::FromConfig(core_config);
}

void WriteJson(const LoggerState& s, CoreLevel level, const LogContent& content, const char* file, int line) {
  // Without a core, JSON records are dropped. Otherwise the core calls back to serialise content
  // with the snapshot's host and service.
  if (!s.core) return;
  s.core->Write(level, "", file, line,
                [&](json::Writer& w) { WriteStructuredEntry(w, content, s.host, s.service); });
}

void WriteText(const LoggerState& s, std::string_view txid, const char* file, int line,
               std::string_view level, std::string_view message) {
  // Falls back to the process name here too, though Make and Reconfigure normally fill ServiceName
  // already.
  const std::string service = s.config.ServiceName.empty() ? util::ProcessName() : s.config.ServiceName;
  const std::string text = TextLine({Now(s.config.Clock), s.host_name, service, txid, file, line, level, message});
  static_cast<void>(s.writer->Write(text));  // write failures are not reported
}

}  // namespace

// The filler and the service name are defaulted first, since host_name and service are derived
// from them.
std::shared_ptr<Logger> Logger::Make(Config config) {
  LoggerState s;
  if (config.Filler.empty()) config.Filler.assign(1, '-');  // not = "-": GCC 12 warns falsely (-Wrestrict)
  s.host_name = util::Hostname(config.Filler);
  if (config.ServiceName.empty()) config.ServiceName = util::ProcessName();
  s.service = ServiceFrom(config);
  s.host = {s.host_name};
  // config is moved only after ServiceFrom has copied its fields.
  s.config = std::move(config);
  Configure(s);
  return std::make_shared<Logger>(std::move(s));
}

Logger::Logger(LoggerState state) : state_(std::make_shared<const LoggerState>(std::move(state))) {}

// Holds state_mu_ only to copy the handle. The caller keeps that snapshot, and its writer, alive
// for as long as it holds the returned pointer.
std::shared_ptr<const LoggerState> Logger::Load() const {
  std::lock_guard lock(state_mu_);
  return state_;
}

template <class F>
void Logger::Change(F&& change) {
  std::lock_guard lock(change_mu_);
  // Because change_mu_ is held from copy to publish, two concurrent changes cannot both start from
  // the same snapshot and lose one edit.
  auto next = std::make_shared<LoggerState>(*Load());
  change(*next);
  std::shared_ptr<const LoggerState> old;  // freed after the state lock is let go
  {
    std::lock_guard state_lock(state_mu_);
    // Readers therefore see either the whole old snapshot or the whole new one.
    old = std::exchange(state_, std::move(next));
  }
}

void Logger::Reconfigure(Config config) {
  Change([&](LoggerState& s) {
    // Writer, host, host_name, event data and context carry over from the current snapshot. Only
    // config, service, writer and core are rebuilt.
    s.config = std::move(config);
    if (s.config.ServiceName.empty()) s.config.ServiceName = util::ProcessName();
    s.service = ServiceFrom(s.config);
    Configure(s);
  });
}

void Logger::SetEventData(std::string key, DataValue value) {
  // std::optional::emplace replaces any earlier pair, so only the last key and value set are kept.
  Change([&](LoggerState& s) { s.event_data.emplace(std::move(key), std::move(value)); });
}

void Logger::SetContext(contextutil::Context ctx) {
  Change([&](LoggerState& s) { s.context = std::move(ctx); });
}

LogLevel Logger::GetLogLevel() const { return EffectiveLevel(Load()->config.LogLevel); }

std::shared_ptr<Writer> Logger::GetWriter() const { return Load()->writer; }

void Logger::SetWriter(std::shared_ptr<Writer> sink) {
  // The core is not rebuilt here, so JSON records keep going through the core built by the last
  // Configure.
  Change([&](LoggerState& s) {
    if (s.writer) static_cast<void>(s.writer->Close());  // replaced either way
    s.writer = NopCloser(std::move(sink));
  });
}

base::Error Logger::Sync() {
  const auto s = Load();
  // Returns an empty error when there is no core; nothing else is synced.
  return s->core ? s->core->Sync() : base::Error();
}

std::shared_ptr<Log> Logger::With(const OptionList& options) const {
  // The child starts from a copy of the current snapshot, so options never change the parent. Null
  // options are skipped.
  auto child = std::make_shared<Logger>(LoggerState(*Load()));
  for (const auto& option : options) {
    if (option) option->Apply(*child);
  }
  return child;
}

bool Logger::Enabled(const LogLevel& level) const { return LevelAdmits(Load()->config.LogLevel, level); }

// `extra_depth` cannot move a position captured at the call site; see logger.h.
void Logger::Emit(const LogLevel& level, std::string_view txid, const contextutil::Context* ctx,
                  const std::string& message, const char* file, int line, int /*extra_depth*/) {
  const auto s = Load();
  // Any format other than the JSON one takes the text path, including an empty or unknown value.
  // The context and event data are not used there.
  if (s->config.LogFormat != kJsonFormat) {
    WriteText(*s, txid, file, line, level.name, message);
    return;
  }
  // The plain forms take the logger's own context, when an option set one.
  if (ctx == nullptr && s->context) ctx = &*s->context;
  LogContent content;
  content.Event.Message = message;
  if (s->event_data) content.Event.Data.emplace(s->event_data->first, s->event_data->second);
  content.Resource = ResourceFrom(ctx, txid);
  content.Event.Date = Now(s->config.Clock);
  // For example, a level name " INFO\n" becomes "INFO".
  content.Event.LogLevel = std::string(base::Trim(level.name, kLineSpace));
  WriteJson(*s, CoreLevelFor(level), content, file, line);
}

void Logger::EmitEvent(const contextutil::Context* ctx, const Event& event, const char* file, int line) {
  const auto s = Load();
  // The Resource comes only from ctx with an empty txid. The logger's own context is not consulted
  // here.
  LogContent content{event, ResourceFrom(ctx, "")};
  if (s->config.LogFormat == kJsonFormat) {
    content.Event.Date = Now(s->config.Clock);
    content.Event.LogLevel = std::string(base::Trim(event.LogLevel, kLineSpace));
    // Always written at the core's info level, whatever the event's own LogLevel string says.
    WriteJson(*s, CoreLevel::kInfoLevel, content, file, line);
    return;
  }
  base::Result<std::string> encoded = EncodeJson(content);
  // In text layout the whole content becomes the message as JSON. If encoding fails, a field
  // description is used instead.
  const std::string message = encoded.error() ? DescribeWithFields(content) : std::move(encoded.value());
  WriteText(*s, "", file, line, event.LogLevel, message);
}

}  // namespace logger
