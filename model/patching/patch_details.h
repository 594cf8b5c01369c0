#pragma once
// The three patch lists of one assessment, as the update-agent service
// returns them; never encoded. Each list is absent when the service could
// not read it. The pending-reboot step marks the patches in place, and the
// assessment handler then moves the lists into its AssessmentMessage, whose
// fields of the same names they become.

#include "model/patching/assessment_message.h"

namespace patching {

struct PatchDetails {
  AssessmentPatchList InstalledPatches;
  AssessmentPatchList MissingPatches;
  HistoricalPatchList HistoricalPatches;
};

}  // namespace patching
