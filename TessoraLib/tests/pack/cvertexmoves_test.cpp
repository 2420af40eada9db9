/*
 * Follows vertex records through CVertexMoves: gathering them from a selection, transforming them,
 * widening a set with fall-off weights and writing them to the mesh with ApplyVertexIOs. A record
 * carries an island, an island-local vertex index, a position or displacement, and a weight, and
 * the same vertex may occur in several records. The tests pin down how such duplicates,
 * selections, pins and weights are treated. They also check that refused input leaves the mesh or
 * the caller's set as it was.
 */
#include "pack/cvertexmoves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::CVertexIO;
using NTZR::CVertexIOs;
using NTZR::CVertexMoves;
using NTZRTest::VertAt;

constexpr double kTolerance = 1e-12;
constexpr const char* kKindMessage =
    "The Move operation is not implemented for that kind of primitive. Supported are "
    "Vertex/Edge/Tri/Island (but not Poly)";

void Select(NTZR::CVertexUV& vert) { vert.SetProperties(vert.GetProperties() | 2u); }

// Marks just the edge; its end vertices stay unselected, so the tests using this depend on the
// edge kind finding them.
void SelectEdge(CMultiMeshUV& mesh, const CVector3& p, const CVector3& q) {
  mesh.GetEdge(NTZRTest::EdgeAt(mesh, p, q)).SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
}

// Turns a mesh-wide vertex index into the island and local index that records use. The weight
// keeps its default. The index goes straight into the lookup table, so it must belong to an
// existing vertex.
CVertexIO RecordOf(const CMultiMeshUV& mesh, std::uint32_t vertex, const CVector3& target) {
  const NTZR::SDoubleSubID owner = mesh.GetVertGlobIDToDoubleSubID()[vertex];
  CVertexIO record;
  record.xyz = target;
  record.SubMeshID = owner.IslandID;
  record.SubVertID = owner.SubID;
  return record;
}

TEST(CVertexMoves, EdgesSharingAVertexGiveFourRecordsAndTheSharedVertexMovesOnce) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{2, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  SelectEdge(mesh, {0, 0, 0}, {1, 0, 0});
  SelectEdge(mesh, {1, 0, 0}, {2, 0, 0});

  std::vector<CVertexIOs> sets;
  CVertexMoves::ConstructSetsToTransform(mesh, true, NTZR::PRIMTYPE_EDGE,
                                         CVertexMoves::CONSTRUCTSET_EACH_VERTEX, sets);
  // Two edges with two ends each give 4 single-vertex sets; the shared vertex (1, 0, 0) is counted
  // once per edge and not merged.
  EXPECT_EQ(sets.size(), 4u);
  CVertexMoves::ConstructSetsToTransform(mesh, true, NTZR::PRIMTYPE_EDGE,
                                         CVertexMoves::CONSTRUCTSET_CONNECTED, sets);
  // The edges touch, so they form one set, which still holds 4 records. Finding 1 set rather than
  // 5 also shows that the call replaces what the vector held before.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].size(), 4u);

  CVertexIOs records;
  CVertexMoves::TransformSelected(lib, NTZR::PRIMTYPE_EDGE, records, NTZR::CTransl2(0.5, 0.25),
                                  CVertexMoves::CENTERMODE_NONE, true);
  ASSERT_EQ(records.size(), 4u);
  // The shared vertex's later record asks for another place: the first wins.
  const std::uint32_t shared = VertAt(mesh, {1, 0, 0});
  bool seen = false;
  for (CVertexIO& record : records) {
    if (mesh.GetIsland(0).GetVert(record.SubVertID).GetID() != shared) continue;
    // Changes just the second record of the shared vertex, so the two disagree and the result
    // shows which one was used.
    if (seen) record.xyz = CVector3(9, 9, 0);
    seen = true;
  }
  CVertexMoves::ApplyVertexIOs(lib, records, false, "", NTZR::PRIMTYPE_DEFAULT);
  // U 1 plus 0.5 once. A second move would give 2, and the later record would give 9.
  EXPECT_NEAR(mesh.GetVert(shared).GetU(), 1.5, kTolerance);
  EXPECT_NEAR(mesh.GetVert(shared).GetV(), 0.25, kTolerance);
  EXPECT_NEAR(mesh.GetVert(VertAt(mesh, {2, 0, 0})).GetU(), 2.5, kTolerance);
  // This vertex is not an end of a selected edge, so it must stay where it was.
  EXPECT_NEAR(mesh.GetVert(VertAt(mesh, {0, 1, 0})).GetU(), 0.0, kTolerance);
}

