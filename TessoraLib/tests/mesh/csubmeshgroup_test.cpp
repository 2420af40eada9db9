/*
 * Checks the tree of island groups under a mesh document: derived boxes, areas and tile counts,
 * edits that add, move or drop groups and islands, tree walks, and the text and clone forms. The
 * fixtures build a new document for a test, which then stores values by path and reads derived
 * ones back. Groups list islands as plain indices in IslandIDs, while geometry and flags stay on
 * the islands in the document. Derived reads climb the parent links to the document or a parent
 * group, so a group has to be attached before they work.
 */
#include "mesh/csubmeshgroup.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "pack/cpackitem.h"
#include "testsupport/objtestreader.h"
#include "testsupport/thrownmessage.h"
#include "value/cbox3d.h"
#include "value/cprogress.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CBox3D;
using NTZR::CEx;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CSubMeshGroup;
using NTZR::CVal;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::SGroupPath;
using NTZRTest::ThrownMessage;

// An absolute bound: the values checked with it stay below 20, where double rounding is around
// 1e-15.
constexpr double kTolerance = 1e-12;

// A braced list cannot go straight into EXPECT_EQ, because the macro would split it at its commas.
// The parentheses of this call protect them.
std::vector<int> Ints(std::initializer_list<int> values) { return std::vector<int>(values); }

// Z is not compared, so two boxes that differ only in their Z range pass alike.
void ExpectBox(const CBox3D& box, double xmin, double xmax, double ymin, double ymax) {
  EXPECT_TRUE(box.IsValid());
  EXPECT_NEAR(box.GetXMin(), xmin, kTolerance);
  EXPECT_NEAR(box.GetXMax(), xmax, kTolerance);
  EXPECT_NEAR(box.GetYMin(), ymin, kTolerance);
  EXPECT_NEAR(box.GetYMax(), ymax, kTolerance);
}

// Installs the group factory for the text reader while it lives, and puts
// back whatever was installed before.
class CGroupFactoryScope {
 public:
  // The old factory is saved in the initializer list, before the body overwrites the static it is
  // read from.
  CGroupFactoryScope() : m_previous(CVal::UserTypeFactory) {
    CVal::UserTypeFactory = &CSubMeshGroup::CreateForTypeName;
  }
  // Running in the destructor, this also restores the factory when a failed ASSERT returns from
  // the test early.
  ~CGroupFactoryScope() { CVal::UserTypeFactory = m_previous; }
  // A copy would put the old factory back a second time, possibly while the first scope still
  // needs its own.
  CGroupFactoryScope(const CGroupFactoryScope&) = delete;
  CGroupFactoryScope& operator=(const CGroupFactoryScope&) = delete;

 private:
  CVal::UserTypeFactoryFunction m_previous;
};

// A document of three separate flat quads, each an island (UVW = XYZ):
// island 0 on [0, 1] x [0, 1], island 1 on [2, 3] x [0, 1], island 2 on
// [0, 1] x [2, 4].
class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The quads share no vertex index, which keeps them separate islands. Island ids follow the
    // polygon order given below.
    const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                             {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0},
                                             {0, 2, 0}, {1, 2, 0}, {1, 4, 0}, {0, 4, 0}};
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions,
                             NTZRTest::MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}));
    // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise index
    // islands that do not exist.
    ASSERT_EQ(Mesh().GetIslandsNB(), 3u);
  }

  // The cast is unchecked. It holds because m_mesh is created as a CMultiMeshUV and is never
  // reassigned.
  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  CRef RootRef() { return m_mesh->Get("RootGroup"); }
  // The temporary handle dies at the end of the statement. The reference stays valid because the
  // document still holds the root group.
  CSubMeshGroup& Root() { return static_cast<CSubMeshGroup&>(*RootRef()); }
  // A new group added to parent's children under name.
  CSubMeshGroup& AddNew(CSubMeshGroup& parent, const std::string& name) {
    // The local handle owns the group until AddGroup has put it in the tree. The returned
    // reference then lives only as long as the tree keeps the group, and a later group of the same
    // name under this parent replaces it.
    CRef group(new CSubMeshGroup());
    parent.AddGroup(name, group);
    return static_cast<CSubMeshGroup&>(*group);
  }
  static void SetIslands(CSubMeshGroup& group, const std::vector<int>& ids) {
    // This writes the stored list directly, with no check of the ids, so tests can also set
    // duplicates, -1 or indices past the last island.
    group.GetIntsRefByPath("IslandIDs") = ids;
  }
  static std::vector<int> Islands(const CSubMeshGroup& group) {
    return group.GetIntsByPath("IslandIDs");
  }

  CRef m_mesh{new CMultiMeshUV(nullptr)};
};

// ---- Defaults, derived values ---------------------------------------------------

