#pragma once
// UTF-16 to UTF-8 for the Windows-facing files of this folder.

#include <string>

namespace util {

std::string WideToUtf8(const wchar_t* text, size_t length);

}  // namespace util
