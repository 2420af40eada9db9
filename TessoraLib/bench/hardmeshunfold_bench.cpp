// The unfold of the islands the automatic seams hand over, on meshes that
// are not clean closed surfaces: the shared broken and scanned meshes and the
// generated hard cases (NTZRTest hardmeshes). Each mesh runs the panel's
// Full AUTO road with its default settings (Pelt or Mosaic, "Cut Handles"
// on, "Stretch Control" off or on): the select task's Auto source, Cut along
// the selected edges, then Unfold at its defaults, with the flip guard off
// and on ("TriangleFlips", guard 1) and with the outline guard too
// ("BorderIntersections", guard 2). Prints one CSV line per mesh, tool,
// stretch control and guard:
//   mesh, tool, bijectiver, guard
//   islands       islands after the cut
//   worst_l2      the largest per-island L2 stretch (Sander et al. 2001)
//   over_limit    islands past the limit (3 for Pelt, 1.15 for Mosaic)
//   collapsed     triangles with 3D area left with (almost) none in UV
//   flips, overlaps  flipped triangles and overlapping pairs in islands
//   failed        islands the unfold listed in "BijectionFailedIslandIDs"
//   warned        1 when the unfold's result carries a warning
//   select_s, unfold_s  wall seconds of the select task and of the unfold
// Lines starting with # follow: the select task's warning about islands its
// stretch control left overlapping, and each island past the limits or
// with flips, collapsed triangles or overlaps.
//
// Run with OMP_WAIT_POLICY=passive on a shared machine. Usage:
// hardmeshunfold_bench [mesh ...], mesh a shared OBJ file or one of
// sphere_300_holes, disk_1000_holes, duplicates_and_fins, mixed_orientation,
// dragon_res4_broken_x16 (subdivided twice); without arguments all but the
// last.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edit/ctaskcutweld.h"
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "select/ctaskselect.h"
#include "testsupport/hardmeshes.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "unfold/ctaskunfold.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using namespace NTZR;

const std::vector<std::string> kMeshes = {"sphere_300_holes",     "disk_1000_holes",
                                          "duplicates_and_fins",  "mixed_orientation",
                                          "beetle.obj",           "dragon_res4_broken.obj",
                                          "motor_cad_broken.obj", "blobby_shuffled_orientation.obj",
                                          "stanford_bunny.obj"};

NTZRTest::SObjSoup SoupOf(const std::string& name) {
  if (name == "sphere_300_holes") return NTZRTest::SphereWithHoles(300, false);
  if (name == "disk_1000_holes") return NTZRTest::DiskWithHoles(1000);
  if (name == "duplicates_and_fins") return NTZRTest::HemisphereWithDuplicatesAndFins();
  if (name == "mixed_orientation") return NTZRTest::SheetWithMixedOrientation(40);
  // The broken scan at the size of a production scan: 178k triangles.
  if (name == "dragon_res4_broken_x16") {
    return NTZRTest::SubdivideMidpoints(
        NTZRTest::SubdivideMidpoints(NTZRTest::ReadObjSoup("dragon_res4_broken.obj")));
  }
  return NTZRTest::ReadObjSoup(name);
}

// The Auto keys the panel sends at its defaults for the tool.
CRef PanelAutoKeys(bool mosaic, bool bijectiver) {
  CRef keys = NewValOfType(CVal::TYPE_TABLE);
  if (mosaic) {
    keys->Add("QuasiDevelopable.Developability", NewVal(0.5));
    keys->Add("QuasiDevelopable.IslandPolyNBMin", NewVal(2));
    keys->Add("QuasiDevelopable.FitCones", NewVal(false));
    keys->Add("QuasiDevelopable.Straighten", NewVal(true));
  } else {
    CVal::AddFormatted(*keys, "#Skeleton table");
    keys->Add("Open", NewVal(true));
  }
  keys->Add("HandleCutter", NewVal(true));
  if (bijectiver) {
    const double q = 0.5;
    keys->Add("StretchLimiter", NewVal(true));
    CVal::AddFormatted(*keys, "#SkeletonUnoverlap table");
    keys->Add("SkeletonUnoverlap.SegLevel", NewVal(1));
    keys->Add("SkeletonUnoverlap.FromRoot", NewVal(true));
    keys->Add("SkeletonUnoverlap.Smooth", NewVal(2));
    keys->Add("FlatteningMode", NewVal(0));
    keys->Add("SQS", NewVal(q * 0.05 / 0.7));
    keys->Add("SQP", NewVal(q));
    keys->Add("AQS", NewVal(q * 0.00025 / 0.7));
    keys->Add("AQP", NewVal(q));
  }
  return keys;
}

// The select task's stretch control warning of the current run (the
// message callback is a plain function).
std::string g_selectWarning;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CRef Do(CTessora& lib, CTask* task) {
  CDataRepport report;
  return lib.Do(CRef(task), report);
}

