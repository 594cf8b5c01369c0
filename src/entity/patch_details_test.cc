#include "src/entity/patch_details.h"

#include <gtest/gtest.h>

namespace entity {
namespace {

// The way the assessment handler hands the lists on: marks set on the
// service's elements after the hand-over are in the reply.
TEST(PatchDetailsTest, ListsHandedToTheMessageShareElements) {
  PatchDetails details;
  details.InstalledPatches = patching::NewList<patching::AssessmentPatchDetails>({{}, {}});
  details.HistoricalPatches = patching::NewList<patching::HistoricalPatchDetails>();

  patching::AssessmentMessage m;
  m.InstalledPatches = details.InstalledPatches;
  m.MissingPatches = details.MissingPatches;
  m.HistoricalPatches = details.HistoricalPatches;
  (*details.InstalledPatches)[1].PatchInstalledBy = "marked";

  const std::string json = patching::Encode(m);
  EXPECT_NE(json.find("\"patchInstalledBy\":\"marked\""), std::string::npos);
  EXPECT_NE(json.find("\"missingPatches\":null,\"historicalPatches\":[]"), std::string::npos);
  EXPECT_EQ(m.InstalledPatches->data(), details.InstalledPatches->data());
}

}  // namespace
}  // namespace entity
