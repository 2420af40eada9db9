/*
 * Exercises the placement half of UV packing on small meshes of flat squares whose boxes can be
 * worked out by hand. Tests wrap islands and groups in CPackItem, read rotation settings from
 * params, the item's table and the root's pack table, then hand PlaceItems an order, a CSlicedArea
 * and a transform list. PlaceItems fills the region and the transforms and returns a quality; UVs
 * move only when a test applies the transforms or sets DisplayLevel to 2. Shared state is the
 * fixture's mesh, the poll counter of its library, and two globals written by the live data
 * callback.
 */
#include "pack/nplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/cvertexuv.h"
#include "pack/cpackitem.h"
#include "pack/cslicedarea.h"
#include "pack/ngrouppack.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using NTZR::CBox2D;
using NTZR::CEx;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CSubMeshGroup;
using NTZR::CTransform2;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NFinalPack::COutline;
using NTZR::NFinalPack::CPackItem;
using NTZR::NFinalPack::CSlicedArea;
using NTZR::NFinalPack::SOrderEntry;

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-9;

// These outlive a single test, so a test that reads the count sets it to 0 before its run.
int g_liveDataCount = 0;
std::string g_lastLiveDataKind;
void CountLiveData(const std::string& kind, CRef) {
  ++g_liveDataCount;
  g_lastLiveDataKind = kind;
}

CRef NewTable() { return NewValOfType(NTZR::CVal::TYPE_TABLE); }

// A library whose cancel answer the test sets.
class CCancellableTessora : public NTZR::CTessora {
 public:
  // Counting the calls lets a test work out how many trial angles a run went through, which the
  // results of PlaceItems do not report.
  bool IsCancelled() override {
    ++Polls;
    return Cancelled;
  }
  bool Cancelled = false;
  int Polls = 0;
};

// Separate flat quads (islands, UVW = XYZ): island k is the square of side
// sides[k] with its lower left corner at (3k, 0).
class PlacementTest : public ::testing::Test {
 protected:
  // No vertex is shared between quads, so each becomes its own island. Sides below 3 keep the
  // squares apart: sides {1, 2} give U 0 to 1 and U 3 to 5.
  void Build(const std::vector<double>& sides) {
    std::vector<CVector3> positions;
    std::vector<std::vector<std::uint32_t>> quads;
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const double x = 3.0 * static_cast<double>(k);
      const double s = sides[k];
      // Taken before the insert, this is the index of the quad's first corner: 0 for the first
      // square, 4 for the second.
      const auto first = static_cast<std::uint32_t>(positions.size());
      positions.insert(positions.end(), {{x, 0, 0}, {x + s, 0, 0}, {x + s, s, 0}, {x, s, 0}});
      quads.push_back({first, first + 1, first + 2, first + 3});
    }
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
    // Tests use k both as an island number and as an index into sides, which holds only while
    // there is one island per side.
    ASSERT_EQ(Mesh().GetIslandsNB(), sides.size());
  }

  NTZR::CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  CRef Island(std::uint32_t i) { return Mesh().GetIslandRef(i); }
  CRef RootRef() { return Mesh().Get("RootGroup"); }
  CSubMeshGroup& Root() { return static_cast<CSubMeshGroup&>(*RootRef()); }
  CRef RootPack() { return RootRef()->Get("TopoStable.Pack"); }
  // Attaches the new group to the root before writing its island ids. The returned reference is
  // how tests later add pack settings to the same group.
  CRef AddGroup(const std::string& name, const std::vector<int>& islands) {
    CRef group(new CSubMeshGroup());
    Root().AddGroup(name, group);
    group->GetIntsRefByPath("IslandIDs") = islands;
    return group;
  }
  // Keeps W along with U and V, and is compared with ==, so even a rounding-sized change of one
  // vertex shows up.
  std::vector<CVector3> SaveUVs() {
    std::vector<CVector3> uvs;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      uvs.push_back(Mesh().GetVert(v).GetUVW());
    return uvs;
  }
  // A placement of every item that must be refused before anything moves:
  // no UV, no slice of the region and no transform changes.
  void ExpectRefusedUntouched(const CRef& params, CSlicedArea& region,
                              std::vector<CPackItem>& items,
                              std::vector<CTransform2>& transforms);

  CCancellableTessora m_lib;
};