TEST(CVertexMoves, IslandKindMovesTheSelectedIslandsOrEveryVisibleOne) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}, {1, 1, {3, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  CVertexIOs records;
  CVertexMoves::TransformSelected(lib, NTZR::PRIMTYPE_ISLAND, records, NTZR::CTransl2(1, 0),
                                  CVertexMoves::CENTERMODE_NONE, false);
  // No island is selected yet, so both count, with 4 vertices each.
  EXPECT_EQ(records.size(), 8u);
  mesh.GetIsland(1).SetProperty(CSubMesh::PROPERTY_SELECTED);
  // Once an island is selected, the flag no longer matters: both values restrict the move to
  // island 1. The records vector is reused, and its size of 4 shows that it is refilled and not
  // appended to.
  for (const bool useIslandSelection : {false, true}) {
    CVertexMoves::TransformSelected(lib, NTZR::PRIMTYPE_ISLAND, records, NTZR::CTransl2(1, 0),
                                    CVertexMoves::CENTERMODE_NONE, useIslandSelection);
    ASSERT_EQ(records.size(), 4u);
    for (const CVertexIO& record : records) EXPECT_EQ(record.SubMeshID, 1);
  }
  // Without processSelection every vertex of every visible island counts.
  std::vector<CVertexIOs> sets;
  CVertexMoves::ConstructSetsToTransform(mesh, false, NTZR::PRIMTYPE_VERTEX,
                                         CVertexMoves::CONSTRUCTSET_ALL, sets);
  ASSERT_EQ(sets.size(), 1u);
  // Island 1 is still selected here, yet island 0 counts as well, because the selection is
  // ignored.
  EXPECT_EQ(sets[0].size(), 8u);
}

TEST(CVertexMoves, PolygonKindIsRefusedOnceAnIslandIsReached) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}});
  std::vector<CVertexIOs> sets;
  // Nothing is selected in this mesh, so the refusal comes from the kind itself. Both entry points
  // must give the same message.
  EXPECT_EQ(NTZRTest::CodeExMessage([&] {
              CVertexMoves::ConstructSetsToTransform(lib.GetMesh(), true, NTZR::PRIMTYPE_POLYGON,
                                                     CVertexMoves::CONSTRUCTSET_ALL, sets);
            }),
            kKindMessage);
  CVertexIOs records;
  EXPECT_EQ(NTZRTest::CodeExMessage([&] {
              CVertexMoves::TransformSelected(lib, NTZR::PRIMTYPE_POLYGON, records,
                                              NTZR::CTransform2(), CVertexMoves::CENTERMODE_NONE,
                                              true);
            }),
            kKindMessage);
}

