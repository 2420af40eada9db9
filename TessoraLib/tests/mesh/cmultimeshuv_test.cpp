/*
 * Checks a multi-mesh document from its constructor defaults through its islands, id tables, size,
 * boxes, copies and change notifications. Most tests build a small hand-made mesh first and lay
 * islands over its triangles second, because the islands are given as triangle ids. They then
 * compare the two directions of the id mapping, from island and sub-id to global id and back.
 * Notification tests read version stamps of marker nodes before and after an edit and look only at
 * whether they differ. Sub-meshes registered with a document are held there as raw pointers, so
 * the tests unregister them before they go out of scope.
 */
#include "mesh/cmultimeshuv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "mesh/csubmesh.h"
#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cprogress.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CBox3D;
using NTZR::CEx;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZR::SDoubleSubID;
using NTZRTest::ThrownMessage;

// Absolute tolerance for single doubles. Boxes and vectors are compared exactly instead, since
// their expected values are small integers or are taken unchanged from the input positions.
constexpr double kTolerance = 1e-12;

using NTZRTest::CHandBuiltDocument;

// Two unit quads side by side but apart (triangles 0, 1 and 2, 3) and an
// isolated vertex 8; the quads are islands 0 and 1.
void BuildTwoQuads(CHandBuiltDocument& document) {
  // Corners 0 to 3 span x from 0 to 1 and corners 4 to 7 span x from 2 to 3, so the quads share no
  // vertex or edge. Vertex 8 is listed as a position but used by no polygon.
  document.BuildPolygons({{0, 0, 0},
                          {1, 0, 0},
                          {1, 1, 0},
                          {0, 1, 0},
                          {2, 0, 0},
                          {3, 0, 0},
                          {3, 1, 0},
                          {2, 1, 0},
                          {9, 9, 9}},
                         {{0, 1, 2, 3}, {4, 5, 6, 7}});
  // Must follow BuildPolygons, because it groups triangles by id and those ids exist only once
  // each quad has been cut in two.
  document.LayOutIslands({{0, 1}, {2, 3}});
}

// Stands in for a property set: a registered sub-mesh of chosen vertices that
// answers -1 for any other vertex.
class CPatch : public CSubMesh {
 public:
  // Only the vertex list is filled and the other two stay empty, so the tests can steer by vertex
  // choice alone which changes concern this patch.
  CPatch(CVal* islandsTable, const std::vector<std::uint32_t>& verts) : CSubMesh(islandsTable) {
    SetSubIDTables(-1, verts, {}, {});
  }
  // The sub-id is the position in the vertex list, found by a linear search. A patch on {0, 1}
  // answers 1 for global vertex 1 and kNoID for vertex 8. The search is cheap here because the
  // lists hold one or two entries.
  std::uint32_t GetVertSubID(std::uint32_t glob) const override {
    const auto found = std::find(VertSubIDToGlobID.begin(), VertSubIDToGlobID.end(), glob);
    if (found == VertSubIDToGlobID.end()) return kNoID;
    return static_cast<std::uint32_t>(found - VertSubIDToGlobID.begin());
  }
};

// Returns the version counter of one marker child, such as "UVCoords". Callers compare two
// readings for equality only, so nothing depends on how far a change advances the counter. The
// marker must name a child that the sub-mesh has.
std::uint32_t Stamp(const CSubMesh& subMesh, const char* marker) {
  return subMesh.GetNode(marker)->GetVersion();
}

// Walks the top level of the table in its own iteration order and does not sort, so that comparing
// the result also checks the order of the children. Nested tables contribute only their own key.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

// ---- A new document -----------------------------------------------------------