// ---- Pack items ------------------------------------------------------------------

TEST_F(PlacementTest, ItemKindLocksAndRotation) {
  Build({1, 1, 1});
  CRef group = AddGroup("G", {1, 2});
  const CPackItem island(Island(0));
  const CPackItem groupItem(group);
  EXPECT_EQ(island.IsGroup, 0);
  EXPECT_EQ(groupItem.IsGroup, 1);
  // Caught by hand instead of with EXPECT_THROW because the message text is part of the check.
  try {
    CPackItem bad(NewVal(3));
    FAIL() << "an int became a pack item";
  } catch (const CEx& e) {
    EXPECT_EQ(e.GetMessage(), "Must be a CSubMeshGroup or a CSubMesh");
  }
  // The braces matter: with parentheses the statement would parse as the declaration of a function
  // named CRef, and nothing would be constructed.
  EXPECT_THROW(CPackItem{CRef()}, CEx);

  // Locks: by the stored switch, or by the selection.
  EXPECT_FALSE(island.IsLocked(false));
  // The lock is stored after the item was built, yet the item reports it, so IsLocked reads the
  // island each time and keeps no copy.
  Island(0)->Add("TopoStable.Pack.Locked", NewVal(true));
  EXPECT_TRUE(island.IsLocked(false));
  EXPECT_TRUE(island.IsLocked(true));
  // With true passed, selection alone decides: once selected, the island counts as unlocked even
  // though its stored switch is still on.
  Mesh().GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
  EXPECT_FALSE(island.IsLocked(true));
  EXPECT_TRUE(groupItem.IsLocked(true));
  // A group's selection is a value stored under a path, not a property flag as on an island.
  group->GetBoolRefByPath("TopoStable.Selected") = true;
  EXPECT_FALSE(groupItem.IsLocked(true));

  // Groups and constrained islands keep their turn.
  CPackItem rotating(Island(1));
  CPackItem groupRotating(group);
  // Passing false works the answer out again and stores it; passing true returns the stored one. A
  // group answers false both ways.
  EXPECT_TRUE(rotating.UpdateMayRotate(false));
  EXPECT_FALSE(groupRotating.UpdateMayRotate(false));
  EXPECT_FALSE(groupRotating.UpdateMayRotate(true));
  // One constrained edge is enough to hold the whole island. The change is seen only after a call
  // with false, so callers must refresh the answer after editing edges.
  Mesh().GetIsland(1).GetEdge(0).SetProperty(NTZR::CEdgeUV::PROPERTY_CONSTRAINED_H);
  EXPECT_TRUE(rotating.UpdateMayRotate(true));  // cached
  EXPECT_FALSE(rotating.UpdateMayRotate(false));

  // The estimate is the area divided by 0.8, which leaves room for gaps: a unit square counts as
  // 1.25.
  EXPECT_NEAR(island.GetEstimatedArea(), 1.0 / 0.8, kTolerance);

  // A 3D transform moves W as well, for every island of a group.
  NTZR::CTransform3 lift;
  lift.GetMatrixRef().SetIdentity();
  // Moves U by 1 and W by 0.25. Island 1 started at U 3 and must end at 4, island 2 goes from 6 to
  // 7, and island 0, outside the group, stays at W 0.
  lift.GetTranslationRef() = CVector3(1, 0, 0.25);
  groupItem.TransformUV(lift);
  for (std::uint32_t i : {1u, 2u}) {
    const NTZR::CBox3D box = Mesh().GetIsland(i).GetBox3dByPath("BBoxUV");
    EXPECT_EQ(box.GetZMin(), 0.25) << i;
    EXPECT_EQ(box.GetXMin(), 3.0 * i + 1) << i;
  }
  EXPECT_EQ(Mesh().GetIsland(0).GetBox3dByPath("BBoxUV").GetZMin(), 0.0);
}