TEST_F(GroupTest, NewGroupHoldsItsDefaults) {
  CSubMeshGroup& group = AddNew(Root(), "G");
  std::vector<std::string> keys;
  for (auto it = group.GetTable().begin(); it != group.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  // The comparison is ordered, so it pins the sequence of the keys in the table as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"Children", "IslandIDs", "BBoxUV", "BBox3D", "AreaUV",
                                            "Area3D", "IsRoot", "TopoStable", "IsTile"}));
  keys.clear();
  const NTZR::CTable& settings = group.GetTableByPath("TopoStable");
  for (auto it = settings.begin(); it != settings.end(); ++it) keys.push_back(it.Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Selected", "Box", "U", "V", "NU", "NV", "Tiling",
                                            "TileRatioMode"}));

  EXPECT_EQ(group.GetFlags(), CVal::FLAG_NONE);
  EXPECT_TRUE(group.GetTableByPath("Children").IsEmpty());
  EXPECT_TRUE(Islands(group).empty());
  // With no island and no child there is nothing to enclose, so the boxes are invalid instead of
  // zero-sized at the origin. The areas are plain zero.
  EXPECT_FALSE(group.GetBox3dByPath("BBoxUV").IsValid());
  EXPECT_FALSE(group.GetBox3dByPath("BBox3D").IsValid());
  EXPECT_EQ(group.GetDoubleByPath("AreaUV"), 0.0);
  EXPECT_EQ(group.GetDoubleByPath("Area3D"), 0.0);
  EXPECT_FALSE(group.GetBoolByPath("IsRoot"));
  EXPECT_FALSE(group.GetBoolByPath("IsTile"));
  EXPECT_FALSE(group.GetBoolByPath("TopoStable.Selected"));
  EXPECT_EQ(group.GetBox3dByPath("TopoStable.Box"), CBox3D(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(group.GetIntByPath("TopoStable.U"), 0);
  EXPECT_EQ(group.GetIntByPath("TopoStable.V"), 0);
  // This is INT_MIN + 1. It fits a count taken as the highest child index plus one when no child
  // raises the starting value.
  EXPECT_EQ(group.GetIntByPath("TopoStable.NU"), -2147483647);
  EXPECT_EQ(group.GetIntByPath("TopoStable.NV"), -2147483647);
  EXPECT_EQ(group.GetVector3dByPath("TopoStable.Tiling"), CVector3(50, 50, 1));
  EXPECT_EQ(group.GetStringByPath("TopoStable.TileRatioMode"), "1:1");

  std::ostringstream name;
  // The type name is written with a trailing space. The test that reads a text without its type
  // name cuts off exactly this prefix.
  group.WriteTypeName(name);
  EXPECT_EQ(name.str(), "CSubMeshGroup ");
  // The document's tree keeps every link pointing back.
  std::ostringstream links;
  Mesh().CheckTreeLinks(links, "Mesh");
  EXPECT_EQ(links.str(), "");
}

TEST(CSubMeshGroup, OutsideADocumentIslandReadsNameTheMissingParent) {
  CRef group(new CSubMeshGroup());
  // The box is computed on reading, and the computation needs the document to look islands up, so
  // the read itself throws.
  const std::string message = ThrownMessage([&] { group->GetBox3dByPath("BBoxUV"); });
  // Calling rfind with position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(message.rfind("Parent of given type NTZR::CMultiMeshUV not found while walking up CVal "
                          "Tree:\n",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find("NullParent"), std::string::npos) << message;
  // FindParentOfType answers a missing parent with null, whereas the derived reads around it
  // throw.
  EXPECT_EQ(NTZR::FindParentOfType<CSubMeshGroup>(*group), nullptr);
  // A tile without a parent group has no box to start from.
  group->GetBoolRefByPath("IsTile") = true;
  EXPECT_NE(ThrownMessage([&] {
              group->GetBox3dByPath("TopoStable.Box");
            }).find("Parent of given type NTZR::CSubMeshGroup not found"),
            std::string::npos);
}

TEST_F(GroupTest, TilesTakeTheirCellOfTheParentBox) {
  struct SCase {
    CBox3D parent;
    int u, v;
    double xmin, xmax, ymin, ymax;
  };
  // A cell has the size of the parent box and is shifted by U widths and V heights. For [1, 3] x
  // [0, 0.5] with U 1 and V 2 that gives x from 1 + 1 * 2 = 3 to 5 and y from 0 + 2 * 0.5 = 1 to
  // 1.5. Negative indices go left or down.
  const SCase cases[] = {
      {CBox3D(0, 1, 0, 1, 0, 1), 2, 1, 2, 3, 1, 2},
      {CBox3D(0, 1, 0, 1, 0, 1), 0, 0, 0, 1, 0, 1},
      {CBox3D(1, 3, 0, 0.5, 0, 1), 1, 2, 3, 5, 1, 1.5},
      {CBox3D(0, 1, 0, 1, 0, 1), -1, 0, -1, 0, 0, 1},
  };
  // The document's root already has this tile. The loop changes its U and V but not its name, so
  // the cell must come from the values.
  CSubMeshGroup& tile = *Root().FindGroup("Tile_0_0", false);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.u * 10 + c.v);
    Root().GetBox3dRefByPath("TopoStable.Box") = c.parent;
    tile.GetIntRefByPath("TopoStable.U") = c.u;
    tile.GetIntRefByPath("TopoStable.V") = c.v;
    ExpectBox(tile.GetBox3dByPath("TopoStable.Box"), c.xmin, c.xmax, c.ymin, c.ymax);
  }
  // A tile inside a tile follows both.
  Root().GetBox3dRefByPath("TopoStable.Box") = CBox3D(0, 1, 0, 1, 0, 1);
  CSubMeshGroup& inner = AddNew(tile, "Tile_1_1");
  inner.GetBoolRefByPath("IsTile") = true;
  inner.GetIntRefByPath("TopoStable.U") = 1;
  inner.GetIntRefByPath("TopoStable.V") = 1;
  tile.GetIntRefByPath("TopoStable.U") = 2;
  tile.GetIntRefByPath("TopoStable.V") = 0;
  // The outer tile sits at [2, 3] x [0, 1]. One more cell right and up from there gives [3, 4] x
  // [1, 2].
  ExpectBox(inner.GetBox3dByPath("TopoStable.Box"), 3, 4, 1, 2);
}

TEST_F(GroupTest, TileCountsFollowTheChildren) {
  // The single tile at U 0 and V 0 makes one column and one row.
  EXPECT_EQ(Root().GetIntByPath("TopoStable.NU"), 1);
  EXPECT_EQ(Root().GetIntByPath("TopoStable.NV"), 1);
  CSubMeshGroup& tile = AddNew(Root(), "Tile_3_2");
  tile.GetIntRefByPath("TopoStable.U") = 3;
  tile.GetIntRefByPath("TopoStable.V") = 2;
  // The counts are the highest index plus one, 3 + 1 and 2 + 1, and not the number of children,
  // which is two. The new group counts although its IsTile is still false.
  EXPECT_EQ(Root().GetIntByPath("TopoStable.NU"), 4);
  EXPECT_EQ(Root().GetIntByPath("TopoStable.NV"), 3);

  // This puts a double where an int is expected. The error shows up only when the parent's count
  // is read.
  tile.Add("TopoStable.U", NTZR::NewVal(2.5));
  try {
    Root().GetIntByPath("TopoStable.NU");
    ADD_FAILURE() << "no error for a double column";
  } catch (const CVal::CExBadType& error) {
    // The exception names the child's value of the wrong type, not the NU that was asked for.
    EXPECT_EQ(error.GetName(), "TopoStable.U");
  }
}

