/*
 * Checks CEditMode, a table value that holds the current editing modes, and CEditModeBoolBinder,
 * which turns those modes into a yes or no. The first tests work on a CEditMode of their own and
 * cover defaults, writers, names and the status help. The binder tests put a CEditMode at
 * "Vars.EditMode" in the recording host's tree, change its entries by path and then ask GetBool.
 * That tree is what links the two classes, so the entry has to be in place before a binder is
 * asked.
 */
#include "feature/CEditMode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "feature/CEditModeBoolBinder.h"
#include "support/recordinghost.h"

namespace {

using ETested = CEditModeBoolBinder::ETested;

TEST(CEditMode, DefaultsAndElementKinds) {
  CEditMode mode;
  const std::pair<const char*, int> defaults[] = {{"ToolMode", mode.GetToolMode()},
                                                  {"ElementMode", mode.GetElementMode()},
                                                  {"AxisEnableMode", mode.GetAxisEnableMode()},
                                                  {"CenterMode", mode.GetCenterMode()},
                                                  {"BoundingBoxMode", mode.GetBoundingBoxMode()},
                                                  {"AreaTool", mode.GetIntByPath("AreaTool")}};
  // Same order as the pairs above; the two arrays are compared index by index.
  const int expected[] = {1, 1, 2, 1, 1, 0};
  for (std::size_t i = 0; i < std::size(defaults); ++i) {
    EXPECT_EQ(defaults[i].second, expected[i]) << defaults[i].first;
  }
  EXPECT_TRUE(mode.IsAreaTool(0));
  EXPECT_TRUE(mode.GetSelectBeforeMoveTransRot());
  EXPECT_FALSE(mode.GetAutoHideMode());
  EXPECT_FALSE(mode.GetRotationByStep());
  EXPECT_TRUE(mode.GetBoolByPath("HideSel"));
  // The six numbers and four flags read above make ten. A new entry in the table fails here until
  // the count is raised with it.
  EXPECT_EQ(mode.GetTable().Size(), 10u);
  EXPECT_EQ(mode.GetPrimType(), NTZR::PRIMTYPE_EDGE);

  const std::pair<int, NTZR::PRIMTYPES> kinds[] = {{0, NTZR::PRIMTYPE_VERTEX},
                                                   {1, NTZR::PRIMTYPE_EDGE},
                                                   {2, NTZR::PRIMTYPE_TRIANGLE},
                                                   {3, NTZR::PRIMTYPE_ISLAND}};
  for (const auto& [elementMode, kind] : kinds) {
    mode.SetElementMode(elementMode);
    EXPECT_EQ(mode.GetPrimType(), kind) << elementMode;
  }
  for (int unavailable : {4, -1}) {
    // The setter takes any number. The range 0 to 3 is enforced only when GetPrimType translates
    // it, so a bad value can sit in the table unnoticed until then.
    mode.SetElementMode(unavailable);
    try {
      mode.GetPrimType();
      // ADD_FAILURE lets the loop go on to the next value, where FAIL would leave the test.
      ADD_FAILURE() << "no exception for " << unavailable;
    } catch (const NTZR::CCodeEx& error) {
      EXPECT_EQ(error.GetCodeMessage(), "The selection mode is not available");
    }
  }
  // The caller owns what Clone returns. The copy must still be a CEditMode and not a bare CVal,
  // and it carries the -1 left by the loop above.
  std::unique_ptr<NTZR::CVal> copy(mode.Clone());
  ASSERT_NE(dynamic_cast<CEditMode*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetIntByPath("ElementMode"), -1);
}

TEST(CEditMode, WritersChangeOnlyTheirEntry) {
  CEditMode mode;
  mode.SetAxisEnableMode(0);
  mode.SetCenterMode(3);
  mode.SetSelectBeforeMoveTransRot(false);
  mode.SetAutoHideMode(true);
  EXPECT_EQ(mode.GetAxisEnableMode(), 0);
  EXPECT_TRUE(mode.IsCenterMode(3));
  EXPECT_FALSE(mode.IsCenterMode(1));
  EXPECT_FALSE(mode.GetSelectBeforeMoveTransRot());
  EXPECT_TRUE(mode.GetAutoHideMode());
  // The box, tool and element modes were not written and must still be at their default of 1.
  EXPECT_TRUE(mode.IsBoundingBoxMode(1));
  EXPECT_TRUE(mode.IsToolMode(1));
  EXPECT_TRUE(mode.IsElementMode(1));
  EXPECT_FALSE(CEditMode().GetAutoHideMode()) << "a fresh mode keeps its defaults";
}

TEST(CEditMode, NamesOfModes) {
  // Tool 13 has no name, yet the status text test below expects a help text for it. The two
  // lookups cover different ranges, so neither can be used to check the other.
  const std::pair<int, const char*> tools[] = {{0, "Any"},
                                               {1, "Select"},
                                               {4, "Scale"},
                                               {5, "Density"},
                                               {12, "Drag"},
                                               {13, "Unknown global mode"},
                                               {-1, "Unknown global mode"},
                                               {99, "Unknown global mode"}};
  for (const auto& [tool, name] : tools) EXPECT_EQ(CEditMode::GetToolModeName(tool), name) << tool;
  const std::pair<int, const char*> elements[] = {{0, "point"},
                                                  {2, "polygon"},
                                                  {3, "island"},
                                                  {4, "Unknown elem mode"},
                                                  {-2, "Unknown elem mode"}};
  for (const auto& [element, name] : elements) {
    EXPECT_EQ(CEditMode::GetElementModeName(element), name) << element;
  }
}

TEST(CEditMode, StatusTextFollowsToolAndElementMode) {
  // Tail of the texts for tool 1. It starts with a space because it is appended straight after a
  // full sentence.
  const std::string tab =
      " When something is selected, hit 'TAB' to display the Gizmo and have a rapid access to "
      "rotate, translate and scale. Press key 'D' + mouse buttons to drag the island located "
      "under the mouse pointer.";
  // Tail shared by tools 2 and 3.
  const std::string transforms =
      " Activate the Proportional Mode to extend the current selection, the transformation will "
      "be damped according to the distance from the selection set. Enable the Real Time "
      "Optimization engine to globally reduce the distortion while transforming.";
  struct SCase {
    int tool;
    int element;
    std::string text;
  };
  // The texts are compared whole, so a change of wording has to be made here as well. The noun
  // follows the element mode: 0 gives points, 1 edges, 2 polygons and 3 islands. The texts of
  // tools 8 and 12 name no element.
  const SCase cases[] = {
      {0, 1, "No help"},
      {1, 1,
       "Select some edges then hit key 'C' for cut and 'W' for weld/uncut them. Then hit 'U' to "
       "unfold your mesh." +
           tab},
      {1, 3,
       "Select some island(s) then hit 'U' for unwrap your selection then 'O' (optimize) to "
       "reduce the distortion." +
           tab},
      {2, 2, "Select some polygon(s) then drag mouse to translate them." + transforms},
      {3, 0, "Select some point(s) then drag mouse vertically to rotate them." + transforms},
      {4, 1,
       "Select some edge(s) then drag mouse vertically to rescale them. Activate the "
       "Proportional Mode to extend the current selection, the transformation will be damped "
       "according to the distance from the selection set. Enable the Real Time Optimization "
       "engine to globally the distortion while transforming."},
      {8, 3,
       "Paint areas where you want to pin (stick) vertices to their current positions. Other "
       "algorithms such as unfold, optimize, spread, pinch, drag or transform will prevent "
       "vertices to move on those areas. The pining effect is proportional to the greyscale. "
       "Black for maximum pining effect."},
      {12, 0, "Drag your mouse on areas that you want to pull."},
      {13, 3,
       "Select some island(s) then drag gizmo's handles to deform the selection. Press SHIFT to "
       "enable non uniform deformation and CTRL if you want the scaling centered on the gizmo's "
       "center. Enable the Real Time Optimization engine to globally reduce the distortion while "
       "transforming."},
      {14, 1, "Unknown global mode"},
      {-1, 1, "Unknown global mode"},
  };
  CEditMode mode;
  // One object serves all cases, so both modes are set each time and nothing is carried over from
  // the case before.
  for (const SCase& c : cases) {
    mode.SetToolMode(c.tool);
    mode.SetElementMode(c.element);
    EXPECT_EQ(mode.GetStatusHelpText(), c.text) << "tool " << c.tool << ", element " << c.element;
  }
}

// The binder reads the live "Vars.EditMode" of the host's tree.
class CEditModeBoolBinderTest : public testing::Test {
 protected:
  void SetUp() override { ResetEditMode(); }
  // Puts a new CEditMode at the path, which brings every entry back to its default. The CRef takes
  // over the object.
  void ResetEditMode() { host.root->Add("Vars.EditMode", NTZR::CRef(new CEditMode())); }
  void Set(const char* key, int value) {
    // Writes through a reference into the tree and bypasses the setters of CEditMode, so any
    // number can be stored.
    host.root->GetIntRefByPath(std::string("Vars.EditMode.") + key) = value;
  }

