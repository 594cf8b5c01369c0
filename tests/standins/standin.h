#pragma once
// Shared by the stand-ins of the Wine tests: the command line as the program
// received it, the scenario file and the journal.
//
// Scenario (file named by STANDIN_SCENARIO): one "key=value" per line.
// Journal (file named by STANDIN_JOURNAL): one line per run, the program's
// name and its arguments separated by tab characters, in UTF-8; and, where
// STANDIN_PLACES names a file, one line per run there with the program's
// name, its current folder and its PATH, separated by tabs.

#include <map>
#include <string>
#include <vector>

namespace standin {

// The arguments after the program name, split as CommandLineToArgvW does.
std::vector<std::string> Arguments();
std::map<std::string, std::string> Scenario();
void Journal(const std::string& name, const std::vector<std::string>& args);
// The scenario's number for `key`, or `fallback`.
int ExitCode(const std::map<std::string, std::string>& scenario, const std::string& key, int fallback);

}  // namespace standin