TEST_F(GroupTest, BoxesAndAreasCoverTheIslandsAndTheChildren) {
  CSubMeshGroup& a = AddNew(Root(), "A");
  CSubMeshGroup& b = AddNew(a, "B");
  SetIslands(a, {1});
  SetIslands(b, {2});
  ExpectBox(b.GetBox3dByPath("BBoxUV"), 0, 1, 2, 4);
  // Island 1 covers [2, 3] x [0, 1] and island 2, from the child, covers [0, 1] x [2, 4]. Together
  // they span [0, 3] x [0, 4].
  ExpectBox(a.GetBox3dByPath("BBoxUV"), 0, 3, 0, 4);
  ExpectBox(a.GetBox3dByPath("BBox3D"), 0, 3, 0, 4);

  const auto area = [&](std::uint32_t i, const char* key) {
    return Mesh().GetIsland(i).GetDoubleByPath(key);
  };
  // Pins one area to a known figure, 1 x 2, so the sums below are not merely compared with other
  // unchecked values.
  EXPECT_NEAR(area(2, "AreaUV"), 2.0, 1e-9);
  EXPECT_NEAR(a.GetDoubleByPath("AreaUV"), area(1, "AreaUV") + area(2, "AreaUV"), kTolerance);
  EXPECT_NEAR(a.GetDoubleByPath("Area3D"), area(1, "Area3D") + area(2, "Area3D"), kTolerance);
  // An island listed twice in a subtree counts twice.
  SetIslands(b, {2, 1});
  EXPECT_NEAR(a.GetDoubleByPath("AreaUV"), 2 * area(1, "AreaUV") + area(2, "AreaUV"), kTolerance);

  // Moving an island's UVs shows at the next read: nothing is cached.
  Mesh().GetIsland(2).TransformUV(NTZR::CTransl2(10, 0));
  // Island 2 now lies on [10, 11] x [2, 4], so the joint box runs from x = 2 to 11. The 3D box
  // does not change, as only UVs were moved.
  ExpectBox(a.GetBox3dByPath("BBoxUV"), 2, 11, 0, 4);
  ExpectBox(a.GetBox3dByPath("BBox3D"), 0, 3, 0, 4);
}

TEST_F(GroupTest, AnOrdinaryGroupBoxKeepsItsSizeAndFollowsItsIslands) {
  CSubMeshGroup& group = AddNew(Root(), "G");
  SetIslands(group, {1});
  // Only the size of the stored box, 0.5 x 0.25, survives. Its corner at (-5, 7) gives way to the
  // lower left corner of the islands' box, (2, 0).
  group.GetBox3dRefByPath("TopoStable.Box") = CBox3D(-5, -4.5, 7, 7.25, 0, 0);
  ExpectBox(group.GetBox3dByPath("TopoStable.Box"), 2, 2.5, 0, 0.25);
  group.TransformUV(NTZR::CTransl2(1, 3));
  ExpectBox(group.GetBox3dByPath("TopoStable.Box"), 3, 3.5, 3, 3.25);
  // The root's box is the reference frame: its islands do not move it.
  SetIslands(Root(), {0});
  ExpectBox(Root().GetBox3dByPath("TopoStable.Box"), 0, 1, 0, 1);
}

TEST_F(GroupTest, FitBoxGrowsTheIslandsBoxToTheOldAspect) {
  struct SCase {
    CBox3D old;
    std::vector<int> islands;
    double xmin, xmax, ymin, ymax;
  };
  // The old width divided by the old height sets the proportions, and one side of the islands' box
  // is enlarged to reach them, never shrunk. The last case has no usable ratio, since 5 / 0 is
  // undefined.
  const SCase cases[] = {
      // Aspect 2 around a 1 x 1 island: the right side grows.
      {CBox3D(0, 2, 0, 1, 0, 0), {0}, 0, 2, 0, 1},
      // Aspect 1/2 around a 1 x 1 island: the top grows.
      {CBox3D(0, 1, 0, 2, 0, 0), {0}, 0, 1, 0, 2},
      // Aspect 1 around [0, 3] x [0, 4]: the right side grows to 4.
      {CBox3D(0, 1, 0, 1, 0, 0), {1, 2}, 0, 4, 0, 4},
      // A box of height 0 counts as aspect 1; the top grows to 3 around [0, 3] x [0, 1].
      {CBox3D(0, 5, 0, 0, 0, 0), {0, 1}, 0, 3, 0, 3},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.xmax * 10 + c.ymax);
    // Reusing the name replaces the group of the round before, so no box or island list carries
    // over.
    CSubMeshGroup& group = AddNew(Root(), "G");
    SetIslands(group, c.islands);
    // The stored box, read back through its compute, sits on the islands.
    group.GetBox3dRefByPath("TopoStable.Box") = c.old;
    // The islands and the old box must both be set by now: the first gives the area to enclose,
    // the second the proportions.
    group.FitBoxToBBoxUV();
    ExpectBox(group.GetBox3dByPath("TopoStable.Box"), c.xmin, c.xmax, c.ymin, c.ymax);
  }
}

