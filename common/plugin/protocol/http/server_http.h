#pragma once
// The plugin protocol carried as HTTP/1.1: one request read from a byte
// source, replies written to a byte sink.

#include <cstddef>
#include <memory>

#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/server.h"

namespace protocol::http {

// A request's body is read whole with its head; one of more bytes is a read
// failure with this text. A task input is a few kilobytes.
inline constexpr size_t kMaxBodyBytes = size_t{1} << 20;
inline constexpr char kErrBodyTooLarge[] = "http: request body too large";

// A server over `source` (the request) and `sink` (the replies).
std::shared_ptr<protocol::Server> NewServer(std::shared_ptr<ByteSource> source,
                                            std::shared_ptr<ByteSink> sink);

}  // namespace protocol::http