TEST(CMultiMeshUV, NewDocumentReadsItsDefaultsByPath) {
  using Expected = std::variant<bool, int, double, std::string>;
  // The alternative held by the variant chooses both the expected node type and the getter, so the
  // spelling of a literal matters: 0 demands an int node and 0.0 a double node.
  struct SDefault {
    const char* path;
    Expected value;
  };
  // String defaults are wrapped in std::string explicitly, because a bare character pointer can
  // also convert to bool, which is another alternative of the variant.
  const SDefault defaults[] = {
      {"RootGroup.TopoStable.Pack.Rotate.Mode", 2},
      {"RootGroup.TopoStable.Pack.Rotate.Min", 0.0},
      {"RootGroup.TopoStable.Pack.Rotate.Max", 180.0},
      {"RootGroup.TopoStable.Pack.Rotate.Step", 0.0},
      {"RootGroup.TopoStable.Pack.SpacingSize", 0.00390625},
      {"RootGroup.TopoStable.Pack.MarginSize", 0.001953125},
      {"RootGroup.TopoStable.Pack.Resolution", 200},
      {"RootGroup.TopoStable.Pack.Scaling.Mode", 0},
      {"RootGroup.TopoStable.Pack.LayoutScalingMode", 2},
      {"RootGroup.TopoStable.Pack.MaxMutations", 1},
      {"RootGroup.IsRoot", true},
      {"RootGroup.IsTile", false},
      {"RootGroup.Children.Tile_0_0.IsTile", true},
      {"RootGroup.Children.Tile_0_0.IsRoot", false},
      {"SymPlane.Threshold", 0.01},
      {"SymPlane.Enabled", false},
      {"SymPlane.UPos", 0.5},
      {"SymPlane.LocalMode", false},
      {"Maps.Density.PrimType", std::string("Polygon")},
      {"Maps.Density.Size", 1},
      {"Maps.Density.DefaultValue", 1.0},
      {"Maps.Density.MinValue", 0.1},
      {"Maps.Density.MaxValue", 4.0},
      {"Maps.Density.ScaleType", std::string("Log")},
      {"Maps.Pin.PrimType", std::string("Vertex")},
      {"Maps.Pin.DefaultValue", 0.0},
      {"Maps.Pin.MinValue", 0.0},
      {"Maps.Pin.MaxValue", 1.0},
      {"Maps.Pin.ScaleType", std::string("Normalized")},
      {"Maps.Protect.PrimType", std::string("Vertex")},
      {"Maps.Protect.DefaultValue", 0.0},
      {"Maps.Protect.MinValue", -1.0},
      {"Maps.Protect.MaxValue", 1.0},
      {"Maps.Protect.ScaleType", std::string("Normalized")},
      {"CreationInfo.Mode", 0},
      {"NonFillInPolysNB", 0},
      {"Area3D", 0.0},
      {"AreaUV", 0.0},
  };

  // A library root holds the document as "Mesh", as the library object does.
  CRef lib = NTZR::NewValOfType(CVal::TYPE_TABLE);
  CRef mesh(new CMultiMeshUV(lib.Get()));
  // The mesh already got the table as its parent in its constructor. Adding it under "Mesh" is
  // what lets the paths below start at the library root, for example "Mesh.SymPlane.UPos".
  lib->Add("Mesh", mesh);
  for (const SDefault& entry : defaults) {
    SCOPED_TRACE(entry.path);
    const std::string path = std::string("Mesh.") + entry.path;
    const CVal& value = *lib->Get(path);
    // Each branch asserts the node type before it calls the typed getter. A wrong type ends the
    // whole test at that entry, and the trace names its path, while a wrong value is only recorded
    // and the loop goes on.
    if (const auto* flag = std::get_if<bool>(&entry.value)) {
      ASSERT_EQ(value.GetType(), CVal::TYPE_BOOL);
      EXPECT_EQ(value.GetBool(), *flag);
    } else if (const auto* number = std::get_if<int>(&entry.value)) {
      ASSERT_EQ(value.GetType(), CVal::TYPE_INT);
      EXPECT_EQ(value.GetInt(), *number);
    } else if (const auto* real = std::get_if<double>(&entry.value)) {
      ASSERT_EQ(value.GetType(), CVal::TYPE_DOUBLE);
      EXPECT_NEAR(value.GetDouble(), *real, kTolerance);
    } else {
      ASSERT_EQ(value.GetType(), CVal::TYPE_STRING);
      EXPECT_EQ(value.GetString(), std::get<std::string>(entry.value));
    }
  }

  // With no geometry the two mesh boxes are invalid rather than zero-sized, whereas the packing
  // box of the root group starts as the unit cube.
  EXPECT_FALSE(lib->GetBox3dByPath("Mesh.BBox3D").IsValid());
  EXPECT_FALSE(lib->GetBox3dByPath("Mesh.BBoxUV").IsValid());
  EXPECT_EQ(lib->GetBox3dByPath("Mesh.RootGroup.TopoStable.Box"),
            CBox3D(0.0, 1.0, 0.0, 1.0, 0.0, 1.0));
  EXPECT_EQ(lib->GetVector3dByPath("Mesh.SymPlane.Normal"), CVector3(1.0, 0.0, 0.0));
  // A new document describes its maps by type, range and default value but has no "Data" node for
  // them yet, so code that reads a map has to cope with its absence.
  for (const char* map :
       {"Mesh.Maps.Density.Data", "Mesh.Maps.Pin.Data", "Mesh.Maps.Protect.Data"}) {
    EXPECT_FALSE(lib->Exists(map)) << map;
  }

  const auto& document = static_cast<const CMultiMeshUV&>(*mesh);
  EXPECT_EQ(document.GetParent(), lib.Get());
  EXPECT_EQ(document.GetIslandsNB(), 0u);
  // GetNode hands back the general value type, so the cast also proves which class sits at this
  // key. The assertion after it stops the test before a null pointer could be used.
  const auto* select = dynamic_cast<const NTZR::CDataSelect*>(document.GetNode("DataSelect"));
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetAnchorID(), -1);
  EXPECT_EQ(select->GetHighlightedID(), -1);
}

