#pragma once
// The output of a program the plugin starts (DISM, expand, PowerShell), as
// UTF-8. Windows' tools write to a pipe in the console's OEM code page (850
// on a German endpoint, 866 on a Russian one, 932 on a Japanese one), in
// UTF-8 where the endpoint uses UTF-8 for it, and some in UTF-16; the
// replies and the log carry UTF-8.

#include <functional>
#include <string>
#include <string_view>

namespace base {

// Converts bytes of the code page that programs write in to UTF-8.
using CodePageDecoder = std::function<std::string(std::string_view bytes)>;

// UTF-16LE when `bytes` start with its byte-order mark (which is dropped) or
// are plainly UTF-16 (an even count and every second byte zero); else the
// bytes themselves when they are valid UTF-8 (ASCII output so stays
// byte for byte); else `from_code_page` of them.
std::string DecodeToolOutput(std::string_view bytes, const CodePageDecoder& from_code_page);

// With the system's code page of program output (platform code): the
// console's output code page when the plugin has a console, else the OEM
// code page; outside Windows the bytes stay as they are.
std::string DecodeToolOutput(std::string_view bytes);
std::string FromToolCodePage(std::string_view bytes);

}  // namespace base
