#pragma once
// UTF-8 and UTF-16 helpers. Invalid input never fails: each invalid byte (or
// lone surrogate) reads as U+FFFD, one unit at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr uint32_t kRuneError = 0xFFFD;

// Decodes the first rune of `s` into `*rune`; returns the bytes it used
// (1 for an invalid byte, which reads as kRuneError; 0 only for empty input).
size_t Utf8Decode(std::string_view s, uint32_t* rune);
// Bytes taken by the first rune (at least 1 for non-empty input).
size_t Utf8RuneLength(std::string_view s);
size_t Utf8RuneCount(std::string_view s);
// The first `n` runes of `s`.
std::string Utf8Prefix(std::string_view s, size_t n);
void Utf8Append(std::string& out, uint32_t rune);
std::string Utf8Encode(uint32_t rune);
// Whether a rune is printable as it is in a quoted text (letters, marks,
// numbers, punctuation, symbols and the ASCII space).
bool Utf8IsPrint(uint32_t rune);

std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace base
