#pragma once
// The three patch lists of one assessment, as the update-agent service
// returns them. Never encoded.
//
// Each list is a shared handle (see model/patching/shared_list.h): null when
// the list is absent, and copying a handle into an AssessmentMessage shares
// the elements, so marks that the pending-reboot step sets on them through
// this record show in the encoded reply without copying the patches.

#include "model/patching/assessment_message.h"

namespace entity {

struct PatchDetails {
  patching::AssessmentPatchList InstalledPatches;
  patching::AssessmentPatchList MissingPatches;
  patching::HistoricalPatchList HistoricalPatches;
};

}  // namespace entity
