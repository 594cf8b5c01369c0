#pragma once
// The plugin's logger: the `Log` interface, the process-wide registry of
// named loggers and the operations that create, reconfigure and fetch them.
//
// A record is built only when the logger's level admits it: the templated
// wrappers test `Enabled` before any argument is formatted, then fill the
// format printf-style and hand the message to `Emit`.
//
// Caller positions are captured where the format text converts to `Format`,
// i.e. at the call of the logging operation. The "caller level" of the
// WithLevel forms and Config::RelativeCallDepth ask to move that position
// further out; without a call stack that cannot be done, so they are passed
// along to `Emit` and otherwise have no effect.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/base/format.h"
#include "common/contextutil/context.h"
#include "common/runtime/logger/config.h"
#include "common/runtime/logger/event.h"
#include "common/runtime/logger/level.h"
#include "common/runtime/logger/writer.h"

namespace logger {

// A format text with the source position of the code that wrote it.
struct Format {
  Format(const char* t, const char* f = __builtin_FILE(), int l = __builtin_LINE())
      : text(t ? t : ""), file(f), line(l) {}
  Format(std::string_view t, const char* f = __builtin_FILE(), int l = __builtin_LINE())
      : text(t), file(f), line(l) {}
  Format(const std::string& t, const char* f = __builtin_FILE(), int l = __builtin_LINE())
      : text(t), file(f), line(l) {}

  std::string_view text;
  const char* file;  // null when unknown
  int line;
};

class Log;
class Logger;

// Changes a logger made by `With`.
class Option {
 public:
  virtual ~Option() = default;
  virtual void Apply(Logger& logger) const = 0;
};
using OptionList = std::vector<std::shared_ptr<const Option>>;

class Log {
 public:
  virtual ~Log() = default;

  template <class... A>
  void Trace(std::string_view txid, Format f, const A&... args) { Record(kTrace, txid, nullptr, 0, nullptr, f, args...); }
  template <class... A>
  void TraceC(const contextutil::Context& ctx, Format f, const A&... args) { Record(kTrace, {}, &ctx, 0, nullptr, f, args...); }
  template <class... A>
  void TraceWithLevel(std::string_view txid, int caller_level, Format f, const A&... args) { Record(kTrace, txid, nullptr, caller_level, nullptr, f, args...); }

  template <class... A>
  void Debug(std::string_view txid, Format f, const A&... args) { Record(kDebug, txid, nullptr, 0, nullptr, f, args...); }
  template <class... A>
  void DebugC(const contextutil::Context& ctx, Format f, const A&... args) { Record(kDebug, {}, &ctx, 0, nullptr, f, args...); }
  template <class... A>
  void DebugWithLevel(std::string_view txid, int caller_level, Format f, const A&... args) { Record(kDebug, txid, nullptr, caller_level, nullptr, f, args...); }

  template <class... A>
  void Info(std::string_view txid, Format f, const A&... args) { Record(kInfo, txid, nullptr, 0, nullptr, f, args...); }
  template <class... A>
  void InfoC(const contextutil::Context& ctx, Format f, const A&... args) { Record(kInfo, {}, &ctx, 0, nullptr, f, args...); }
  template <class... A>
  void InfoWithLevel(std::string_view txid, int caller_level, Format f, const A&... args) { Record(kInfo, txid, nullptr, caller_level, nullptr, f, args...); }

  template <class... A>
  void Warn(std::string_view txid, Format f, const A&... args) { Record(kWarn, txid, nullptr, 0, nullptr, f, args...); }
  template <class... A>
  void WarnC(const contextutil::Context& ctx, Format f, const A&... args) { Record(kWarn, {}, &ctx, 0, nullptr, f, args...); }
  template <class... A>
  void WarnWithLevel(std::string_view txid, int caller_level, Format f, const A&... args) { Record(kWarn, txid, nullptr, caller_level, nullptr, f, args...); }

