#include "common/plugin/protocol/stdio/stdio.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "common/base/file.h"
#include "common/base/format.h"

namespace protocol::stdio {
namespace {

// "<what>: <the system's text for the error>".
base::Error SystemFailure(const char* what, DWORD code) {
  const std::string text = base::SystemErrorText(code);
  if (text.empty()) return base::Errorf("%s: Windows error %d", what, static_cast<unsigned>(code));
  return base::Errorf("%s: %s", what, text);
}

// Text mode would turn "\r\n" into "\n" on the way in and "\n" into "\r\n"
// on the way out; the protocol's bytes must pass unchanged.
void SetBinary(FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

class StdinSource final : public ByteSource {
 public:
  base::Result<size_t> Read(char* buf, size_t len) override {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
      return base::NewError("read standard input: no standard input handle");
    }
    const DWORD want = len > 0x10000 ? 0x10000 : static_cast<DWORD>(len);
    DWORD got = 0;
    if (!ReadFile(in, buf, want, &got, nullptr)) {
      const DWORD code = GetLastError();
      // The writer closing its end of the pipe is the end of the request.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
      return SystemFailure("read standard input", code);
    }
    return got;
  }
};

class StdoutSink final : public ByteSink {
 public:
  base::Error Write(std::string_view bytes) override {
    // Anything the C runtime still buffers must come first.
    std::fflush(stdout);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
      return base::NewError("write standard output: no standard output handle");
    }
    while (!bytes.empty()) {
      const DWORD want = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
      DWORD wrote = 0;
      if (!WriteFile(out, bytes.data(), want, &wrote, nullptr)) {
        return SystemFailure("write standard output", GetLastError());
      }
      if (wrote == 0) return base::NewError("write standard output: nothing written");
      bytes.remove_prefix(wrote);
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<ByteSource> StandardInput() {
  SetBinary(stdin);
  return std::make_shared<StdinSource>();
}

std::shared_ptr<ByteSink> StandardOutput() {
  SetBinary(stdout);
  return std::make_shared<StdoutSink>();
}

}  // namespace protocol::stdio
