#pragma once
// Content-Type detection from a body's first bytes, by the signatures web
// clients use: HTML, XML, PDF, images, audio, video, fonts, archives, then
// plain text or "application/octet-stream".

#include <string>
#include <string_view>

namespace protocol::http {

inline constexpr size_t kSniffLength = 512;

// Looks at the first kSniffLength bytes of `data`.
std::string DetectContentType(std::string_view data);

}  // namespace protocol::http