TEST(CMultiMeshUV, NewDocumentChildrenComeInTheirStoredOrder) {
  // The text form writes children in table order, so the order is part of
  // the stored files.
  CMultiMeshUV mesh(nullptr);
  // The whole list is compared, so a child that is added, dropped or moved in the constructor
  // fails the test until this list is changed too.
  const std::vector<std::string> expected = {"Errors",
                                             "PolygonSizes",
                                             "PolygonVertIDs",
                                             "TriangleVertIDs",
                                             "UVCoords",
                                             "Islands",
                                             "DataSelect",
                                             "DataSym",
                                             "SymPlane",
                                             "RayTraceXYZ",
                                             "RayTraceUVW",
                                             "MaterialsNames",
                                             "MaterialsPolyIDs",
                                             "ObjectsNames",
                                             "ObjectsPolyIDs",
                                             "SmoothingGroupsPolyIDs",
                                             "PolyGroups",
                                             "Maps",
                                             "RootGroup",
                                             "CreationInfo",
                                             "Quality",
                                             "NonFillInPolysNB",
                                             "BBox3D",
                                             "Area3D",
                                             "BBoxUV",
                                             "AreaUV",
                                             "SMax",
                                             "SMin",
                                             "SAvg",
                                             "SNormMin",
                                             "SNormMax",
                                             "SQ",
                                             "SizeInMem"};
  EXPECT_EQ(Keys(mesh), expected);
  EXPECT_EQ(Keys(*mesh.GetNode("Maps")), (std::vector<std::string>{"Density", "Pin", "Protect"}));
  EXPECT_EQ(Keys(*mesh.GetNode("Maps.Density")),
            (std::vector<std::string>{"PrimType", "Size", "DefaultValue", "ScaleType", "MinValue",
                                      "MaxValue"}));
  EXPECT_EQ(Keys(*mesh.GetNode("CreationInfo")),
            (std::vector<std::string>{"PolyIDToParentPolyIDs", "SymTypeByPoly", "Mode"}));
  EXPECT_EQ(Keys(*mesh.GetNode("RootGroup.TopoStable.Pack")),
            (std::vector<std::string>{"Rotate", "SpacingSize", "MarginSize", "Resolution",
                                      "Scaling", "LayoutScalingMode", "MaxMutations"}));
  // Every child points back at the mesh.
  std::ostringstream links;
  // The check writes what it finds into the stream, so an empty string means that no broken parent
  // link was reported anywhere it looked.
  mesh.CheckTreeLinks(links, "Mesh");
  EXPECT_EQ(links.str(), "");
}

TEST(CMultiMeshUV, ParentMustBeATable) {
  CRef notATable = NTZR::NewVal(3);
  // The constructor itself throws, so no mesh comes into being. The exact message is compared,
  // which makes its wording part of what this test holds fixed.
  EXPECT_EQ(ThrownMessage([&] { CMultiMeshUV mesh(notATable.Get()); }),
            "Trying to add parent table which is not a TABLE");
}

TEST(CMultiMeshUV, ParentOwnerLookupNamesWhatIsMissing) {
  // A value that was never added to a table has no parent, so the lookup fails before any cast is
  // tried. The const and non-const overloads are both called because each has its own message.
  CRef orphan = NTZR::NewVal(1);
  EXPECT_EQ(ThrownMessage([&] { orphan->GetParentOwner<CMultiMeshUV>(); }),
            "Trying to get Parent Owner of CVal but the pointer to that parent is not set.");
  const CVal& constOrphan = *orphan;
  EXPECT_EQ(ThrownMessage([&] { constOrphan.GetParentOwner<CMultiMeshUV>(); }),
            "Trying to set Parent Owner of CVal but the pointer to that parent is not set.");
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // Adding the value to a plain table gives it a parent. The lookup now gets past the
  // missing-pointer check and fails at the cast instead, naming the wanted and the actual type.
  table->Add("Value", orphan);
  EXPECT_EQ(ThrownMessage([&] { orphan->GetParentOwner<CMultiMeshUV>(); }),
            "Bad Cast when try to get a NTZR::CMultiMeshUV but actual type is NTZR::CVal");

  CMultiMeshUV mesh(nullptr);
  // The successful case: the address is compared, so the lookup must return the mesh itself and
  // not an equal copy.
  EXPECT_EQ(&mesh.GetNode("Quality")->GetParentOwner<CMultiMeshUV>(), &mesh);
}