TEST_F(PlacementTest, AxisAndFirstEdgeAngles) {
  Build({1, 1});
  // Island 0 lies in the XY plane facing +Z, its UVs turned by 0.4 about the
  // origin: seen along Y, the UVs are turned by 0.4.
  Mesh().GetIsland(0).TransformUV(NTZR::CRot2(0.4, CVector2(0, 0)));
  const CPackItem item(Island(0));
  EXPECT_NEAR(item.GetAxisAngle(CVector3(0, 1, 0)), 0.4, 1e-9);
  // Seen along X, the projected axis is turned a quarter turn the other way.
  EXPECT_NEAR(item.GetAxisAngle(CVector3(1, 0, 0)), 0.4 - kPi / 2, 1e-9);

  // The first edge's angle follows the turn of the UVs.
  const double before = CPackItem(Island(1)).GetFirstEdgeAngle();
  // The centre (5, 5) lies away from the island to show that only the angle of the turn counts,
  // not where it is made.
  Mesh().GetIsland(1).TransformUV(NTZR::CRot2(0.3, CVector2(5, 5)));
  double turned = CPackItem(Island(1)).GetFirstEdgeAngle() - before;
  // A difference of two angles can be off by a full turn, so it is brought back into (-pi, pi].
  // Going from 3.0 by 0.3 may read as -2.983; the difference of -5.983 plus 2 pi is 0.3 again.
  if (turned > kPi) turned -= 2 * kPi;
  if (turned <= -kPi) turned += 2 * kPi;
  EXPECT_NEAR(turned, 0.3, 1e-9);
  // A group answers 0 for both angles, even though its only island has UVs turned by 0.4.
  EXPECT_EQ(CPackItem(AddGroup("G", {0})).GetFirstEdgeAngle(), 0.0);
  EXPECT_EQ(CPackItem(AddGroup("G", {0})).GetAxisAngle(CVector3(0, 1, 0)), 0.0);
}

TEST_F(PlacementTest, CollectChildrenFilters) {
  Build({1, 1, 1, 1});
  // The tree is Outer with islands 0, 1 and 2, and below it Inner with island 3. Island 1 is
  // hidden, 2 is selected and 0 carries the key, so each filter leaves a different list.
  CRef outer = AddGroup("Outer", {0, 1, 2});
  CRef inner(new CSubMeshGroup());
  static_cast<CSubMeshGroup&>(*outer).AddGroup("Inner", inner);
  inner->GetIntsRefByPath("IslandIDs") = {3};
  Mesh().GetIsland(1).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  Mesh().GetIsland(2).SetProperty(CSubMesh::PROPERTY_SELECTED);
  Island(0)->Add("Marked", NewVal(true));

  // Turns the result into island ids, or "group" for a child group, kept in the order collected,
  // so the checks cover order as well as content.
  const auto collect = [&](bool selectedOnly, bool visibleOnly, const std::string& key,
                           bool recursive) {
    std::vector<CPackItem> out;
    CPackItem(outer).CollectChildren(out, selectedOnly, visibleOnly, key, recursive);
    std::vector<std::string> names;
    for (const CPackItem& item : out) {
      names.push_back(item.IsGroup ? "group" : std::to_string(item.GetSubMesh().GetIslandID()));
    }
    return names;
  };
  using CNames = std::vector<std::string>;
  // A group's own islands come before its child groups, and with visibleOnly the hidden island 1
  // drops out.
  EXPECT_EQ(collect(false, true, "", false), (CNames{"0", "2", "group"}));
  EXPECT_EQ(collect(false, false, "", false), (CNames{"0", "1", "2", "group"}));
  // In a recursive walk the child group is listed itself, directly followed by its contents.
  EXPECT_EQ(collect(false, true, "", true), (CNames{"0", "2", "group", "3"}));
  // The unselected child group is skipped, and so is its subtree.
  EXPECT_EQ(collect(true, false, "", true), (CNames{"2"}));
  // The key filter applies to groups too: Inner lacks the key and is left out, and island 3 does
  // not appear either.
  EXPECT_EQ(collect(false, false, "Marked", true), (CNames{"0"}));

  std::vector<CPackItem> none;
  // An island has no children, so the call adds nothing and does not throw.
  CPackItem(Island(0)).CollectChildren(none, false, false, "", true);
  EXPECT_TRUE(none.empty());
}

