#pragma once
// Process-wide protections that Windows applies to everything the plugin
// opens or loads afterwards, set first thing at start-up.

#include <string>
#include <vector>

namespace pluginUtils {

// Asks Windows, where it has them, to follow no junction or link that a
// non-administrator made (RedirectionGuard), and to load no image from a
// remote share or of low integrity, preferring System32 for every DLL.
// What Windows refuses is kept for RefusedProcessMitigations; refusals
// change nothing else. Called once, before anything acts on a file.
void ApplyProcessMitigations();

// One text for each protection Windows refused at start-up: its policy
// name, ": " and the reason.
const std::vector<std::string>& RefusedProcessMitigations();

}  // namespace pluginUtils