TEST_F(GroupTest, IslandFilterOfAGroup) {
  CSubMeshGroup& group = AddNew(Root(), "G");
  // The ids are deliberately out of order, so the results show that filtering keeps the list's
  // order and does not sort.
  SetIslands(group, {2, 0, 1});
  // Island 0 hidden and selected, island 1 visible and selected, island 2
  // visible only.
  Mesh().GetIsland(0).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  Mesh().GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
  Mesh().GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);

  struct SCase {
    bool selected, visible, allIfNone;
    std::vector<std::uint32_t> expected;
  };
  const SCase withSelection[] = {
      {false, false, false, {2, 0, 1}}, {true, false, false, {0, 1}}, {false, true, false, {2, 1}},
      {true, true, false, {1}},         {true, true, true, {1}},
  };
  // The leftover 99 must vanish, which shows that the call replaces the contents of the vector
  // instead of appending.
  std::vector<std::uint32_t> out = {99};
  for (const SCase& c : withSelection) {
    // The answer says whether a listed island is both visible and selected. Island 1 is, so it is
    // true even with the filters off.
    EXPECT_TRUE(group.GetIslandIDs(out, c.selected, c.visible, c.allIfNone));
    EXPECT_EQ(out, c.expected) << c.selected << c.visible << c.allIfNone;
  }
  EXPECT_TRUE(group.HasVisibleSelectedIslands());

  // Without a visible selected island, allIfNoneSelected drops the selection
  // filter and answers false.
  Mesh().GetIsland(1).ClearProperty(CSubMesh::PROPERTY_SELECTED);
  EXPECT_FALSE(group.HasVisibleSelectedIslands());
  // Island 0 is still selected but hidden, so it does not prevent the fallback: with allIfNone the
  // second case returns the full list, and without it the last case returns just {0}. The
  // visibility filter stays on during the fallback, hence {2, 1}.
  const SCase withoutSelection[] = {
      {true, true, true, {2, 1}},
      {true, false, true, {2, 0, 1}},
      {true, true, false, {}},
      {true, false, false, {0}},
  };
  for (const SCase& c : withoutSelection) {
    EXPECT_FALSE(group.GetIslandIDs(out, c.selected, c.visible, c.allIfNone));
    EXPECT_EQ(out, c.expected) << c.selected << c.visible << c.allIfNone;
  }
}

TEST_F(GroupTest, PackItemFilter) {
  using NTZR::NFinalPack::CPackItem;
  CRef groupRef(new CSubMeshGroup());
  Root().AddGroup("G", groupRef);
  // The flag tells the item whether its handle is a group (true) or an island (false). The
  // accessor of the other kind throws.
  const CPackItem group(groupRef, true);
  const CPackItem island(Mesh().GetIslandRef(1), false);
  EXPECT_EQ(&group.GetGroup(), groupRef.Get());
  EXPECT_EQ(&island.GetSubMesh(), Mesh().GetIslandRef(1).Get());
  EXPECT_THROW(group.GetSubMesh(), std::bad_cast);
  EXPECT_THROW(island.GetGroup(), std::bad_cast);

  // Selection: the group's own switch, the island's selected flag.
  EXPECT_FALSE(group.IsGroupAccepted(true, false));
  // The first argument asks for selected items and the second for unlocked ones. The island is
  // unlocked but not selected, so it is refused.
  EXPECT_FALSE(island.IsGroupAccepted(true, true));
  groupRef->GetBoolRefByPath("TopoStable.Selected") = true;
  Mesh().GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  EXPECT_TRUE(group.IsGroupAccepted(true, false));
  EXPECT_TRUE(island.IsGroupAccepted(true, false));

  // Locks: missing or false is unlocked.
  EXPECT_TRUE(group.IsGroupAccepted(false, true));
  EXPECT_TRUE(island.IsGroupAccepted(false, true));
  // A new group has no Pack table under TopoStable, so adding by this path also creates the level
  // in between.
  groupRef->Add("TopoStable.Pack.Locked", NTZR::NewVal(true));
  Mesh().GetIsland(1).Add("TopoStable.Pack.Locked", NTZR::NewVal(false));
  EXPECT_FALSE(group.IsGroupAccepted(false, true));
  EXPECT_TRUE(island.IsGroupAccepted(false, true));
  // The group is still locked, but with the second argument false the lock is not considered.
  EXPECT_TRUE(group.IsGroupAccepted(false, false));

  // A group without the switch fails loudly when asked for its selection.
  groupRef->Remove("TopoStable.Selected");
  EXPECT_THROW(group.IsGroupAccepted(true, false), CVal::CExNotFound);
}

// ---- Building and pruning the tree --------------------------------------------------

TEST_F(GroupTest, AddingGroupsAndIslands) {
  // A plain value and a real island are refused with the same message, because AddGroup takes
  // groups only.
  EXPECT_EQ(ThrownMessage([&] { Root().AddGroup("X", NTZR::NewVal(1)); }),
            "Trying yo add island in the children list of an SubMeshGroup");
  EXPECT_EQ(ThrownMessage([&] { Root().AddGroup("X", Mesh().GetIslandRef(0)); }),
            "Trying yo add island in the children list of an SubMeshGroup");

  CRef group(new CSubMeshGroup());
  // AddItem sorts by kind: a group goes to Children under its name, an island goes to IslandIDs.
  Root().AddItem("G", group);
  // The direct parent is the Children table, not the group above it. To reach the owning group,
  // code has to climb with FindParentOfType.
  EXPECT_EQ(group->GetParent(), Root().GetNode("Children"));
  EXPECT_EQ(NTZR::FindParentOfType<CSubMeshGroup>(*group), &Root());
  EXPECT_EQ(&NTZR::GetParentOfType<CMultiMeshUV>(*group), &Mesh());

  // Islands go by their index; the name is ignored, a repeat is listed again.
  auto& g = static_cast<CSubMeshGroup&>(*group);
  g.AddItem("ignored", Mesh().GetIslandRef(2));
  g.AddItem("", Mesh().GetIslandRef(0));
  g.AddItem("", Mesh().GetIslandRef(2));
  EXPECT_EQ(Islands(g), Ints({2, 0, 2}));
  // A plain integer is not taken as an island index; the item has to be the island itself.
  EXPECT_THROW(g.AddItem("", NTZR::NewVal(3)), std::bad_cast);

  // A missing list is made again.
  g.Remove("IslandIDs");
  g.AddItem("", Mesh().GetIslandRef(1));
  EXPECT_EQ(Islands(g), Ints({1}));

  // The same key replaces the group.
  CRef other(new CSubMeshGroup());
  Root().AddGroup("G", other);
  EXPECT_EQ(Root().FindGroup("G", false), other.Get());
  // The two entries are Tile_0_0 and the replaced "G".
  EXPECT_EQ(Root().GetTableByPath("Children").Size(), 2u);
}

