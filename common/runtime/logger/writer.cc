/*
 * Implements the basic sinks behind Writer: a wrapper that ignores Close, raw standard output and
 * error, a sink that drops bytes, and a mutex-guarded in-memory buffer. The stream, discard and
 * memory factories each return one process-wide instance made on first call, so all callers share
 * it and closing it through any holder has no effect.
 */
#include "common/runtime/logger/writer.h"

#include "common/runtime/logger/std_stream.h"

namespace logger {
namespace {

class NopCloseWriter : public Writer {
 public:
  explicit NopCloseWriter(std::shared_ptr<Writer> inner) : inner_(std::move(inner)) {}
  base::Error Write(std::string_view bytes) override { return inner_->Write(bytes); }
  // Close is swallowed so the inner writer stays usable for its other holders; Sync still passes
  // through.
  base::Error Close() override { return {}; }
  base::Error Sync() override { return inner_->Sync(); }

 private:
  std::shared_ptr<Writer> inner_;
};

class StdStreamWriter : public Writer {
 public:
  explicit StdStreamWriter(StdStream stream) : stream_(stream) {}
  base::Error Write(std::string_view bytes) override { return WriteStdStream(stream_, bytes); }
  base::Error Close() override { return {}; }

 private:
  StdStream stream_;
};

class Discard : public Writer {
 public:
  base::Error Write(std::string_view) override { return {}; }
  base::Error Close() override { return {}; }
};

}  // namespace

std::shared_ptr<Writer> NopCloser(std::shared_ptr<Writer> inner) {
  // A null inner becomes the shared discard sink, so the wrapper never calls through null.
  if (!inner) inner = DiscardWriter();
  return std::make_shared<NopCloseWriter>(std::move(inner));
}

std::shared_ptr<Writer> StdoutWriter() {
  // Function-local static: created once, thread-safely, on the first call.
  static const auto writer = std::make_shared<StdStreamWriter>(StdStream::kOut);
  return writer;
}

std::shared_ptr<Writer> StderrWriter() {
  static const auto writer = std::make_shared<StdStreamWriter>(StdStream::kErr);
  return writer;
}

std::shared_ptr<Writer> DiscardWriter() {
  static const auto writer = std::make_shared<Discard>();
  return writer;
}

base::Error MemoryWriter::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  // Appending under the lock keeps concurrent records from interleaving within one write.
  data_.append(bytes);
  return {};
}

std::string MemoryWriter::Contents() const {
  std::lock_guard lock(mu_);
  // Returns a copy taken under the lock.
  return data_;
}

void MemoryWriter::Clear() {
  std::lock_guard lock(mu_);
  data_.clear();
}

std::shared_ptr<MemoryWriter> MemoryOutput() {
  static const auto sink = std::make_shared<MemoryWriter>();
  return sink;
}

}  // namespace logger