// ---- Id tables and islands -------------------------------------------------------

TEST(CMultiMeshUV, IslandsAnswerThroughTheIdTables) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  ASSERT_EQ(document.GetIslandsNB(), 2u);

  std::uint32_t trisInGroups = 0;
  for (std::uint32_t i = 0; i < document.GetIslandsNB(); ++i) {
    SCOPED_TRACE(i);
    const CSubMesh& island = document.GetIsland(i);
    // Islands are stored under their decimal index as key, so island 1 has the key "1". The entry,
    // the reference and the sub-mesh accessor must all lead to the same object.
    EXPECT_EQ(document.GetIslandEntry(i).key, std::to_string(i));
    EXPECT_EQ(document.GetIslandRef(i).Get(), &island);
    EXPECT_EQ(&document.GetSubMesh(i), &document.GetIsland(i));
    EXPECT_EQ(island.GetTrisNB(), document.GetTriGroupSize(i));
    trisInGroups += document.GetTriGroupSize(i);
    // The position of a triangle in its group is also its sub-id in the island. For group 1 and k
    // = 0 the global triangle is 2, and the pair stored for triangle 2 must be (1, 0).
    for (std::uint32_t k = 0; k < document.GetTriGroupSize(i); ++k) {
      const std::uint32_t t = document.GetTriOfGroup(i, k).GetID();
      EXPECT_EQ(&island.GetTri(k), &document.GetTri(t));
      const SDoubleSubID pair = document.GetTriGlobIDToDoubleSubID()[t];
      EXPECT_EQ(pair.IslandID, static_cast<std::int32_t>(i));
      EXPECT_EQ(pair.SubID, static_cast<std::int32_t>(k));
    }
    // Every sub-id of every kind leads to a global id whose pair names it.
    for (std::uint32_t s = 0; s < island.GetVertsNB(); ++s) {
      const SDoubleSubID pair = document.GetVertGlobIDToDoubleSubID()[island.GetVert(s).GetID()];
      EXPECT_EQ(pair.IslandID, static_cast<std::int32_t>(i));
      EXPECT_EQ(pair.SubID, static_cast<std::int32_t>(s));
    }
    // Edges and polygons are checked as a round trip from sub-id to global id and back. Each quad
    // has four sides and one diagonal, so its edge sub-ids run from 0 to 4.
    for (std::uint32_t s = 0; s < island.GetEdgesNB(); ++s) {
      EXPECT_EQ(island.GetEdgeSubID(island.GetEdge(s).GetID()), s);
    }
    for (std::uint32_t s = 0; s < island.GetPolysNB(); ++s) {
      EXPECT_EQ(island.GetPolySubID(island.GetPoly(s).GetID()), s);
    }
  }
  // The group sizes add up to the triangle count, 2 + 2 = 4. Together with the pair check in the
  // loop this shows that no triangle is left out or held by two groups.
  EXPECT_EQ(trisInGroups, document.GetTrisNB());
  // The isolated vertex belongs to no island.
  EXPECT_EQ(document.GetVertGlobIDToDoubleSubID()[8].IslandID, -1);
  EXPECT_EQ(document.GetVertGlobIDToDoubleSubID()[8].SubID, -1);
  // The second island numbers its own elements from 0.
  EXPECT_EQ(document.GetIsland(1).GetVert(0).GetID(), 4u);
  EXPECT_EQ(document.GetIsland(1).GetPoly(0).GetID(), 1u);
}

TEST(CMultiMeshUV, IslandIndexErrors) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  const CMultiMeshUV& constDocument = document;
  // Islands 0 and 1 exist, so 2 is the first index past the end. The const and non-const overloads
  // must both refuse it.
  EXPECT_THROW(document.GetIsland(2), CVal::CExBadArrayIndex);
  EXPECT_THROW(constDocument.GetIsland(2), CVal::CExBadArrayIndex);
  EXPECT_THROW(document.GetIslandRef(7), CVal::CExBadArrayIndex);
  // A plain table under the key "2" makes the index valid, but the entry is not a sub-mesh. The
  // same call therefore passes the range check and fails with a bad cast instead.
  document.GetNodeForWrite("Islands")->Add("2", NTZR::NewValOfType(CVal::TYPE_TABLE));
  EXPECT_THROW(document.GetIsland(2), std::bad_cast);
}

