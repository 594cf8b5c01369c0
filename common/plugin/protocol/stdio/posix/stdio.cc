/*
 * Standard input and output on POSIX as protocol streams, using raw read and write calls on the
 * descriptors.
 */
#include "common/plugin/protocol/stdio/stdio.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "common/base/format.h"

namespace protocol::stdio {
namespace {

class StdinSource final : public ByteSource {
 public:
  base::Result<size_t> Read(char* buf, size_t len) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, len);
      // 0 is end of input and is returned as is; a call interrupted by a signal before any byte
      // arrived is retried.
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      return base::Errorf("read standard input: %s", strerror(errno));
    }
  }
};

class StdoutSink final : public ByteSink {
 public:
  base::Error Write(std::string_view bytes) override {
    // Anything the C runtime still buffers must come first.
    std::fflush(stdout);
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return base::Errorf("write standard output: %s", strerror(errno));
      }
      // write may take fewer bytes than asked; the loop goes on from where it stopped until all
      // are out.
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<ByteSource> StandardInput() { return std::make_shared<StdinSource>(); }
std::shared_ptr<ByteSink> StandardOutput() { return std::make_shared<StdoutSink>(); }

}  // namespace protocol::stdio