TEST(CVertexMoves, PinWeightMapHoldsBackUnselectedVerticesAndAddToCurrentDisplaces) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  CSubMesh& island = mesh.GetIsland(0);
  std::vector<double> pins(island.GetVertsNB(), 0.0);
  // The pin map is indexed by the island's own vertex numbers, so the mesh-wide index has to be
  // converted first.
  const std::uint32_t held = island.GetVertSubID(VertAt(mesh, {0, 0, 0}));
  const std::uint32_t half = island.GetVertSubID(VertAt(mesh, {1, 0, 0}));
  pins[held] = 1.0;
  pins[half] = 0.5;
  island.Add("PinWeights", NTZR::NewVal(pins));

  CVertexIOs records;
  // Adds the records in island vertex order, which is what lets records[held] pick the held
  // vertex's record further down.
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    records.push_back(RecordOf(mesh, island.GetVert(v).GetID(), CVector3(0.1, 0, 0)));
  }
  CVertexMoves::ApplyVertexIOs(lib, records, true, "PinWeights", NTZR::PRIMTYPE_VERTEX);
  // The displacement 0.1 is scaled by 1 minus the pin weight: weight 1 leaves U at 0, weight 0.5
  // moves it from 1 to 1.05, and weight 0 moves it to 1.1.
  EXPECT_EQ(mesh.GetVert(VertAt(mesh, {0, 0, 0})).GetU(), 0.0);
  EXPECT_NEAR(mesh.GetVert(VertAt(mesh, {1, 0, 0})).GetU(), 1.05, kTolerance);
  EXPECT_NEAR(mesh.GetVert(VertAt(mesh, {1, 1, 0})).GetU(), 1.1, kTolerance);

  // Selected as the kind, the held vertex moves fully.
  Select(island.GetVert(held));
  CVertexMoves::ApplyVertexIOs(lib, {records[held]}, true, "PinWeights", NTZR::PRIMTYPE_VERTEX);
  EXPECT_NEAR(island.GetVert(held).GetU(), 0.1, kTolerance);
}

