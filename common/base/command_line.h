#pragma once
// Joining a program and its arguments into one Windows command line that the
// C runtime and CommandLineToArgvW split back into the same strings.

#include <string>
#include <vector>

namespace base {

// One argument after the program name: as it is when it holds no blank, tab,
// double quote or backslash; otherwise every double quote gets a backslash,
// as do the backslashes right before it, and an argument with blanks or tabs
// is enclosed in double quotes (its trailing backslashes doubled, so the
// closing quote stays a quote). The empty argument is "".
std::string QuoteArgument(const std::string& arg);

// The program name is split by other rules (no backslash escapes): it is
// enclosed in double quotes when it holds a blank or tab or is empty.
std::string QuoteProgramName(const std::string& program);

// The program name, then each argument, separated by single blanks.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace base