  // GoogleTest builds a new fixture for each test, so each one starts with its own host. As a
  // member it exists before SetUp needs its root.
  NTZRAppTest::CRecordingHost host;
};

TEST_F(CEditModeBoolBinderTest, ToolModeMaskFollowsTheCurrentMode) {
  CEditModeBoolBinder binder(1, 13);
  // One bit per accepted mode: 1 << 1 is 2 and 1 << 13 is 8192, together 8194. The masks that were
  // not asked for stay at -1 and test nothing.
  EXPECT_EQ(binder.m_toolModeMask, 8194);
  EXPECT_EQ(binder.m_elementModeMask, -1);
  EXPECT_EQ(binder.m_axisEnableModeMask, -1);
  EXPECT_EQ(binder.m_boundingBoxModeMask, -1);
  EXPECT_EQ(binder.m_centerModeMask, -1);
  EXPECT_TRUE(binder.GetBool());  // the default tool mode is 1
  Set("ToolMode", 2);
  // Mode 2 stands for bit value 4, and 8194 & 4 is 0.
  EXPECT_FALSE(binder.GetBool());
  binder.m_invert = true;
  EXPECT_TRUE(binder.GetBool());
}

// Each case names the entry it writes and builds its binder only after that write. The forms
// differ in how their numbers are read: most take mode numbers, AxisEnableMask takes a finished
// mask.
TEST_F(CEditModeBoolBinderTest, EachFormTestsItsOwnEntry) {
  struct SCase {
    const char* name;
    std::function<CEditModeBoolBinder()> make;
    const char* key;
    int value;
    bool expected;
  };
  // Modes 0, 1 and 2 give the mask 1 + 2 + 4 = 7. Mode 3 stands for bit value 8, which is not in
  // it.
  const auto notIslands = [] { return CEditModeBoolBinder(ETested::ElementModes, 0, 1, 2); };
  const auto notIslandsInverted = [] {
    CEditModeBoolBinder binder(ETested::ElementModes, 0, 1, 2);
    binder.m_invert = true;
    return binder;
  };
  // The 5 is the mask itself: 1 + 4 accepts modes 0 and 2 and leaves out mode 1.
  const auto uActive = [] { return CEditModeBoolBinder(ETested::AxisEnableMask, 5); };
  const auto userCentre = [] { return CEditModeBoolBinder(ETested::CenterMode, 3); };
  const auto untested = [] {
    // As a mode number, -1 means that none is given. It must not be used as a shift count, and the
    // mask stays at -1.
    CEditModeBoolBinder binder(ETested::ToolModes, -1);
    EXPECT_EQ(binder.m_toolModeMask, -1) << "no mode given tests nothing";
    return binder;
  };
  // This mask is 2, that is bit 1. For the odd values below, 33 & 31 and -31 & 31 are both 1 and
  // match; -1 & 31 is 31 and (1 << 20) & 31 is 0, and neither of those bits is in the mask.
  const auto edgesOnly = [] { return CEditModeBoolBinder(ETested::ElementModes, 1); };
  const SCase cases[] = {
      {"points, edges, polygons in island mode", notIslands, "ElementMode", 3, false},
      {"points, edges, polygons in polygon mode", notIslands, "ElementMode", 2, true},
      {"points, edges, polygons in point mode", notIslands, "ElementMode", 0, true},
      {"inverted in island mode", notIslandsInverted, "ElementMode", 3, true},
      {"inverted in edge mode", notIslandsInverted, "ElementMode", 1, false},
      {"axis mask 5, U only", uActive, "AxisEnableMode", 0, true},
      {"axis mask 5, V only", uActive, "AxisEnableMode", 1, false},
      {"axis mask 5, both", uActive, "AxisEnableMode", 2, true},
      {"user centre in user mode", userCentre, "CenterMode", 3, true},
      {"user centre in box mode", userCentre, "CenterMode", 1, false},
      {"all masks -1", untested, "ToolMode", 7, true},
      // Scripts may store any number: only its low five bits count.
      {"edges, mode 33", edgesOnly, "ElementMode", 33, true},
      {"edges, mode -31", edgesOnly, "ElementMode", -31, true},
      {"edges, mode -1", edgesOnly, "ElementMode", -1, false},
      {"edges, mode 1 << 20", edgesOnly, "ElementMode", 1 << 20, false},
  };
  for (const SCase& c : cases) {
    // Without this, an entry written by an earlier case would still be set when the next case
    // writes a different one.
    ResetEditMode();
    Set(c.key, c.value);
    CEditModeBoolBinder binder = c.make();
    EXPECT_EQ(binder.GetBool(), c.expected) << c.name;
  }
}

TEST_F(CEditModeBoolBinderTest, EveryMaskMustHold) {
  // The default element mode 1 and tool mode 1 already satisfy their masks. The default box mode
  // is 1 and would fail, so it is set to 0 first.
  CEditModeBoolBinder binder(ETested::ElementModes, 1, 2);
  binder.m_toolModeMask = 1 << 1;
  binder.m_boundingBoxModeMask = 1 << 0;
  Set("BoundingBoxMode", 0);
  EXPECT_TRUE(binder.GetBool());
  Set("BoundingBoxMode", 1);
  EXPECT_FALSE(binder.GetBool()) << "the box mode fails alone";
  // Back to the passing value, so that the tool mode is the one condition that fails next.
  Set("BoundingBoxMode", 0);
  Set("ToolMode", 13);
  EXPECT_FALSE(binder.GetBool()) << "the tool mode fails alone";
}

}  // namespace