TEST(CMultiMeshUV, OwnPolygonArraysFollowTheTopology) {
  // "PolygonSizes" covers the polygons counted by "NonFillInPolysNB", which
  // must follow every topology change.
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  EXPECT_EQ(document.GetIntByPath("NonFillInPolysNB"), 2);
  EXPECT_EQ(document.GetIntsByPath("PolygonSizes"), (std::vector<int>{4, 4}));

  const std::uint32_t a = document.AddVert(CVector3(5, 0, 0));
  const std::uint32_t b = document.AddVert(CVector3(6, 0, 0));
  const std::uint32_t c = document.AddVert(CVector3(5, 1, 0));
  NTZR::CMVector<4, std::uint32_t> ids;
  ids.Resize(3);
  ids[0] = a;
  ids[1] = b;
  ids[2] = c;
  NTZR::CMVector<6, std::uint32_t> corners;
  corners.Resize(3);
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  // The last argument decides whether the polygon counts towards "NonFillInPolysNB". With true the
  // count stays at 2; the same triangle added with false raises it to 3.
  document.AddPolygon(ids, corners, true);
  EXPECT_EQ(document.GetIntByPath("NonFillInPolysNB"), 2);
  document.AddPolygon(ids, corners, false);
  EXPECT_EQ(document.GetIntByPath("NonFillInPolysNB"), 3);
}

TEST(CMultiMeshUV, SizeInMemAddsTheIdTables) {
  CMultiMeshUV empty(nullptr);
  // The qualified call bypasses the override and gives the plain mesh's share. An empty document
  // adds a fixed 56 bytes to it, which the larger sum below contains as well.
  EXPECT_EQ(empty.GetSizeInMem(), empty.CMeshUV::GetSizeInMem() + 56u);
  EXPECT_EQ(empty.GetSizeInMemValue(), static_cast<int>(empty.GetSizeInMem()));

  CHandBuiltDocument document;
  BuildTwoQuads(document);
  // Asserted first because the number enters the sum below: two separate quads with four sides and
  // one diagonal each make 10 edges.
  ASSERT_EQ(document.GetEdgesNB(), 10u);
  // 2 groups, pair tables of 9 vertices, 4 triangles and 10 edges (not the
  // polygons), 4 triangle ids in the groups.
  const std::uint32_t expected =
      document.CMeshUV::GetSizeInMem() + 56 + 24 * 2 + 8 * (9 + 4 + 10) + 4 * 4;
  // The document's own share is 56 + 48 + 184 + 16 = 304 bytes on top of the plain mesh.
  EXPECT_EQ(document.GetSizeInMem(), expected);
  EXPECT_EQ(document.GetSizeInMemValue(), static_cast<int>(expected));
}

TEST(CMultiMeshUV, BoxesUniteTheIslandsBoxes) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  // The isolated vertex at (9, 9, 9) is in no island and so in no box.
  EXPECT_EQ(document.GetBox3dByPath("BBox3D"), CBox3D(0, 3, 0, 1, 0, 0));
  // UVs start out equal to the positions, so vertex 5 moves from (3, 0) to (4, -1). The UV box
  // must grow to x = 4 and y = -1 when it is read next, while the 3D box keeps its values.
  document.GetVert(5).SetUVW(CVector3(4, -1, 0));
  EXPECT_EQ(document.GetBox3dByPath("BBoxUV"), CBox3D(0, 4, -1, 1, 0, 0));
  EXPECT_EQ(document.GetBox3dByPath("BBox3D"), CBox3D(0, 3, 0, 1, 0, 0));
}

// ---- Copies --------------------------------------------------------------------