TEST_F(GroupTest, RemovingIslands) {
  CSubMeshGroup& a = AddNew(Root(), "A");
  CSubMeshGroup& b = AddNew(a, "B");
  SetIslands(Root(), {0});
  SetIslands(a, {1});
  SetIslands(b, {2, 5, 2});

  // The root has nowhere to move an island to: it keeps it.
  EXPECT_TRUE(Root().RemoveIsland(0, true));
  EXPECT_EQ(Islands(Root()), Ints({0}));
  EXPECT_TRUE(Root().RemoveIsland(0, false));
  EXPECT_TRUE(Islands(Root()).empty());

  // Found in a grandchild: the first occurrence goes up one level.
  EXPECT_TRUE(Root().RemoveIsland(2, true));
  EXPECT_EQ(Islands(b), Ints({5, 2}));
  EXPECT_EQ(Islands(a), Ints({1, 2}));
  EXPECT_FALSE(Root().RemoveIsland(7, true));
  // Island 1 is listed in A, above B. The search goes down only, so it is not found.
  EXPECT_FALSE(b.RemoveIsland(1, false));

  std::vector<std::uint32_t> ids = {5, 2};
  b.RemoveIslands(ids, true);
  // The caller's vector is used up, so code that still needs the ids has to keep a copy.
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(Islands(b).empty());
  // Taken from the back: 2 first, then 5.
  EXPECT_EQ(Islands(a), Ints({1, 2, 2, 5}));
}

TEST_F(GroupTest, RemoveItemsIfTakesGroupsByKeyAndIslandsByHandle) {
  CSubMeshGroup& a = AddNew(Root(), "A");
  AddNew(a, "Drop");
  AddNew(a, "Keep");
  AddNew(a, "DropToo");
  SetIslands(a, {0, 1, 2});
  std::vector<std::string> seenKeys;
  // The predicate serves both kinds: groups come with their key, islands with an empty one.
  // Returning true removes the item, and the final argument sends removed islands to the parent.
  a.RemoveItemsIf(
      [&](CRef item, std::string key) {
        if (auto* island = dynamic_cast<CSubMesh*>(item.Get())) {
          EXPECT_TRUE(key.empty());
          return island->GetIslandID() != 1;
        }
        seenKeys.push_back(key);
        return key.rfind("Drop", 0) == 0;
      },
      true);
  EXPECT_EQ(seenKeys, (std::vector<std::string>{"Drop", "Keep", "DropToo"}));
  std::vector<std::string> names;
  a.CollectGroupNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Keep"}));
  EXPECT_EQ(Islands(a), Ints({1}));
  // Islands are taken from the back of the list, so 2 reaches the root before 0.
  EXPECT_EQ(Islands(Root()), Ints({2, 0}));

  // A list of doubles is rejected as soon as the islands are gone through, even by a predicate
  // that would remove nothing.
  a.Add("IslandIDs", NTZR::NewVal(std::vector<double>{1.0}));
  EXPECT_THROW(a.RemoveItemsIf([](CRef, std::string) { return false; }, false), CVal::CExBadType);
}

TEST_F(GroupTest, RemoveEmptyGroupsKeepsTilesAndNonEmptyGroups) {
  CSubMeshGroup& holder = AddNew(Root(), "Holder");
  AddNew(holder, "Empty");
  SetIslands(AddNew(holder, "Full"), {1});
  CSubMeshGroup& outer = AddNew(Root(), "Outer");
  AddNew(outer, "Inner");
  AddNew(Root(), "Plain");

  // Without recursion only direct children are tested, so "Plain" goes while "Empty" and "Inner"
  // stay. Tile_0_0 is empty too but is kept as a tile.
  Root().RemoveEmptyGroups(false);
  std::vector<std::string> names;
  Root().CollectGroupNames(names, true);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tile_0_0", "Holder", "Empty", "Full", "Outer", "Inner"}));

  // Recursive: "Inner" goes, "Outer" becomes empty but stays for this pass.
  Root().RemoveEmptyGroups(true);
  names.clear();
  Root().CollectGroupNames(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"Tile_0_0", "Holder", "Full", "Outer"}));
  // Nested empty groups take one recursive pass per level, so a caller who wants none left has to
  // repeat the call.
  Root().RemoveEmptyGroups(true);
  names.clear();
  Root().CollectGroupNames(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"Tile_0_0", "Holder", "Full"}));
}

TEST_F(GroupTest, DissolveHandsEverythingToTheParent) {
  CSubMeshGroup& a = AddNew(Root(), "A");
  SetIslands(Root(), {0});
  SetIslands(a, {1, 2});
  CSubMeshGroup& x = AddNew(a, "X");
  AddNew(a, "Tile_0_0");  // replaces the root's tile of that name

  a.Dissolve();
  EXPECT_TRUE(Islands(a).empty());
  EXPECT_TRUE(a.GetTableByPath("Children").IsEmpty());
  // A's list {1, 2} is moved from the back, so 2 arrives first, behind the root's own 0.
  EXPECT_EQ(Islands(Root()), Ints({0, 2, 1}));
  std::vector<std::string> names;
  Root().CollectGroupNames(names, false);
  // "A" stays in the root as an empty group. A replaced key keeps its position, so Tile_0_0 is
  // still first, while the new key X goes to the end.
  EXPECT_EQ(names, (std::vector<std::string>{"Tile_0_0", "A", "X"}));
  EXPECT_EQ(Root().FindGroup("X", false), &x);
  EXPECT_EQ(NTZR::FindParentOfType<CSubMeshGroup>(x), &Root());
  // The false flag shows that the plain group made by AddNew is there now, not the document's
  // original tile.
  EXPECT_FALSE(Root().FindGroup("Tile_0_0", false)->GetBoolByPath("IsTile"));

  // The root has no parent group: nothing happens.
  Root().Dissolve();
  EXPECT_EQ(Islands(Root()), Ints({0, 2, 1}));
  EXPECT_EQ(Root().GetTableByPath("Children").Size(), 3u);
}