TEST_F(PlacementTest, OutlinesOfIslandsAndGroups) {
  Build({1, 2, 1});
  const auto segmentCount = [](const CPackItem& item) {
    COutline outline;
    NTZR::NFinalPack::CollectOutline(outline, item, 0x28);
    return std::pair(outline.GetSegments().size(), outline.GetBox());
  };
  // A flat open quad: its four border edges.
  EXPECT_EQ(segmentCount(CPackItem(Island(1))).first, 4u);
  EXPECT_EQ(segmentCount(CPackItem(Island(1))).second, CBox2D(3, 5, 0, 2));

  // Island 1 covers U 3 to 5 and V 0 to 2, island 2 covers U 6 to 7 and V 0 to 1. Together that is
  // 4 + 4 border edges and the box 3 to 7 by 0 to 2.
  CRef group = AddGroup("G", {1, 2});
  EXPECT_EQ(segmentCount(CPackItem(group)).first, 8u);
  EXPECT_EQ(segmentCount(CPackItem(group)).second, CBox2D(3, 7, 0, 2));
  // Stacked: the first island stands for all.
  group->Add("TopoStable.Pack.Stacked", NewVal(true));
  EXPECT_EQ(segmentCount(CPackItem(group)).second, CBox2D(3, 5, 0, 2));
  // Box mode: the group's UV box.
  group->Add("TopoStable.Pack.BBoxMode", NewVal(true));
  // Stacked is still set here, so box mode takes precedence over it: the box spans both islands
  // again.
  EXPECT_EQ(segmentCount(CPackItem(group)).second, CBox2D(3, 7, 0, 2));

  // An island lifted off W = 0 is packed by its box.
  NTZR::CVertexUV& corner = Mesh().GetIsland(0).GetVert(0);
  // Raising one corner of the four is enough to leave the plane. U and V are kept, so the expected
  // box is still the unit square.
  corner.SetUVW(CVector3(corner.GetUVW().x, corner.GetUVW().y, 0.5));
  const auto lifted = segmentCount(CPackItem(Island(0)));
  EXPECT_EQ(lifted.first, 4u);
  EXPECT_EQ(lifted.second, CBox2D(0, 1, 0, 1));
}

// ---- Rotation settings ---------------------------------------------------------------

