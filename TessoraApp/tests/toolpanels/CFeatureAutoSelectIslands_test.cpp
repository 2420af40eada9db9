/*
 * Checks which islands a panel's select button picks under its polygon count and area filters. The
 * fixture builds three islands with known counts and areas and switches the four filters off, so a
 * test turns on just what it needs. Select() presses the button and returns the ids sent in the
 * command, while SelectedIslands() reads the mesh afterwards; comparing both shows that the
 * command was right and that it took effect.
 */
#include "toolpanels/CFeatureAutoSelectIslands.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/flaggedelements.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureAutoSelectIslands;

// Islands of a polygon count and a UV area each, UVW = XYZ: island 0 ten
// cells of 0.02 x 0.02 (area 0.004), island 1 eleven cells of 0.1 x 0.1
// (0.11), island 2 one rectangle of 0.5 x 0.1 (exactly 0.05 in doubles).
class CFeatureAutoSelectIslandsTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    // The grids start at x 0, 10 and 20 and are at most 1.1 wide, so they never touch and become
    // separate islands. The tests count on them being numbered in this order.
    AddGrid(5, 2, 0.02, 0.02, 0.0);
    AddGrid(11, 1, 0.1, 0.1, 10.0);
    AddGrid(1, 1, 0.5, 0.1, 20.0);
    NTZR::CProgress progress;
    world->Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
    world->SetElementMode(kIslandMode);
    // The filters start from a known state, whatever the program's defaults are.
    for (const char* filter :
         {"PolyCountLessThanOn", "PolyCountMoreThanOn", "AreaLessThanOn", "AreaMoreThanOn"}) {
      Set(filter, NewVal(false));
    }
  }

  void AddGrid(std::uint32_t columns, std::uint32_t rows, double width, double height, double x) {
    // Quads index the shared position list, so a later grid's corners are offset by the points
    // already there.
    const auto first = static_cast<std::uint32_t>(positions.size());
    // There is one more point than cells in both directions, hence the inclusive bounds.
    for (std::uint32_t j = 0; j <= rows; ++j) {
      for (std::uint32_t i = 0; i <= columns; ++i)
        positions.push_back({x + i * width, j * height, 0});
    }
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < columns; ++i) {
        const std::uint32_t c = first + j * (columns + 1) + i;
        // The corners go around the cell: in the 5 x 2 grid, the cell at column 2 of row 1 has c =
        // 0 + 1 * 6 + 2 = 8 and the corners 8, 9, 15, 14.
        quads.push_back({c, c + 1, c + columns + 2, c + columns + 1});
      }
    }
  }
  void Set(const std::string& name, const NTZR::CRef& value) {
    world->SetVar("Vars.AutoSelectIslands." + name, value);
  }
  std::vector<int> Select() {
    world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_ISLAND_SELECT_UI);
    EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SELECT});
    // The expectation above does not stop the test, so an empty list must not be indexed.
    if (world->App().issued.empty()) return {};
    const CVal& parameters = *world->App().issued[0].parameters;
    EXPECT_EQ(parameters.GetStringByPath("PrimType"), "Island");
    for (const char* option : {"Select", "ResetBefore", "List"}) {
      EXPECT_TRUE(parameters.GetBoolByPath(option)) << option;
    }
    return parameters.GetIntsByPath("IDs");
  }
  std::vector<int> SelectedIslands() {
    std::vector<int> ids;
    for (const std::uint32_t i : NTZRTest::SelectedIslands(world->Mesh())) ids.push_back(int(i));
    return ids;
  }

  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
};