TEST_F(GroupTest, DissolvingAGroupWithAChildOfItsOwnName) {
  CSubMeshGroup& a = AddNew(Root(), "A");
  SetIslands(a, {1});
  CSubMeshGroup& inner = AddNew(a, "A");
  SetIslands(inner, {2});
  // The child takes the group's own place in the parent; the group must
  // survive its own operation.
  a.Dissolve();
  EXPECT_EQ(Root().FindGroup("A", false), &inner);
  EXPECT_EQ(Islands(inner), Ints({2}));
  EXPECT_EQ(Islands(Root()), Ints({1}));
  std::ostringstream links;
  // CheckTreeLinks writes what it finds to the stream, so empty text means that the moved group
  // points back to its new parent.
  Mesh().CheckTreeLinks(links, "Mesh");
  EXPECT_EQ(links.str(), "");
}

// ---- Finding and walking ------------------------------------------------------------

// RootGroup { Tile_0_0, A { B { C }, D }, E }
class GroupTreeTest : public GroupTest {
 protected:
  void SetUp() override {
    // The base must run first, since the groups are hung under the root group of the document it
    // builds.
    GroupTest::SetUp();
    CSubMeshGroup& a = AddNew(Root(), "A");
    CSubMeshGroup& b = AddNew(a, "B");
    AddNew(b, "C");
    AddNew(a, "D");
    AddNew(Root(), "E");
  }

  // The keys (or paths) of a collected list.
  static std::vector<std::string> Paths(const std::vector<SGroupPath>& groups) {
    std::vector<std::string> out;
    for (const SGroupPath& g : groups) out.push_back(g.Path);
    return out;
  }
};

TEST_F(GroupTreeTest, WalksByDepth) {
  struct SCase {
    int depth;
    std::vector<std::string> paths;
    std::vector<std::string> keys;
  };
  // Depth -1 visits the whole tree with a parent before its children, 0 gives only the start
  // group, and a positive depth gives that one level without those above it.
  const SCase cases[] = {
      {-1,
       {"R", "R.Children.Tile_0_0", "R.Children.A", "R.Children.A.Children.B",
        "R.Children.A.Children.B.Children.C", "R.Children.A.Children.D", "R.Children.E"},
       {"R", "Tile_0_0", "A", "B", "C", "D", "E"}},
      {0, {"R"}, {"R"}},
      {1, {"R.Children.Tile_0_0", "R.Children.A", "R.Children.E"}, {"Tile_0_0", "A", "E"}},
      {2, {"R.Children.A.Children.B", "R.Children.A.Children.D"}, {"B", "D"}},
      {3, {"R.Children.A.Children.B.Children.C"}, {"C"}},
      {4, {}, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.depth);
    std::vector<SGroupPath> paths;
    CSubMeshGroup::CollectGroupPaths(RootRef(), paths, c.depth, "R");
    EXPECT_EQ(Paths(paths), c.paths);
    std::vector<SGroupPath> keys;
    CSubMeshGroup::CollectGroups(RootRef(), keys, c.depth, "R");
    EXPECT_EQ(Paths(keys), c.keys);
    std::vector<CRef> refs;
    CSubMeshGroup::CollectGroupRefs(RootRef(), refs, c.depth);
    // The loop uses one index for both vectors, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(refs.size(), paths.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
      // Each path leads from the root's parent to the very group recorded.
      EXPECT_EQ(refs[i].Get(), paths[i].Group.Get());
      // Swaps the "R" prefix for the real key: "R.Children.A" becomes "RootGroup.Children.A", a
      // path that can be looked up from the document.
      const std::string fromMesh = "RootGroup" + paths[i].Path.substr(1);
      EXPECT_EQ(m_mesh->GetNode(fromMesh), refs[i].Get()) << fromMesh;
    }
  }
}

TEST_F(GroupTreeTest, DescendIfStopsBelowARefusedGroup) {
  std::vector<std::string> visited;
  // The given depth is the label of the start group, and each level below adds one, hence 5, 6 and
  // 7. The refused group B is still visited; only its child C is skipped, and its sibling D
  // follows as usual.
  CSubMeshGroup::ForEachGroupDescendIf(
      RootRef(),
      [&](CRef group, int depth) {
        // A group does not carry its own name, so the key is found by looking for the group's
        // address in the parent's table.
        const CVal* parent = group->GetParent();
        std::string key;
        if (parent != nullptr && parent->IsTable()) {
          const int index = parent->GetTable().IndexOf(group.Get());
          if (index >= 0) key = parent->GetTable().GetEntry(static_cast<std::size_t>(index)).key;
        }
        visited.push_back(key + ":" + std::to_string(depth));
        return key != "B";
      },
      5);
  EXPECT_EQ(visited,
            (std::vector<std::string>{"RootGroup:5", "Tile_0_0:6", "A:6", "B:7", "D:7", "E:6"}));
}

TEST_F(GroupTreeTest, AChildThatIsNotAGroupBreaksTheWalks) {
  // Adding straight to the Children table bypasses the type check in AddGroup, which would refuse
  // this value.
  Root().GetNode("Children")->Add("Odd", NTZR::NewVal(1));
  EXPECT_THROW(CSubMeshGroup::ForEachGroup(RootRef(), -1, [](CRef) {}), std::bad_cast);
  EXPECT_THROW(Root().GetDepth(0), std::bad_cast);
}

TEST_F(GroupTreeTest, FindingGroupsAndNames) {
  CSubMeshGroup& a = *Root().FindGroup("A", false);
  EXPECT_EQ(Root().FindGroup("C", false), nullptr);
  CSubMeshGroup* c = Root().FindGroup("C", true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, m_mesh->GetNode("RootGroup.Children.A.Children.B.Children.C"));
  // Names are matched with their case.
  EXPECT_EQ(Root().FindGroup("c", true), nullptr);
  Root().GetNode("Children")->Add("Value", NTZR::NewVal(1));
  // A child that is not a group counts as not found here, whereas the walks and GetDepth throw on
  // it. That is why it is removed again before the depth checks.
  EXPECT_EQ(Root().FindGroup("Value", false), nullptr);
  Root().Remove("Children.Value");

  // The result is the given number plus the levels below the group: 0 + 3 from the root through A,
  // B and C, 10 + 2 from A, and just 1 from C, which has no children.
  EXPECT_EQ(Root().GetDepth(0), 3);
  EXPECT_EQ(a.GetDepth(10), 12);
  EXPECT_EQ(c->GetDepth(1), 1);

  std::vector<std::string> names;
  a.CollectGroupNames(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "D"}));

  // Names are looked for in the whole subtree.
  EXPECT_EQ(c->MakeUniqueGroupName(), "G0");
  AddNew(*c, "G0");
  AddNew(a, "G2");
  // The lowest free number wins: G0 is below C and G2 is below A, so G1 is next. Once that is
  // taken, G2 is skipped and G3 follows.
  EXPECT_EQ(Root().MakeUniqueGroupName(), "G1");
  AddNew(Root(), "G1");
  EXPECT_EQ(Root().MakeUniqueGroupName(), "G3");
}

