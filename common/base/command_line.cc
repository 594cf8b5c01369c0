/*
 * Quotes arguments and the program name for a Windows command line and joins them with blanks.
 * Only arguments get backslash escapes, because backslashes in the program name are taken
 * literally.
 */
#include "common/base/command_line.h"

namespace base {

std::string QuoteArgument(const std::string& arg) {
  if (arg.empty()) return "\"\"";
  const bool blanks = arg.find_first_of(" \t") != std::string::npos;
  const bool escapes = arg.find_first_of("\"\\") != std::string::npos;
  // With nothing to escape or enclose, the argument goes out unchanged.
  if (!blanks && !escapes) return arg;
  std::string out;
  out.reserve(arg.size() + 8);
  if (blanks) out.push_back('"');
  size_t slashes = 0;  // backslashes just before the current character
  for (const char c : arg) {
    // Backslashes are copied as they come and counted. At a quote, the n backslashes already
    // written get n+1 more, so a\"b becomes a\\\"b: three backslashes, then the quote.
    if (c == '\\') {
      ++slashes;
    } else {
      // Backslashes are literal unless a double quote follows them.
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out.push_back(c);
  }
  if (blanks) {
    out.append(slashes, '\\');
    out.push_back('"');
  }
  return out;
}

std::string QuoteProgramName(const std::string& program) {
  if (program.empty() || program.find_first_of(" \t") != std::string::npos) return "\"" + program + "\"";
  return program;
}

std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = QuoteProgramName(program);
  for (const std::string& arg : args) {
    line.push_back(' ');
    line += QuoteArgument(arg);
  }
  return line;
}

}  // namespace base