TEST_F(PlacementTest, RotationRanges) {
  Build({1});
  // Settings are given in degrees while GetRotationRange returns radians, hence the conversion in
  // the checks below.
  struct SCase {
    const char* name;
    double min, max, step;
    bool mayRotate;
    double expectMin, expectMax, expectStep;  // degrees
  };
  // Swapped ends come back in order, 270 and 90 as 90 to 270. An item that may not rotate keeps
  // its range but gets step 0, and equal ends keep their step.
  const SCase cases[] = {
      {"0 to 180 by 90", 0, 180, 90, true, 0, 180, 90},
      {"swapped", 270, 90, 0, true, 90, 270, 0},
      {"may not rotate", 0, 180, 90, false, 0, 180, 0},
      {"equal ends", 45, 45, 10, true, 45, 45, 10},
  };
  for (const SCase& c : cases) {
    CRef params = NewTable();
    params->Add("Rotate.Min", NewVal(c.min));
    params->Add("Rotate.Max", NewVal(c.max));
    params->Add("Rotate.Step", NewVal(c.step));
    CPackItem item(Island(0));
    // Set directly, so the case does not depend on what UpdateMayRotate would find on the island.
    item.MayRotate = c.mayRotate;
    const auto range = NTZR::NFinalPack::GetRotationRange(params, RootPack(), item);
    EXPECT_NEAR(range.Min, c.expectMin * kPi / 180, kTolerance) << c.name;
    EXPECT_NEAR(range.Max, c.expectMax * kPi / 180, kTolerance) << c.name;
    EXPECT_NEAR(range.Step, c.expectStep * kPi / 180, kTolerance) << c.name;
  }

  // The item's own table comes before the root's, the built-in defaults last.
  CPackItem item(Island(0));
  Island(0)->Add("TopoStable.Pack.Rotate.Step", NewVal(30.0));
  // The empty table lets each key fall through on its own: Step comes from the island, 30 degrees
  // or pi / 6, while Max comes from the root.
  auto range = NTZR::NFinalPack::GetRotationRange(NewTable(), RootPack(), item);
  EXPECT_NEAR(range.Max, kPi, kTolerance);  // the root's 180
  EXPECT_NEAR(range.Step, kPi / 6, kTolerance);
  range = NTZR::NFinalPack::GetRotationRange(CRef(), CRef(), item);
  EXPECT_NEAR(range.Max, 2 * kPi, kTolerance);

  struct SBad {
    const char* key;
    double value;
    const char* message;
  };
  // Each message names the setting at fault. The tiny step is refused because of the number of
  // angles it implies: over half a turn, 1e-6 degrees would mean 180 million.
  const SBad bad[] = {
      {"Rotate.Step", -90, "Error: The parameter 'Rotate.Step' must not be negative."},
      {"Rotate.Step", 1e-6,
       "Error: The parameter 'Rotate.Step' is too small for the rotation "
       "range."},
      {"Rotate.Step", std::nan(""), "Error: The parameter 'Rotate.Step' must be a finite number."},
      {"Rotate.Min", INFINITY, "Error: The parameter 'Rotate.Min' must be a finite number."},
  };
  for (const SBad& b : bad) {
    CRef params = NewTable();
    // The island still holds a valid step of 30 from above; params are read before the item's
    // table, so the bad step is the one that counts.
    params->Add(b.key, NewVal(b.value));
    try {
      NTZR::NFinalPack::GetRotationRange(params, RootPack(), item);
      // Records the failure without leaving the test, so the remaining bad values are still tried.
      ADD_FAILURE() << b.key << " " << b.value << " accepted";
    } catch (const CEx& e) {
      EXPECT_EQ(e.GetMessage(), b.message);
    }
  }
}

// ---- Placement runs ------------------------------------------------------------------

// The box of item's outline moved by t.
CBox2D COutlineBoxAfter(const CPackItem& item, const CTransform2& t) {
  COutline outline;
  NTZR::NFinalPack::CollectOutline(outline, item, 0x28);
  return outline.Transformed(t).GetBox();
}

// Order entries for every item, in list order.
std::vector<SOrderEntry> OrderAll(const std::vector<CPackItem>& items) {
  std::vector<SOrderEntry> order;
  // The first field is a position in items, not an island id.
  for (std::size_t i = 0; i < items.size(); ++i) order.push_back({static_cast<int>(i), 0.0});
  return order;
}

void PlacementTest::ExpectRefusedUntouched(const CRef& params, CSlicedArea& region,
                                           std::vector<CPackItem>& items,
                                           std::vector<CTransform2>& transforms) {
  // The region must be passed in empty, since the check afterwards is for zero slices. Transforms
  // should hold entries beforehand, so that clearing them would be noticed.
  const std::vector<CVector3> before = SaveUVs();
  const std::size_t transformsNB = transforms.size();
  EXPECT_THROW(NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), region, 1.0, OrderAll(items),
                                            items, transforms, 0.0),
               CEx);
  EXPECT_EQ(SaveUVs(), before);
  EXPECT_EQ(region.GetSlicesNB(), 0);
  EXPECT_EQ(transforms.size(), transformsNB);
}