TEST_F(GroupTreeTest, FindGroupOfIslandTakesTheLastListingGroup) {
  // Island 1 is listed in both B and E. E comes later in the walk, so its path is the one
  // returned.
  SetIslands(*Root().FindGroup("B", true), {1});
  SetIslands(*Root().FindGroup("E", true), {1, 2});
  SGroupPath found = CSubMeshGroup::FindGroupOfIsland(RootRef(), "RootGroup", 1);
  EXPECT_EQ(found.Path, "RootGroup.Children.E");
  EXPECT_EQ(found.Group.Get(), Root().FindGroup("E", false));
  found = CSubMeshGroup::FindGroupOfIsland(RootRef(), "RootGroup", 2);
  EXPECT_EQ(found.Path, "RootGroup.Children.E");
  SetIslands(*Root().FindGroup("C", true), {0});
  found = CSubMeshGroup::FindGroupOfIsland(RootRef(), "RootGroup", 0);
  EXPECT_EQ(found.Path, "RootGroup.Children.A.Children.B.Children.C");

  found = CSubMeshGroup::FindGroupOfIsland(RootRef(), "RootGroup", 7);
  EXPECT_EQ(found.Path, "");
  // The handle is not empty even when nothing was found; it holds a value of type none. Callers
  // have to test the path or the type.
  ASSERT_TRUE(found.Group);
  EXPECT_EQ(found.Group->GetType(), CVal::TYPE_NONE);
}

TEST_F(GroupTreeTest, IslandCoverage) {
  struct SCase {
    std::vector<int> root, b, e;
    bool covered;
  };
  // Covered means that each index from 0 to 2 is listed exactly once in the subtree. Counting
  // entries is not enough: {0}, {1, 5} has three but lacks 2, and {-1}, {1, 2} has three but lacks
  // 0.
  const SCase cases[] = {
      {{0}, {1}, {2}, true},     {{}, {2, 0, 1}, {}, true}, {{0}, {1}, {1, 2}, false},
      {{0, 0}, {1}, {2}, false}, {{0}, {1}, {}, false},     {{0}, {1}, {2, 3}, false},
      {{0}, {1, 5}, {}, false},  {{-1}, {1, 2}, {}, false},
  };
  for (const SCase& c : cases) {
    SetIslands(Root(), c.root);
    SetIslands(*Root().FindGroup("B", true), c.b);
    SetIslands(*Root().FindGroup("E", true), c.e);
    EXPECT_EQ(CSubMeshGroup::CheckIslandCoverage(RootRef(), 3), c.covered)
        << ::testing::PrintToString(c.root) << ::testing::PrintToString(c.b)
        << ::testing::PrintToString(c.e);
  }
}

// ---- Islands of a subtree -------------------------------------------------------------

TEST_F(GroupTreeTest, OutlinePointsComeInReverseOrderOfVisit) {
  CSubMeshGroup& a = *Root().FindGroup("A", false);
  SetIslands(a, {0, 1});
  SetIslands(*Root().FindGroup("D", true), {2});
  const auto outline = [&](std::uint32_t i) { return Mesh().GetIsland(i).GetOutline(); };
  // The walk meets islands 0 and 1 in A, then 2 in D. Whole outlines come out in reverse, 2, 1, 0,
  // while the points within an outline keep their order.
  std::vector<CVector2> expected = outline(2);
  for (std::uint32_t i : {1u, 0u}) {
    const std::vector<CVector2> block = outline(i);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  ASSERT_EQ(outline(0).size(), 4u);
  const std::vector<CVector2> points = a.GetOutlinePoints();
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
  }
  EXPECT_TRUE(Root().FindGroup("E", false)->GetOutlinePoints().empty());
}

TEST_F(GroupTreeTest, TransformUVMovesTheWholeSubtreeOnly) {
  SetIslands(*Root().FindGroup("A", false), {0});
  SetIslands(*Root().FindGroup("C", true), {2});
  SetIslands(*Root().FindGroup("E", false), {1});
  // Island 2 is listed two levels below A and moves along, from [0, 1] x [2, 4] to [0.5, 1.5] x
  // [1, 3]. E is beside A, so its island stays.
  Root().FindGroup("A", false)->TransformUV(NTZR::CTransl2(0.5, -1));
  ExpectBox(Mesh().GetIsland(0).GetBox3dByPath("BBoxUV"), 0.5, 1.5, -1, 0);
  ExpectBox(Mesh().GetIsland(2).GetBox3dByPath("BBoxUV"), 0.5, 1.5, 1, 3);
  ExpectBox(Mesh().GetIsland(1).GetBox3dByPath("BBoxUV"), 2, 3, 0, 1);
  // XYZ stays.
  ExpectBox(Mesh().GetIsland(0).GetBox3dByPath("BBox3D"), 0, 1, 0, 1);
}

// ---- Copies and the text form ---------------------------------------------------------