TEST(CMultiMeshUV, CloneCopiesIslandsAndTablesButNotRegistrations) {
  CHandBuiltDocument source;
  BuildTwoQuads(source);
  CPatch patch(source.GetNodeForWrite("Islands"), {0, 1});
  // Registered before the clone is made, so that the empty list on the copy shows that
  // registrations are left behind, not merely that there were none.
  source.RegisterSubMesh(&patch);

  // Clone returns a raw pointer that the caller owns, so it goes straight into a unique_ptr. The
  // cast to a reference throws if the copy is not a full multi-mesh.
  const std::unique_ptr<CVal> cloned(source.Clone());
  auto& copy = dynamic_cast<CMultiMeshUV&>(*cloned);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_TRUE(copy.GetRegisteredSubMeshes().empty());
  EXPECT_EQ(copy.GetTriGroupIDs(), source.GetTriGroupIDs());
  const auto samePairs = [](const std::vector<SDoubleSubID>& a,
                            const std::vector<SDoubleSubID>& b) {
    // The four-iterator form of std::equal also compares the lengths, so a table that was cut
    // short on the copy cannot pass.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SDoubleSubID& x, const SDoubleSubID& y) {
                        return x.IslandID == y.IslandID && x.SubID == y.SubID;
                      });
  };
  EXPECT_TRUE(samePairs(copy.GetVertGlobIDToDoubleSubID(), source.GetVertGlobIDToDoubleSubID()));
  EXPECT_TRUE(samePairs(copy.GetTriGlobIDToDoubleSubID(), source.GetTriGlobIDToDoubleSubID()));
  EXPECT_TRUE(samePairs(copy.GetEdgeGlobIDToDoubleSubID(), source.GetEdgeGlobIDToDoubleSubID()));
  EXPECT_TRUE(samePairs(copy.GetPolyGlobIDToDoubleSubID(), source.GetPolyGlobIDToDoubleSubID()));

  // The copy's islands reach the copy's records, not the source's.
  ASSERT_EQ(copy.GetIslandsNB(), 2u);
  // Global vertex 4 is the first vertex of island 1. Comparing addresses proves that the island
  // was bound to the copy; if it still pointed at the source, edits through the clone would change
  // the original.
  CSubMesh& island = copy.GetIsland(1);
  EXPECT_EQ(&island.GetMultiMesh(), &copy);
  EXPECT_EQ(&island.GetVert(0), &copy.GetVert(4));
  EXPECT_EQ(copy.GetBox3dByPath("BBox3D"), source.GetBox3dByPath("BBox3D"));

  // A change on the copy reaches no sub-mesh registered with the source.
  const std::uint32_t before = Stamp(patch, "UVCoords");
  copy.GetVert(0).SetUVW(CVector3(7, 7, 0));
  EXPECT_EQ(Stamp(patch, "UVCoords"), before);
  EXPECT_EQ(source.GetVert(0).GetUVW(), CVector3(0, 0, 0));
  // The patch is declared after the source and so is destroyed before it. Without this call the
  // source would be left holding a pointer to a dead object.
  source.UnregisterSubMesh(&patch);
}

TEST(CMultiMeshUV, AssignFromAPlainMeshLeavesNoStaleTables) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  NTZR::CMeshUV plain;
  // The plain mesh brings no islands or id tables. The tables of the two quads must be emptied,
  // since their entries would otherwise refer to elements that are gone.
  document.Assign(plain);
  EXPECT_TRUE(document.GetTriGroupIDs().empty());
  EXPECT_TRUE(document.GetVertGlobIDToDoubleSubID().empty());
  EXPECT_TRUE(document.GetTriGlobIDToDoubleSubID().empty());
  EXPECT_TRUE(document.GetEdgeGlobIDToDoubleSubID().empty());
  EXPECT_TRUE(document.GetPolyGlobIDToDoubleSubID().empty());
}

TEST(CMultiMeshUV, DataSelectCloneKeepsItsIdsAndHasNoParent) {
  CMultiMeshUV mesh(nullptr);
  auto& select = dynamic_cast<NTZR::CDataSelect&>(*mesh.GetNode("DataSelect"));
  select.SetAnchorID(12);
  select.SetHighlightedID(3);
  const std::unique_ptr<CVal> cloned(select.Clone());
  const auto& copy = dynamic_cast<const NTZR::CDataSelect&>(*cloned);
  EXPECT_EQ(copy.GetAnchorID(), 12);
  EXPECT_EQ(copy.GetHighlightedID(), 3);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_EQ(copy.GetType(), CVal::TYPE_NONE);
}

// ---- Change notifications --------------------------------------------------------