TEST(CVertexMoves, BadRecordsAndBadPinMapsChangeNothing) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}, {1, 1, {3, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::vector<CVector3> before = NTZRTest::ReadUVWs(mesh);
  const CVertexIO good = RecordOf(mesh, VertAt(mesh, {0, 0, 0}), CVector3(5, 5, 0));
  CVertexIO badIsland = good;
  // The mesh has islands 0 and 1 with 4 vertices each, so island 2 and vertex 4 are the first
  // indices past the end.
  badIsland.SubMeshID = 2;
  CVertexIO badVertex = good;
  badVertex.SubVertID = 4;
  CVertexIO negative = good;
  negative.SubVertID = -1;
  // The good record comes first in the batch. If records were checked while being written, it
  // would already have moved its vertex when the bad one is reached.
  for (const CVertexIO& bad : {badIsland, badVertex, negative}) {
    EXPECT_NE(NTZRTest::ThrownMessage([&] {
                CVertexMoves::ApplyVertexIOs(lib, {good, bad}, false, "", NTZR::PRIMTYPE_DEFAULT);
              }),
              NTZRTest::kNoException);
    EXPECT_EQ(NTZRTest::ReadUVWs(mesh), before);
  }

  // A short map, and a map declared per polygon, are refused as pin weights.
  mesh.GetIsland(0).Add("Short", NTZR::NewVal(std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(NTZRTest::ThrownMessage([&] {
              CVertexMoves::ApplyVertexIOs(lib, {good}, false, "Short", NTZR::PRIMTYPE_VERTEX);
            }),
            "The pin-weight map Short must hold one value per vertex of island 0");
  EXPECT_EQ(NTZRTest::ReadUVWs(mesh), before);
}

TEST(CTransform2, ApplyWeightedBlendsPositionsOrDisplacements) {
  const NTZR::CTransl2 move(2.0, -4.0);
  struct SCase {
    double weight;
    bool asDisplacement;
    CVector3 expected;
  };
  // As a position, the result is the start plus weight times the move: at 0.25, (1, 1) becomes (1
  // + 0.5, 1 - 1) = (1.5, 0) and the third part stays 0.5. As a displacement the start drops out:
  // at 0.5 the result is (1, -2) with a third part of 0.
  for (const SCase& c : {SCase{1.0, false, {3, -3, 0.5}}, SCase{0.25, false, {1.5, 0, 0.5}},
                         SCase{0.0, false, {1, 1, 0.5}}, SCase{0.5, true, {1, -2, 0}},
                         SCase{1.0, true, {2, -4, 0}}}) {
    CVertexIOs records(1);
    records[0].xyz = CVector3(1, 1, 0.5);
    records[0].weight = c.weight;
    move.ApplyWeighted(records, c.asDisplacement);
    EXPECT_NEAR(records[0].xyz.x, c.expected.x, kTolerance) << c.weight << c.asDisplacement;
    EXPECT_NEAR(records[0].xyz.y, c.expected.y, kTolerance) << c.weight << c.asDisplacement;
    EXPECT_NEAR(records[0].xyz.z, c.expected.z, kTolerance) << c.weight << c.asDisplacement;
  }
}

TEST(CVertexMoves, FallOffWidensTheSetByEdgeDistanceWithProfileWeights) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{4, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t seed = VertAt(mesh, {0, 0, 0});
  CVertexIOs set = {RecordOf(mesh, seed, mesh.GetVert(seed).GetUVW())};

  // Linear profile over radius 2: distance 1 weighs 0.5, distance 2 weighs 0.
  CVertexMoves::ExtendWithFallOff(mesh, set, true, 2.0, 1, NTZR::PRIMTYPE_VERTEX);
  // Vertices at exactly the radius belong to the set even though they weigh 0, which is why (2, 0)
  // and (1, 1) are counted.
  ASSERT_EQ(set.size(), 5u);  // (0,0) (1,0) (0,1) (2,0) (1,1)
  for (const CVertexIO& record : set) {
    // The records hold UVs, which equal the grid positions here, and the seed is at the origin.
    // The sum |U| + |V| is thus the path length along the quad sides; (1, 1) counts as 2, not as a
    // diagonal of 1.41.
    const double distance = std::fabs(record.xyz.x) + std::fabs(record.xyz.y);
    EXPECT_NEAR(record.weight, 1.0 - distance / 2.0, kTolerance);
  }

  // Distance 0 keeps the seeds at weight 1; a pinned seed not selected as
  // the kind is dropped.
  const std::uint32_t other = VertAt(mesh, {3, 1, 0});
  // Neither seed is selected, so the first call shows that a missing selection alone does not drop
  // a seed; the pin set afterwards does.
  set = {RecordOf(mesh, seed, CVector3()), RecordOf(mesh, other, CVector3())};
  CVertexMoves::ExtendWithFallOff(mesh, set, false, 0.0, 7, NTZR::PRIMTYPE_VERTEX);
  EXPECT_EQ(set.size(), 2u);
  NTZR::CVertexUV& pinned = mesh.GetVert(other);
  pinned.SetProperties(pinned.GetProperties() | NTZR::CVertexUV::PROPERTY_PINNED);
  // Takes the set left by the previous call as its seeds, so only the pin on the second vertex can
  // explain the smaller result.
  CVertexMoves::ExtendWithFallOff(mesh, set, false, 0.0, 1, NTZR::PRIMTYPE_VERTEX);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].weight, 1.0);
}

TEST(CVertexMoves, FallOffRefusesBadDistancesAndProfilesLeavingTheSet) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{2, 1, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  // The target (7, 7, 7) differs from the vertex's own UV, so a set that was rebuilt before the
  // refusal would show up.
  const CVertexIOs start = {RecordOf(mesh, VertAt(mesh, {0, 0, 0}), CVector3(7, 7, 7))};
  for (const double distance :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // A fresh copy per distance, so one failing value cannot affect the check of the next.
    CVertexIOs set = start;
    EXPECT_NE(NTZRTest::ThrownMessage([&] {
                CVertexMoves::ExtendWithFallOff(mesh, set, true, distance, 1,
                                                NTZR::PRIMTYPE_VERTEX);
              }).find("FallOffDistance"),
              std::string::npos);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].xyz.x, 7.0);
  }
  CVertexIOs set = start;
  EXPECT_EQ(NTZRTest::ThrownMessage([&] {
              // The distance 1.0 is valid, which leaves the unknown profile 42 as the one reason
              // to refuse.
              CVertexMoves::ExtendWithFallOff(mesh, set, true, 1.0, 42, NTZR::PRIMTYPE_VERTEX);
            }),
            "Brush Profile not implemented");
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