TEST_F(CFeatureAutoSelectIslandsTest, EveryFilterThatIsOnKeepsTheIslandsOnItsBound) {
  ASSERT_EQ(world->Mesh().GetIslandsNB(), 3u);
  const double rectangle = world->Mesh().GetIsland(2).GetDoubleByPath("AreaUV");
  // The cases below put a bound exactly on this area, so it has to equal the literal 0.05 to the
  // last bit.
  ASSERT_EQ(rectangle, 0.05);
  struct SCase {
    const char* name;
    const char* filter;
    NTZR::CRef bound;
    std::vector<int> kept;
  };
  // The islands have 10, 11 and 1 polygons and areas of 0.004, 0.11 and 0.05. Both kinds of bound
  // are inclusive: a maximum of 10 and a minimum of 10 both keep island 0, and a minimum area one
  // double above 0.05 drops island 2.
  const SCase cases[] = {
      {"every filter off", nullptr, NTZR::CRef(), {0, 1, 2}},
      {"max 10 polygons", "PolyCountLessThan", NewVal(10), {0, 2}},
      {"min 10 polygons", "PolyCountMoreThan", NewVal(10), {0, 1}},
      {"min area 0.05", "AreaMoreThan", NewVal(0.05), {1, 2}},
      {"min area just above 0.05", "AreaMoreThan", NewVal(std::nextafter(0.05, 1.0)), {1}},
      {"max area 0.05", "AreaLessThan", NewVal(0.05), {0, 2}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.filter != nullptr) {
      Set(c.filter, c.bound);
      Set(std::string(c.filter) + "On", NewVal(true));
    }
    EXPECT_EQ(Select(), c.kept);
    EXPECT_EQ(SelectedIslands(), c.kept) << "the selection is replaced";
    // Switched off again, since filters that stay on would combine with the next case.
    if (c.filter != nullptr) Set(std::string(c.filter) + "On", NewVal(false));
  }
  // Two filters together.
  Set("PolyCountLessThan", NewVal(10));
  Set("PolyCountLessThanOn", NewVal(true));
  Set("AreaMoreThan", NewVal(0.05));
  Set("AreaMoreThanOn", NewVal(true));
  // The count filter keeps islands 0 and 2 and the area filter 1 and 2; only island 2 passes both.
  EXPECT_EQ(Select(), std::vector<int>{2});
}

TEST_F(CFeatureAutoSelectIslandsTest, HiddenIslandsAndOtherElementModesAreNeverSelected) {
  CVal hide(CVal::TYPE_TABLE);
  hide.Add("PrimType", NewVal("Island"));
  hide.Add("Hide", NewVal(true));
  hide.Add("UseList", NewVal(std::vector<int>{1}));
  world->World().RunCommand(28, hide);
  EXPECT_EQ(Select(), (std::vector<int>{0, 2}));

  world->SetElementMode(kEdgeMode);
  // The command is still issued, as Select() expects, but with an empty list.
  EXPECT_EQ(Select(), std::vector<int>{});
  EXPECT_EQ(SelectedIslands(), std::vector<int>{}) << "ResetBefore clears the island selection";
}

TEST_F(CFeatureAutoSelectIslandsTest, AValueIsGreyedWhileItsFilterIsOffAndABadSwitchSendsNothing) {
  CFeature& panel = *world->App().GetFeatureToSet(Panel::FEATURE_ID);
  // Pairs each filter's switch with the field that holds its bound.
  const std::pair<const char*, int> fields[] = {
      {"PolyCountLessThanOn", TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_LESS_THAN_UI},
      {"PolyCountMoreThanOn", TZRID_AUTOSELECT_ISLANDS_POLYCOUNT_MORE_THAN_UI},
      {"AreaLessThanOn", TZRID_AUTOSELECT_ISLANDS_AREA_LESS_THAN_UI},
      {"AreaMoreThanOn", TZRID_AUTOSELECT_ISLANDS_AREA_MORE_THAN_UI}};
  for (const auto& [filter, field] : fields) {
    SCOPED_TRACE(filter);
    EXPECT_FALSE(panel.GetFeatureToSet(field)->m_enableBinder->GetBool());
    Set(filter, NewVal(true));
    EXPECT_TRUE(panel.GetFeatureToSet(field)->m_enableBinder->GetBool());
  }

  // As a script may store it: a number where a switch is read.
  world->App().Add("Vars.AutoSelectIslands.AreaMoreThanOn", NewVal(1));
  world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_ISLAND_SELECT_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  // The wrong type is reported as one error, not read as true or as off.
  EXPECT_EQ(world->Errors().size(), 1u);
}

}  // namespace
