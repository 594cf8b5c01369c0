#pragma once
// Test helper: gunzips with zlib, an independent reader of our gzip output.

#include <string>
#include <string_view>

namespace logger {

// The decompressed bytes, or an error text starting with "!" when zlib rejects the input.
std::string Gunzip(std::string_view gz);
std::string ReadFile(const std::string& path);

}  // namespace logger
