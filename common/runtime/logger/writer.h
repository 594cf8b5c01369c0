#pragma once
// Byte sinks that text records and structured entries are written to.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace logger {

// A byte sink that can be closed. Each record arrives in one Write call;
// implementations must accept calls from several threads at once.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual base::Error Write(std::string_view bytes) = 0;
  virtual base::Error Close() = 0;
  virtual base::Error Sync() { return {}; }
};

// `inner` wrapped so that closing does nothing; writes and syncs pass through.
std::shared_ptr<Writer> NopCloser(std::shared_ptr<Writer> inner);

// The process's standard output and standard error. Each write goes to the
// operating system as it is (no C runtime buffering or newline translation).
std::shared_ptr<Writer> StdoutWriter();
std::shared_ptr<Writer> StderrWriter();

// A sink that drops every byte.
std::shared_ptr<Writer> DiscardWriter();

// The process-wide in-memory sink behind the "memory://" address that
// JSON-layout loggers with destination MEMORY write to.
class MemoryWriter : public Writer {
 public:
  base::Error Write(std::string_view bytes) override;
  base::Error Close() override { return {}; }
  std::string Contents() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::string data_;
};
std::shared_ptr<MemoryWriter> MemoryOutput();

}  // namespace logger
