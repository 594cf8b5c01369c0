#pragma once
// Source positions in their short form: the last directory and the file.

#include <string>
#include <string_view>

namespace logger {

// The part of `path` after the second "/" from the end; all of it when it
// has fewer than two.
std::string_view TrimmedPath(std::string_view path);

// "dir/file:line:" for the text layout; "????:0:" when `file` is null.
void AppendTextCaller(std::string& out, const char* file, int line);
// "dir/file:line" for the JSON layout; "undefined" when `file` is null.
std::string JsonCaller(const char* file, int line);

}  // namespace logger
