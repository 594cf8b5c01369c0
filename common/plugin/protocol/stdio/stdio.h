#pragma once
// The process's standard input and output as byte streams, in binary mode.

#include <memory>

#include "common/plugin/protocol/byte_stream.h"

namespace protocol::stdio {

// Raw reads from standard input; a closed or broken pipe reads as its end.
std::shared_ptr<ByteSource> StandardInput();
// Each write reaches standard output whole before it returns.
std::shared_ptr<ByteSink> StandardOutput();

}  // namespace protocol::stdio
