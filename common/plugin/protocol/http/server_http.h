#pragma once
// The plugin protocol carried as HTTP/1.1: one request read from a byte
// source, replies written to a byte sink.

#include <memory>

#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/server.h"

namespace protocol::http {

// A server over `source` (the request) and `sink` (the replies).
std::shared_ptr<protocol::Server> NewServer(std::shared_ptr<ByteSource> source,
                                            std::shared_ptr<ByteSink> sink);

}  // namespace protocol::http
