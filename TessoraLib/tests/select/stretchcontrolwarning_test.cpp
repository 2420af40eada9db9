// The stretch control's last word: islands its cuts left overlapping
// themselves are reported to the user as a warning, never silently.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "select/ctaskselect.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CTessora;
using NTZR::NewVal;

// The message callback appends here. StretchControlWarningsOn empties the list before each run, so
// a test sees just its own warnings.
std::vector<std::string> g_warnings;

// The Mosaic tool's keys at the panel's defaults, "Stretch Control" on.
CRef MosaicWithStretchControl() {
  CRef keys = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  keys->Add("QuasiDevelopable.Developability", NewVal(0.5));
  keys->Add("QuasiDevelopable.IslandPolyNBMin", NewVal(2));
  keys->Add("QuasiDevelopable.Straighten", NewVal(true));
  keys->Add("HandleCutter", NewVal(true));
  keys->Add("StretchLimiter", NewVal(true));
  // The table entry is added before the dotted keys that store values under it.
  NTZR::CVal::AddFormatted(*keys, "#SkeletonUnoverlap table");
  keys->Add("SkeletonUnoverlap.SegLevel", NewVal(1));
  keys->Add("SkeletonUnoverlap.FromRoot", NewVal(true));
  keys->Add("SkeletonUnoverlap.Smooth", NewVal(2));
  keys->Add("FlatteningMode", NewVal(0));
  keys->Add("SQS", NewVal(0.5 * 0.05 / 0.7));
  keys->Add("SQP", NewVal(0.5));
  keys->Add("AQS", NewVal(0.5 * 0.00025 / 0.7));
  keys->Add("AQP", NewVal(0.5));
  return keys;
}

std::vector<std::string> StretchControlWarningsOn(const char* file) {
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(file);
  CTessora lib;
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  g_warnings.clear();
  // Starts from the callbacks already set, so only Message is replaced. This happens after the
  // mesh is built, which keeps messages from the build out of the list.
  CTessora::Callbacks callbacks = lib.GetCallbacks();
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    // Both the level and the opening words must match; other warnings raised by the same task are
    // ignored and cannot upset the counts in the tests.
    if (level == CTessora::MESSAGE_WARNING && text.starts_with("Stretch Control"))
      g_warnings.push_back(text);
  };
  lib.SetCallbacks(callbacks);
  CRef select = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  select->Add("PrimType", NewVal("Edge"));
  select->Add("Select", NewVal(true));
  select->Add("ResetBefore", NewVal(true));
  // The Mosaic keys travel as a nested table under "Auto", inside the selection task's own
  // parameters.
  select->Add("Auto", MosaicWithStretchControl());
  NTZR::CDataRepport report;
  lib.Do(CRef(new NTZR::CTaskSelect(select)), report);
  return g_warnings;
}

TEST(StretchControlWarningTest, IslandsStillOverlappingAfterItsCutsAreCountedInAWarning) {
  // A broken CAD part: some of its mosaic charts overlap whatever the cuts.
  const std::vector<std::string> warnings = StretchControlWarningsOn("motor_cad_broken.obj");
  ASSERT_EQ(warnings.size(), 1u);
  // The whole text must match. The count cannot be zero or have a leading zero, and the optional
  // letters admit both "1 island still overlaps itself" and "3 islands still overlap themselves".
  EXPECT_TRUE(std::regex_match(warnings[0],
                               std::regex("Stretch Control: [1-9][0-9]* islands? still overlaps? "
                                          "(itself|themselves) after its cuts; the unfold "
                                          "names any island it cannot lay out without "
                                          "overlap\\.")))
      << warnings[0];
}

TEST(StretchControlWarningTest, CleanClosedMeshGivesNoWarning) {
  // The helper's filter makes this a check for stretch control warnings alone.
  EXPECT_TRUE(StretchControlWarningsOn("blobby_shuffled_orientation.obj").empty());
}

}  // namespace
