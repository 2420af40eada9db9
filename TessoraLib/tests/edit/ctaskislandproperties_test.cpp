/*
 * Checks that the island properties task merges a table into the TopoStable settings of the named
 * islands and leaves other islands and unnamed settings as they were. Islands can be named by
 * their own IDs or by polygon IDs, and both ways run through the same expectations, including undo
 * and redo. Bad requests must fail before the first island is touched and must not be filed for
 * undo.
 */
#include "edit/ctaskislandproperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskIslandProperties;
using NTZR::CTessora;
using NTZRTest::RunTask;

// Three islands; island 2 is a 2 x 1 strip (polygons 2 and 3), and every
// island's TopoStable holds "Keep" 7 and "Pack.MarginSize" 0.25.
void BuildFixture(CTessora& lib) {
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}, {1, 1, {3, 0, 0}}, {2, 1, {6, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    mesh.GetIsland(i).Add("TopoStable.Keep", NTZR::NewVal(7));
    mesh.GetIsland(i).Add("TopoStable.Pack.MarginSize", NTZR::NewVal(0.25));
  }
}

// Zero differs from the 0.25 of the fixture, so a merged island can be told from an untouched one.
CRef MarginZero() {
  CRef properties = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  properties->Add("Pack.MarginSize", NTZR::NewVal(0.0));
  return properties;
}

// Passing false for withProperties leaves the Properties table out, which is how the missing-table
// case is built.
CRef Params(const char* idsKey, const std::vector<int>& ids, bool withProperties = true) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add(idsKey, NTZR::NewVal(ids));
  if (withProperties) params->Add("Properties", MarginZero());
  return params;
}

// A clone is needed because the task merges into the live table. A mere reference to that table
// would change along with it, and the comparisons would prove nothing.
CRef TopoStableOf(const CMultiMeshUV& mesh, std::uint32_t island) {
  return CRef(mesh.GetIsland(island).Get("TopoStable")->Clone());
}

TEST(CTaskIslandProperties, MergesIntoTheNamedIslandsOnlyAndUndoRestoresTheTable) {
  for (const char* key : {"IslandIDs", "IslandByPolygonIDs"}) {
    CTessora lib;
    BuildFixture(lib);
    CMultiMeshUV& mesh = lib.GetMesh();
    const CRef before = TopoStableOf(mesh, 2);
    // By polygon: both polygons of the strip, so the island is merged twice.
    const std::vector<int> ids =
        std::string(key) == "IslandIDs" ? std::vector<int>{2} : std::vector<int>{2, 3};
    RunTask(lib, new CTaskIslandProperties(Params(key, ids)));
    EXPECT_EQ(mesh.GetIsland(2).GetDoubleByPath("TopoStable.Pack.MarginSize"), 0.0) << key;
    // Keep is not among the merged properties, so its survival shows that the task merges and does
    // not replace the whole table.
    EXPECT_EQ(mesh.GetIsland(2).GetIntByPath("TopoStable.Keep"), 7) << key;
    EXPECT_EQ(mesh.GetIsland(1).GetDoubleByPath("TopoStable.Pack.MarginSize"), 0.25) << key;
    const CRef after = TopoStableOf(mesh, 2);

    ASSERT_TRUE(NTZRTest::UndoLast(lib));
    EXPECT_TRUE(*lib.GetMesh().GetIsland(2).Get("TopoStable") == *before) << key;
    ASSERT_TRUE(NTZRTest::RedoNext(lib));
    EXPECT_TRUE(*lib.GetMesh().GetIsland(2).Get("TopoStable") == *after) << key;
  }
}

TEST(CTaskIslandProperties, RefusesABadIdOrMissingPropertiesBeforeAnyIslandChanges) {
  struct SCase {
    const char* key;
    std::vector<int> ids;
    bool withProperties;
    const char* message;
  };
  // Each list starts with the valid ID 0, so a task that merged while checking would alter island
  // 0. The fixture has islands 0 to 2 and polygons 0 to 3, which makes 3 and 4 the first IDs out
  // of range.
  const SCase cases[] = {
      {"IslandIDs", {0, 3}, true, "Island Properties: Invalid Island ID: 3"},
      {"IslandIDs", {0, -2}, true, "Island Properties: Invalid Island ID: -2"},
      {"IslandByPolygonIDs", {0, 4}, true, "Island Properties: Invalid Island ID: 4"},
  };
  for (const SCase& c : cases) {
    CTessora lib;
    BuildFixture(lib);
    const CRef before = TopoStableOf(lib.GetMesh(), 0);
    EXPECT_EQ(NTZRTest::ThrownMessage([&] {
                RunTask(lib, new CTaskIslandProperties(Params(c.key, c.ids, c.withProperties)));
              }),
              c.message);
    EXPECT_TRUE(*lib.GetMesh().GetIsland(0).Get("TopoStable") == *before) << c.message;
    EXPECT_EQ(lib.GetUndoTaskName(), "none") << c.message;
  }
  CTessora lib;
  BuildFixture(lib);
  // A missing Properties table is reported by the value tree with its own exception type, so this
  // case is checked by type and kept out of the message table above.
  EXPECT_THROW(RunTask(lib, new CTaskIslandProperties(Params("IslandIDs", {0}, false))),
               NTZR::CVal::CExNotFound);
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
}

}  // namespace
