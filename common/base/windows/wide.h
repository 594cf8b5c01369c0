#pragma once
// UTF-8 and the UTF-16 of Windows (wchar_t is 16 bits there).

#include <string>
#include <string_view>

namespace base {

std::wstring Widen(std::string_view text);
std::string Narrow(const wchar_t* text, size_t length);

}  // namespace base