  // The message starts with `code` and a space.
  template <class... A>
  void Error(std::string_view txid, std::string_view code, Format f, const A&... args) { Record(kError, txid, nullptr, 0, &code, f, args...); }
  template <class... A>
  void ErrorC(const contextutil::Context& ctx, std::string_view code, Format f, const A&... args) { Record(kError, {}, &ctx, 0, &code, f, args...); }
  template <class... A>
  void ErrorWithLevel(std::string_view txid, int caller_level, std::string_view code, Format f, const A&... args) { Record(kError, txid, nullptr, caller_level, &code, f, args...); }

  // Writes a FATAL record; the process goes on.
  template <class... A>
  void Fatal(std::string_view txid, std::string_view code, Format f, const A&... args) { Record(kFatal, txid, nullptr, 0, &code, f, args...); }
  template <class... A>
  void FatalC(const contextutil::Context& ctx, std::string_view code, Format f, const A&... args) { Record(kFatal, {}, &ctx, 0, &code, f, args...); }
  template <class... A>
  void FatalWithLevel(std::string_view txid, int caller_level, std::string_view code, Format f, const A&... args) { Record(kFatal, txid, nullptr, caller_level, &code, f, args...); }

  // Writes `event` whatever the level. `ctx` may be null.
  void LogEvent(const contextutil::Context* ctx, const Event& event,
                const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    EmitEvent(ctx, event, file, line);
  }

  // The level in force (INFO when the configured one has no name).
  virtual LogLevel GetLogLevel() const = 0;
  virtual std::shared_ptr<Writer> GetWriter() const = 0;
  // Closes the current writer and writes text records to `sink` from now on;
  // closing the logger's writer later does not close `sink`.
  virtual void SetWriter(std::shared_ptr<Writer> sink) = 0;
  // Flushes the structured core.
  virtual base::Error Sync() = 0;
  // A new, unregistered logger sharing this one's outputs, changed by `options`.
  virtual std::shared_ptr<Log> With(const OptionList& options) const = 0;

 protected:
  virtual bool Enabled(const LogLevel& level) const = 0;
  virtual void Emit(const LogLevel& level, std::string_view txid, const contextutil::Context* ctx,
                    const std::string& message, const char* file, int line, int extra_depth) = 0;
  virtual void EmitEvent(const contextutil::Context* ctx, const Event& event, const char* file,
                         int line) = 0;

 private:
  // Every record is one line: a value with a line break in it (a task
  // input, a program's output) would otherwise start a forged record.
  static constexpr bool kEscapeValues = true;

  template <class... A>
  void Record(const LogLevel& level, std::string_view txid, const contextutil::Context* ctx,
              int depth, const std::string_view* code, const Format& f, const A&... args) {
    if (!Enabled(level)) return;
    const std::array<base::FmtArg, sizeof...(A)> list{base::FmtArg(args)...};
    std::string message;
    if (code != nullptr) {
      std::string joined;
      joined.reserve(code->size() + 1 + f.text.size());
      joined.append(*code).append(1, ' ').append(f.text);
      base::AppendFormat(message, joined, list, nullptr, kEscapeValues);
    } else {
      base::AppendFormat(message, f.text, list, nullptr, kEscapeValues);
    }
    Emit(level, txid, ctx, message, f.file, f.line, depth);
  }
};

// Makes and registers the logger named by `config`. When the name is taken,
// the registered logger is kept and the error is
// "LoggerAlreadyInitialized for name :: <name> and File :: <file>".
base::Result<std::shared_ptr<Log>> Create(const Config& config);
// Reconfigures the logger registered under the name in place, or creates it.
base::Result<std::shared_ptr<Log>> Update(const Config& config);
// The logger registered under the process name, created with an empty
// configuration when there is none.
std::shared_ptr<Log> Get();
// The logger registered under `name` (empty: the process name). An unknown
// name other than the process name gives "logger with Name: <name> does not exist".
base::Result<std::shared_ptr<Log>> GetViaName(std::string_view name);

}  // namespace logger
