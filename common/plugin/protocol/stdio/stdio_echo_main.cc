// Copies standard input to standard output through the protocol's streams,
// one write per piece read: a check that bytes pass unchanged (no text-mode
// line-end translation) on the platform it runs on.

#include "common/plugin/protocol/stdio/stdio.h"

int main() {
  auto in = protocol::stdio::StandardInput();
  auto out = protocol::stdio::StandardOutput();
  char buf[4096];
  for (;;) {
    base::Result<size_t> got = in->Read(buf, sizeof buf);
    if (got.error()) return 2;
    if (got.value() == 0) return 0;
    if (out->Write(std::string_view(buf, got.value()))) return 3;
  }
}