TEST(CMultiMeshUV, VertexChangesReachTheirIslandAndTheSubMeshesHoldingThem) {
  // The flag uv chooses which coordinate is edited and thereby which of the two markers may move.
  // The flags in moved say who must notice the edit.
  struct SCase {
    const char* name;
    std::uint32_t vertex;
    bool uv;
    // Which of island 0, island 1, the patch on {0, 1}, the patch on {8}
    // see their marker move.
    bool moved[4];
  };
  const SCase cases[] = {
      {"UV of a vertex of island 0", 1, true, {true, false, true, false}},
      {"UV of a vertex of island 1", 6, true, {false, true, false, false}},
      {"XYZ of a vertex of island 0", 0, false, {true, false, true, false}},
      {"XYZ of a vertex of island 1", 4, false, {false, true, false, false}},
      {"UV of the isolated vertex", 8, true, {false, false, false, true}},
      {"XYZ of the isolated vertex", 8, false, {false, false, false, true}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own document, so neither edits nor stamps carry over from the case
    // before.
    CHandBuiltDocument document;
    BuildTwoQuads(document);
    CVal* islands = document.GetNodeForWrite("Islands");
    // The patches are built on the islands table but not stored in it, so notifications can reach
    // them only through registration.
    CPatch onQuad(islands, {0, 1});
    CPatch onIsolated(islands, {8});
    document.RegisterSubMesh(&onQuad);
    document.RegisterSubMesh(&onIsolated);
    const CSubMesh* watched[4] = {&document.GetIsland(0), &document.GetIsland(1), &onQuad,
                                  &onIsolated};
    std::uint32_t uvBefore[4], xyzBefore[4];
    for (int k = 0; k < 4; ++k) {
      uvBefore[k] = Stamp(*watched[k], "UVCoords");
      xyzBefore[k] = Stamp(*watched[k], "3DCoords");
    }

    NTZR::CVertexUV& vertex = document.GetVert(c.vertex);
    if (c.uv) {
      // The offset is not zero, so the vertex really gets a new value and the test does not depend
      // on how setting an equal value is treated.
      vertex.SetUVW(vertex.GetUVW() + CVector3(0.5, 0.25, 0));
    } else {
      vertex.SetXYZ(vertex.GetXYZ() + CVector3(0.5, 0.25, 0));
    }

    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const bool uvMoved = Stamp(*watched[k], "UVCoords") != uvBefore[k];
      const bool xyzMoved = Stamp(*watched[k], "3DCoords") != xyzBefore[k];
      // Both markers are checked for each watcher. A UV edit that also moved "3DCoords" would fail
      // just like one that missed its island, so needless updates are caught as well.
      EXPECT_EQ(uvMoved, c.moved[k] && c.uv);
      EXPECT_EQ(xyzMoved, c.moved[k] && !c.uv);
    }
    document.UnregisterSubMesh(&onIsolated);
    document.UnregisterSubMesh(&onQuad);
  }
}

TEST(CMultiMeshUV, UVsChangedReachesEveryIslandAndRegisteredSubMesh) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  CPatch patch(document.GetNodeForWrite("Islands"), {8});
  document.RegisterSubMesh(&patch);
  const CSubMesh* watched[3] = {&document.GetIsland(0), &document.GetIsland(1), &patch};
  std::uint32_t uvBefore[3], xyzBefore[3];
  for (int k = 0; k < 3; ++k) {
    uvBefore[k] = Stamp(*watched[k], "UVCoords");
    xyzBefore[k] = Stamp(*watched[k], "3DCoords");
  }
  // No vertex is edited here. The call alone must reach both islands and the patch, although the
  // patch holds only vertex 8, which lies in no island.
  document.OnUVsChanged();
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(Stamp(*watched[k], "UVCoords"), uvBefore[k]) << k;
    EXPECT_EQ(Stamp(*watched[k], "3DCoords"), xyzBefore[k]) << k;
  }
  document.UnregisterSubMesh(&patch);
}

TEST(CMultiMeshUV, UnregisterRemovesOnlyTheFirstEntry) {
  CHandBuiltDocument document;
  BuildTwoQuads(document);
  CVal* islands = document.GetNodeForWrite("Islands");
  CPatch a(islands, {0});
  CPatch b(islands, {1});
  CPatch never(islands, {2});
  document.RegisterSubMesh(&a);
  document.RegisterSubMesh(&b);
  document.RegisterSubMesh(&a);
  // The list is a, b, a at this point. Dropping the first match leaves b, a; dropping the last
  // would leave a, b, and dropping every match only b, so the comparison tells the three apart.
  document.UnregisterSubMesh(&a);
  EXPECT_EQ(document.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{&b, &a}));
  // Unregistering a sub-mesh that was never registered must leave the list unchanged.
  document.UnregisterSubMesh(&never);
  EXPECT_EQ(document.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{&b, &a}));

  // Still registered once: a change of vertex 0 reaches it.
  const std::uint32_t before = Stamp(a, "UVCoords");
  document.GetVert(0).SetUVW(CVector3(0, 0, 1));
  EXPECT_NE(Stamp(a, "UVCoords"), before);
  document.UnregisterSubMesh(&a);
  document.UnregisterSubMesh(&b);
  EXPECT_TRUE(document.GetRegisteredSubMeshes().empty());
}