TEST_F(PlacementTest, TrialAnglesFollowTheRotationSettings) {
  Build({1, 0.5});
  struct SCase {
    double min, max, step;
    std::vector<double> angles;  // degrees
  };
  // Angles run from the minimum in whole steps up to and including the maximum; step 0 leaves the
  // minimum alone. They also stop short of a full turn: from -45 by 120 the next after 195 would
  // be 315, which is -45 + 360, so it is not tried although 400 allows it.
  const SCase cases[] = {{0, 180, 90, {0, 90, 180}},
                         {270, 90, 90, {90, 180, 270}},
                         {0, 180, 0, {0}},
                         {0, 90, 30, {0, 30, 60, 90}},
                         // A full turn past the minimum is the minimum again.
                         {0, 360, 90, {0, 90, 180, 270}},
                         {-45, 400, 120, {-45, 75, 195}}};
  for (const SCase& c : cases) {
    CRef params = NewTable();
    params->Add("Rotate.Min", NewVal(c.min));
    params->Add("Rotate.Max", NewVal(c.max));
    params->Add("Rotate.Step", NewVal(c.step));
    // A 2 x 1 outline, so that the quarter turns differ.
    CRef group = AddGroup("G", {0, 1});
    // In box mode the outline is the box around both islands, U 0 to 3.5 and V 0 to 1.
    group->Add("TopoStable.Pack.BBoxMode", NewVal(true));
    const std::vector<CPackItem> items = {CPackItem(group)};
    CSlicedArea region(CVector2(0, 0), 0.05);
    std::vector<CTransform2> transforms;
    // The library is shared by all cases, so the count starts afresh for each. Angles 0, 90 and
    // 180 then give 3 + 1 = 4 polls.
    m_lib.Polls = 0;
    const double quality = NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), region, 1.0,
                                                        OrderAll(items), items, transforms, 0.0);
    // The library is polled once after every trial angle and once after the item.
    EXPECT_EQ(m_lib.Polls, static_cast<int>(c.angles.size()) + 1) << c.min << " " << c.max;
    ASSERT_EQ(transforms.size(), 1u);
    bool triedAngle = false;
    for (const double degrees : c.angles) {
      const double angle = degrees * kPi / 180;
      // Any trial angle may win, so the result only has to match one of them. Cosine and sine are
      // both needed: 90 and 270 degrees share the cosine 0.
      triedAngle = triedAngle || (std::abs(transforms[0].GetMatrix().a - std::cos(angle)) < 1e-9 &&
                                  std::abs(transforms[0].GetMatrix().c - std::sin(angle)) < 1e-9);
    }
    EXPECT_TRUE(triedAngle) << c.min << " " << c.max;
    EXPECT_GT(quality, 0.0);
    // The placed outline starts at the region's corner.
    const CBox2D placed = COutlineBoxAfter(items[0], transforms[0]);
    EXPECT_NEAR(placed.GetXMin(), 0.0, 1e-9);
    EXPECT_NEAR(placed.GetYMin(), 0.0, 1e-9);
  }
}

TEST_F(PlacementTest, PlacedIslandsDoNotOverlap) {
  Build({1, 0.5, 0.7, 0.3, 0.4, 0.25});
  std::vector<CPackItem> items;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) items.emplace_back(Island(i));
  CRef params = NewTable();
  // A square turned by a quarter turn still fills its own box, so comparing boxes below compares
  // the shapes themselves.
  params->Add("Rotate.Step", NewVal(90.0));
  const double spacing = 0.02;
  CSlicedArea region(CVector2(0, 0), 0.01);
  std::vector<CTransform2> transforms;
  const std::vector<CVector3> before = SaveUVs();
  const double quality = NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), region, 1.0,
                                                      OrderAll(items), items, transforms, spacing);
  EXPECT_EQ(SaveUVs(), before);  // placement alone moves nothing
  ASSERT_EQ(transforms.size(), items.size());
  EXPECT_GT(quality, 0.3);
  std::vector<CBox2D> boxes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The order lists items as they stand, so transform i belongs to item i.
    items[i].TransformUV(transforms[i]);
    boxes.push_back(items[i].GetBox3d("BBoxUV").GetBox2D());
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(region.GetBox().Contains(boxes[i].GetCorner(0))) << i;
    for (std::size_t j = 0; j < i; ++j) {
      // A gap is negative where the boxes overlap on that axis. Being apart on one axis is enough,
      // so the larger gap is tested: U ranges 0 to 1 and 1.02 to 1.52 give 0.02, whatever V says.
      const double gapU = std::max(boxes[i].GetXMin() - boxes[j].GetXMax(),
                                   boxes[j].GetXMin() - boxes[i].GetXMax());
      const double gapV = std::max(boxes[i].GetYMin() - boxes[j].GetYMax(),
                                   boxes[j].GetYMin() - boxes[i].GetYMax());
      EXPECT_GE(std::max(gapU, gapV), spacing) << i << " " << j;
    }
  }
}