// An island past the limits, with its Euler characteristic (V - E + F over
// its own triangles: 1 for a disk, 1 - h with h holes, lower with handles).
std::string Describe(const CMultiMeshUV& mesh, std::uint32_t id,
                     const NTZRTest::SLayoutMeasures& m) {
  const CSubMesh& island = mesh.GetIsland(id);
  std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
  std::set<std::uint32_t> verts;
  std::uint32_t faces = 0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    ++faces;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t a = tri.GetVertID(k), b = tri.GetVertID((k + 1) % 3);
      verts.insert(a);
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  const long euler = long(verts.size()) - long(edges.size()) + long(faces);
  char text[200];
  std::snprintf(text, sizeof text,
                "island %u tris %u euler %ld l2 %.4g flips %u collapsed %u overlaps %u", id,
                m.triangles, euler, m.l2Stretch, m.flips, m.collapsed, m.overlappingPairs);
  return text;
}

void RunOne(const std::string& name, const NTZRTest::SObjSoup& soup, bool mosaic, bool bijectiver,
            int guard) {
  CTessora lib;
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CRef select = NewValOfType(CVal::TYPE_TABLE);
  select->Add("PrimType", NewVal("Edge"));
  select->Add("WorkingSetPrimType", NewVal("Island"));
  select->Add("Select", NewVal(true));
  select->Add("ResetBefore", NewVal(true));
  select->Add("ProtectMapName", NewVal("Protect"));
  select->Add("FilterIslandVisible", NewVal(true));
  select->Add("Auto", PanelAutoKeys(mosaic, bijectiver));
  g_selectWarning.clear();
  CTessora::Callbacks callbacks = lib.GetCallbacks();
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    if (level == CTessora::MESSAGE_WARNING && text.starts_with("Stretch Control")) {
      g_selectWarning = text;
    }
  };
  lib.SetCallbacks(callbacks);
  const double selectSeconds = Seconds([&] { Do(lib, new CTaskSelect(select)); });
  CRef cut = NewValOfType(CVal::TYPE_TABLE);
  cut->Add("PrimType", NewVal("Edge"));
  Do(lib, new CTaskCut(cut));
  CRef unfold = NewValOfType(CVal::TYPE_TABLE);
  std::vector<int> ids(lib.GetMesh().GetIslandsNB());
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = int(i);
  unfold->Add("IDs", NewVal(ids));
  if (guard > 0) unfold->Add("TriangleFlips", NewVal(true));
  if (guard > 1) unfold->Add("BorderIntersections", NewVal(true));
  CRef result;
  const double unfoldSeconds = Seconds([&] { result = Do(lib, new CTaskUnfold(*unfold)); });

  const CMultiMeshUV& mesh = lib.GetMesh();
  const double limit = mosaic ? 1.15 : 3.0;
  std::vector<std::string> bad;
  double worst = 0.0;
  std::uint32_t overLimit = 0, collapsed = 0, flips = 0, overlaps = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
    if (m.triangles == 0) continue;
    worst = std::max(worst, m.l2Stretch);
    overLimit += m.l2Stretch > limit ? 1 : 0;
    if (m.l2Stretch > limit || m.flips > 0 || m.collapsed > 0 || m.overlappingPairs > 0)
      bad.push_back(Describe(mesh, i, m));
    collapsed += m.collapsed;
    flips += m.flips;
    overlaps += m.overlappingPairs;
  }
  const std::size_t failed = result && result->Exists("BijectionFailedIslandIDs")
                                 ? result->GetIntsByPath("BijectionFailedIslandIDs").size()
                                 : 0;
  const int warned = result && result->Exists("Warning") ? 1 : 0;
  std::printf("%s,%s,%d,%d,%u,%.4g,%u,%u,%u,%u,%zu,%d,%.2f,%.2f\n", name.c_str(),
              mosaic ? "mosaic" : "pelt", bijectiver ? 1 : 0, guard, mesh.GetIslandsNB(), worst,
              overLimit, collapsed, flips, overlaps, failed, warned, selectSeconds, unfoldSeconds);
  if (!g_selectWarning.empty()) std::printf("#   select: %s\n", g_selectWarning.c_str());
  for (const std::string& line : bad) std::printf("#   %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> meshes(argv + 1, argv + argc);
  if (meshes.empty()) meshes = kMeshes;
  std::printf(
      "mesh,tool,bijectiver,guard,islands,worst_l2,over_limit,collapsed,flips,overlaps,failed,"
      "warned,select_s,unfold_s\n");
  // HARDMESH_DEFAULTS_ONLY=1 leaves out the Stretch Control runs (minutes
  // each on the largest meshes) and the outline guard.
  const char* defaultsOnly = std::getenv("HARDMESH_DEFAULTS_ONLY");
  const bool quick = defaultsOnly != nullptr && std::string(defaultsOnly) == "1";
  for (const std::string& name : meshes) {
    const NTZRTest::SObjSoup soup = SoupOf(name);
    for (const bool mosaic : {false, true}) {
      for (const bool bijectiver : {false, true}) {
        if (quick && bijectiver) continue;
        for (const int guard : {0, 1, 2}) {
          if (!quick || guard < 2) RunOne(name, soup, mosaic, bijectiver, guard);
        }
      }
    }
  }
  return 0;
}