TEST(CMultiMeshUV, TransformIslandsUVMovesAllOrTheListedIslands) {
  const NTZR::CTransl2 shift(10.0, 20.0);
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed);
    CHandBuiltDocument document;
    BuildTwoQuads(document);
    if (listed) {
      document.TransformIslandsUV(shift, {1});
    } else {
      document.TransformIslandsUV(shift);
    }
    for (std::uint32_t v = 0; v < document.GetVertsNB(); ++v) {
      SCOPED_TRACE(v);
      // The isolated vertex 8 stays put even when no list is given, because the move goes by
      // islands and not by vertices. With the list {1} only vertices 4 to 7 move.
      const bool moves = v < 8 && (!listed || v >= 4);
      const CVector3& xyz = document.GetVert(v).GetXYZ();
      // The position can serve as the old UV because the fixture starts with both equal. The shift
      // is two-dimensional, so W keeps its value.
      const CVector3 expected = moves ? xyz + CVector3(10, 20, 0) : xyz;
      EXPECT_NEAR(document.GetVert(v).GetU(), expected.x, kTolerance);
      EXPECT_NEAR(document.GetVert(v).GetV(), expected.y, kTolerance);
      EXPECT_NEAR(document.GetVert(v).GetW(), expected.z, kTolerance);
    }
    // The islands' UV boxes hear of it.
    const CBox3D box = document.GetIsland(1).GetBox3dByPath("BBoxUV");
    // Island 1 spans x from 2 to 3 and y from 0 to 1, so after the shift by (10, 20) its box
    // starts at x = 12 and ends at y = 21.
    EXPECT_NEAR(box.GetXMin(), 12.0, kTolerance);
    EXPECT_NEAR(box.GetYMax(), 21.0, kTolerance);
  }
}

// ---- A real mesh -----------------------------------------------------------------

TEST(CMultiMeshUV, UnreferencedVerticesOfARealMeshStayOutsideTheIslands) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The bunny file holds 1113 vertices that no face uses: they keep the pair
  // (-1, -1), and moving one of them must not disturb any island.
  const NTZRTest::SObjPolygons obj = NTZRTest::ReadObjPolygons("stanford_bunny.obj");
  ASSERT_EQ(obj.positions.size(), 35947u);
  CHandBuiltDocument document;
  document.BuildPolygons(obj.positions, obj.polygons);
  // Puts every triangle into one island, so a vertex lies outside the islands exactly when no face
  // uses it.
  std::vector<std::uint32_t> all(document.GetTrisNB());
  for (std::uint32_t t = 0; t < document.GetTrisNB(); ++t) all[t] = t;
  document.LayOutIslands({all});

  std::vector<bool> used(obj.positions.size(), false);
  CBox3D expectedBox;
  for (const auto& polygon : obj.polygons) {
    for (std::uint32_t v : polygon) {
      used[v] = true;
      // The expected box is built from the file's positions and only from corners of faces, so it
      // does not rely on the document's own tables.
      expectedBox.Extend(obj.positions[v]);
    }
  }
  std::uint32_t unused = 0;
  std::uint32_t firstUnused = kNoID;
  for (std::uint32_t v = 0; v < used.size(); ++v) {
    const SDoubleSubID pair = document.GetVertGlobIDToDoubleSubID()[v];
    // Tests both directions at once: an unused vertex must have a negative island id, and a used
    // one must not.
    EXPECT_EQ(pair.IslandID < 0, !used[v]) << v;
    if (!used[v]) {
      ++unused;
      if (firstUnused == kNoID) firstUnused = v;
    }
  }
  EXPECT_EQ(unused, 1113u);
  // 35947 positions less 1113 unused ones leave 34834 vertices for the island.
  EXPECT_EQ(document.GetIsland(0).GetVertsNB(), obj.positions.size() - unused);
  EXPECT_EQ(document.GetBox3dByPath("BBox3D"), expectedBox);

  const std::uint32_t before = Stamp(document.GetIsland(0), "3DCoords");
  // If the unused vertex were counted, the 3D box would have to stretch to take in its new
  // position. The unchanged stamp also shows that the island was not even notified.
  document.GetVert(firstUnused).SetXYZ(CVector3(100, 100, 100));
  EXPECT_EQ(Stamp(document.GetIsland(0), "3DCoords"), before);
  EXPECT_EQ(document.GetBox3dByPath("BBox3D"), expectedBox);
}

}  // namespace