TEST_F(PlacementTest, BadSettingsChangeNothing) {
  Build({1, 0.5});
  std::vector<CPackItem> items = {CPackItem(Island(0)), CPackItem(Island(1))};
  // The second item's own settings are broken: the first must not be placed.
  Island(1)->Add("TopoStable.Pack.Rotate.Step", NewVal(-90.0));
  CRef params = NewTable();
  // At this level islands move as soon as they are placed, so unchanged UVs show that the refusal
  // came before the first placement.
  params->Add("DisplayLevel", NewVal(2));
  CSlicedArea region(CVector2(0, 0), 0.05);
  std::vector<CTransform2> transforms(3);
  ExpectRefusedUntouched(params, region, items, transforms);

  // Index 2 is one past the last of the two items and must be refused with an exception.
  std::vector<SOrderEntry> outside = {{2, 0.0}};
  EXPECT_THROW(NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), region, 1.0, outside, items,
                                            transforms, 0.0),
               CEx);
}

// Every trial shape is built before the first item is placed: a shape too
// wide for any region, even on an item far down the order, stops the run
// before any island moves or the region changes.
TEST_F(PlacementTest, AShapeTooWideChangesNothing) {
  // The small island is first in the order and would already have moved if shapes were built one
  // item at a time.
  Build({0.001, 1});
  std::vector<CPackItem> items = {CPackItem(Island(0)), CPackItem(Island(1))};
  CRef params = NewTable();
  params->Add("DisplayLevel", NewVal(2));
  // The second island is about 111,000 slices wide, the first about 111.
  CSlicedArea region(CVector2(0, 0), 0.9e-5);
  std::vector<CTransform2> transforms(3);
  ExpectRefusedUntouched(params, region, items, transforms);
}

TEST_F(PlacementTest, DisplayLevelMovesIslandsAndCancelStops) {
  Build({1, 0.5, 0.25});
  NTZR::CTessora::Callbacks callbacks;
  callbacks.LiveData = &CountLiveData;
  m_lib.SetCallbacks(callbacks);
  g_liveDataCount = 0;
  std::vector<CPackItem> items;
  for (std::uint32_t i = 0; i < 3; ++i) items.emplace_back(Island(i));
  CRef params = NewTable();
  params->Add("DisplayLevel", NewVal(2));
  CSlicedArea region(CVector2(0, 0), 0.05);
  std::vector<CTransform2> transforms;
  NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), region, 1.0, OrderAll(items), items,
                               transforms, 0.0);
  // One live data call for each of the three islands placed.
  EXPECT_EQ(g_liveDataCount, 3);
  EXPECT_EQ(g_lastLiveDataKind, "SubMesh");
  // Each island was moved as it was placed: its box is the placed shape's.
  const CBox2D box = items[1].GetBox3d("BBoxUV").GetBox2D();
  EXPECT_TRUE(region.GetBox().Contains(box.GetCorner(0)));
  EXPECT_TRUE(region.GetBox().Contains(box.GetCorner(2)));

  // A cancel ends the run after the first item with quality 0.
  m_lib.Cancelled = true;
  // The earlier region is already occupied, so the cancelled run gets an empty one.
  CSlicedArea fresh(CVector2(0, 0), 0.05);
  EXPECT_EQ(NTZR::NFinalPack::PlaceItems(m_lib, NewTable(), RootPack(), fresh, 1.0, OrderAll(items),
                                         items, transforms, 0.0),
            0.0);
  // The list still held three transforms from the run before. A run that starts replaces them,
  // unlike a refused one, and the cancel leaves just the first item's.
  EXPECT_EQ(transforms.size(), 1u);
}