TEST_F(GroupTreeTest, TextFormRoundTripGivesAnEqualTreeWithLiveValues) {
  const CGroupFactoryScope factory;
  CSubMeshGroup& b = *Root().FindGroup("B", true);
  SetIslands(b, {2, 1});
  SetIslands(Root(), {0});
  b.GetBoolRefByPath("TopoStable.Selected") = true;
  // This key is not among a new group's defaults, so it checks that additional settings survive
  // the text form.
  b.Add("TopoStable.Pack.Locked", NTZR::NewVal(true));
  CSubMeshGroup& tile = *Root().FindGroup("Tile_0_0", false);
  tile.GetIntRefByPath("TopoStable.U") = 1;
  // The tile at U 1 takes its width of 2 from this box, so it lands on [2, 4] x [0, 1].
  Root().GetBox3dRefByPath("TopoStable.Box") = CBox3D(0, 2, 0, 1, 0, 1);

  std::ostringstream out;
  // Seventeen significant digits are enough for a double to be read back to exactly the same
  // value.
  out.precision(17);
  Root().Write(out);
  const std::string text = out.str();
  ASSERT_EQ(text.rfind("CSubMeshGroup {", 0), 0u) << text.substr(0, 80);

  // Read back beside the original, inside the same document.
  std::istringstream in(text);
  // The document is given as parent so that derived values in the tree just read can climb to the
  // islands.
  CRef read = CVal::ReadTyped(in, &Mesh());
  ASSERT_NE(dynamic_cast<CSubMeshGroup*>(read.Get()), nullptr);
  EXPECT_TRUE(*read == Root());
  auto* readB = dynamic_cast<CSubMeshGroup*>(read->GetNode("Children.A.Children.B"));
  ASSERT_NE(readB, nullptr);
  EXPECT_EQ(Islands(*readB), Ints({2, 1}));
  EXPECT_TRUE(readB->GetBoolByPath("TopoStable.Pack.Locked"));
  ExpectBox(read->GetBox3dByPath("Children.Tile_0_0.TopoStable.Box"), 2, 4, 0, 1);

  // The derived values are live again: they follow the islands and the tree.
  Mesh().GetIsland(2).TransformUV(NTZR::CTransl2(0, 10));
  // Island 2 now reaches from y = 12 to 14, and island 1 still starts at y = 0.
  ExpectBox(readB->GetBox3dByPath("BBoxUV"), 0, 3, 0, 14);
  CSubMeshGroup& readTile = *static_cast<CSubMeshGroup&>(*read).FindGroup("Tile_0_0", false);
  readTile.GetIntRefByPath("TopoStable.V") = 2;
  ExpectBox(readTile.GetBox3dByPath("TopoStable.Box"), 2, 4, 2, 3);
  EXPECT_EQ(read->GetIntByPath("TopoStable.NV"), 3);
}

TEST_F(GroupTest, ReadingATextThatClearsFirstNeedsEveryComputedValue) {
  const CGroupFactoryScope factory;
  std::ostringstream out;
  Root().Write(out);
  std::string text = out.str();
  // Read fills an existing group, so the text it is given starts after the type name.
  text = text.substr(std::string("CSubMeshGroup ").size());

  CSubMeshGroup& group = AddNew(Root(), "G");
  {
    std::istringstream in(text);
    group.Read(in, 1);
    std::ostringstream again;
    group.Write(again);
    EXPECT_EQ(again.str(), out.str());
    // Cleared and filled with plain values, the box is derived again.
    EXPECT_TRUE(group.GetBoolByPath("IsRoot"));
    // The text came from the root, so the flag was copied too. While it is set the box ignores the
    // islands; cleared, the stored 1 x 1 size moves onto island 1.
    group.GetBoolRefByPath("IsRoot") = false;
    SetIslands(group, {1});
    ExpectBox(group.GetBox3dByPath("TopoStable.Box"), 2, 3, 0, 1);
  }
  // The group's own settings come after its children's.
  const std::size_t at = text.rfind("NU int");
  ASSERT_NE(at, std::string::npos);
  std::string lacking = text;
  // The replacement has the same length and leaves valid text with a renamed key, so the read
  // fails for the lack of NU and not for broken syntax.
  lacking.replace(at, 2, "XX");
  std::istringstream in(lacking);
  try {
    group.Read(in, 1);
    ADD_FAILURE() << "no error for a text without TopoStable.NU";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetName(), "NU");
  }
}

TEST(CSubMeshGroup, FactoryMakesGroupsOnlyForTheirName) {
  CRef parent = NTZR::NewValOfType(CVal::TYPE_TABLE);
  CRef group = CSubMeshGroup::CreateForTypeName("CSubMeshGroup", parent.Get());
  ASSERT_NE(dynamic_cast<CSubMeshGroup*>(group.Get()), nullptr);
  EXPECT_EQ(group->GetParent(), parent.Get());
  // "CSubMesh" is the beginning of the group's own type name, so this also shows that the whole
  // name has to match.
  EXPECT_TRUE(CSubMeshGroup::CreateForTypeName("CSubMesh", parent.Get()).IsEmpty());
  EXPECT_TRUE(CSubMeshGroup::CreateForTypeName("table", parent.Get()).IsEmpty());
}

TEST_F(GroupTreeTest, CloneIsADeepCopyOfTheSubtree) {
  SetIslands(*Root().FindGroup("C", true), {1});
  CRef copy(Root().Clone());
  ASSERT_NE(dynamic_cast<CSubMeshGroup*>(copy.Get()), nullptr);
  // A clone starts without a parent, so its boxes cannot be worked out until it is placed in a
  // document.
  EXPECT_EQ(copy->GetParent(), nullptr);
  auto* copyC = dynamic_cast<CSubMeshGroup*>(copy->GetNode("Children.A.Children.B.Children.C"));
  ASSERT_NE(copyC, nullptr);
  EXPECT_NE(copyC, Root().FindGroup("C", true));
  // Appending to the copy's list must leave the original at {1}, which shows that the lists are
  // not shared.
  copyC->GetIntsRefByPath("IslandIDs").push_back(2);
  EXPECT_EQ(Islands(*Root().FindGroup("C", true)), Ints({1}));
  std::ostringstream links;
  copy->CheckTreeLinks(links, "Copy");
  EXPECT_EQ(links.str(), "");
  // Placed in the document, the copy reads its islands again.
  m_mesh->Add("Copy", copy);
  // C in the copy now lists islands 1 and 2, and the box at the top of the copy spans both: [0, 3]
  // x [0, 4].
  ExpectBox(copy->GetBox3dByPath("BBoxUV"), 0, 3, 0, 4);
}

}  // namespace