// Several orders placed at once: each gets exactly the run that PlaceItems
// gives it alone, the region passed in stays as it was, and a cancel ends
// every run with quality 0.
TEST_F(PlacementTest, PlaceOrdersGivesEachOrderItsOwnRun) {
  const std::vector<double> sides = {1, 0.5, 0.7, 0.3, 0.4, 0.25};
  Build(sides);
  std::vector<CPackItem> items;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) items.emplace_back(Island(i));
  CRef params = NewTable();
  params->Add("Rotate.Step", NewVal(90.0));
  std::vector<std::vector<SOrderEntry>> orders;
  std::vector<SOrderEntry> order;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // The second field is the island's area here, for instance 0.25 for side 0.5.
    order.push_back({static_cast<int>(i), sides[i] * sides[i]});
  }
  // The starting order is stored before the first change. NextMutation alters the order in place
  // and returns false when it has no further one; the size test comes first, so it is not called
  // again after nine.
  do {
    orders.push_back(order);
  } while (orders.size() < 9 && NTZR::NFinalPack::NextMutation(order));
  const CSlicedArea region(CVector2(0, 0), 0.01);
  // Flattens each transform to its 16 matrix values, so that whole runs can be compared with ==.
  const auto matrices = [](const std::vector<CTransform2>& transforms) {
    std::vector<std::vector<double>> all;
    for (const CTransform2& t : transforms) {
      std::vector<double> matrix(16);
      t.GetMatrix4(matrix.data());
      all.push_back(matrix);
    }
    return all;
  };

  std::vector<std::vector<CTransform2>> transforms;
  const std::vector<double> qualities = NTZR::NFinalPack::PlaceOrders(
      m_lib, params, RootPack(), region, 1.0, orders, items, transforms, 0.02);
  // These stop the test on a mismatch, because the loop below indexes both lists by order number.
  ASSERT_EQ(qualities.size(), orders.size());
  ASSERT_EQ(transforms.size(), orders.size());
  EXPECT_EQ(region.GetSlicesNB(), 0);
  for (std::size_t k = 0; k < orders.size(); ++k) {
    // A fresh copy for each order, because PlaceItems fills the region it is given and the next
    // run must start empty.
    CSlicedArea alone(region);
    std::vector<CTransform2> expected;
    // Equality is exact on purpose: placing orders together may not alter even the rounding of a
    // result.
    EXPECT_EQ(qualities[k], NTZR::NFinalPack::PlaceItems(m_lib, params, RootPack(), alone, 1.0,
                                                         orders[k], items, expected, 0.02))
        << k;
    EXPECT_EQ(matrices(transforms[k]), matrices(expected)) << k;
  }

  m_lib.Cancelled = true;
  for (const double quality : NTZR::NFinalPack::PlaceOrders(m_lib, params, RootPack(), region, 1.0,
                                                            orders, items, transforms, 0.02)) {
    EXPECT_EQ(quality, 0.0);
  }
}

TEST_F(PlacementTest, EmptyOrderMeasuresOnlyTheRegionAspect) {
  Build({1});
  CSlicedArea region(CVector2(0, 0), 0.05);
  CSlicedArea blocker(CVector2(0, 0), -1);
  COutline wide;
  // The four sides of a 2 x 1 rectangle, each starting where the last one ended, so the outline is
  // closed.
  for (const auto& [a, b] : std::vector<std::pair<CVector2, CVector2>>{
           {{0, 0}, {2, 0}}, {{2, 0}, {2, 1}}, {{2, 1}, {0, 1}}, {{0, 1}, {0, 0}}}) {
    wide.AddSegment(a, b);
  }
  blocker.Build(wide, 0.05, 0);
  // Puts the rectangle at the region's corner, giving a run without items an extent to measure.
  // What remains is the aspect term, -0.5 * 1 / 3 = -1/6, so a quality can be negative.
  region.Occupy(blocker, CVector2(0, 0), true);
  std::vector<CTransform2> transforms;
  // Region 2 x 1 against aspect 1: -0.5 |1 - 2| / (2 + 1).
  EXPECT_NEAR(NTZR::NFinalPack::PlaceItems(m_lib, NewTable(), RootPack(), region, 1.0, {}, {},
                                           transforms, 0.0),
              -1.0 / 6.0, kTolerance);
}

}  // namespace
