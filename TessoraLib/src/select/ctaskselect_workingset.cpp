// The working set of sub-meshes and the computed sources that work over it:
// seam networks between seed vertices (and, with the contraction, the
// extremities of each sub-mesh).

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "select/extremityfinder.h"
#include "select/meshcontraction.h"
#include "select/seamnetwork.h"
#include "select/selectorsupport.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace NTZR {

namespace {

constexpr char kNetwork[] = "Network";
constexpr char kExtremitiesFinder[] = "ExtremitiesFinder";
constexpr char kSymPlaneEnabled[] = "SymPlane.Enabled";
// Both bits must be present, so the tests compare the masked word with the whole mask: 0x2 alone
// gives 0x2, not 0x3, and fails. The mask is applied to vertices, edges and triangles alike, so
// these two bits must keep the same meaning in all three.
constexpr std::uint32_t kVisibleSelected = 0x1 | 0x2;

// A mesh without the entry counts as not symmetric; the value is read only once it is known to
// exist.
bool IsSymmetric(const CMultiMeshUV& mesh) {
  return mesh.Exists(kSymPlaneEnabled) && mesh.GetBoolByPath(kSymPlaneEnabled);
}

// The table of the given islands, sharing them with the document.
CRef IslandTable(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& islands) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  for (std::size_t k = 0; k < islands.size(); ++k) {
    // The key is the position in the list, not the island id: islands 4 and 9 are stored under "0"
    // and "1".
    table->Add(std::to_string(k), mesh.GetIslandRef(islands[k]), false);
  }
  return table;
}

void AddPolyTris(const CPolyUV& poly, std::uint32_t trisNB, std::vector<std::uint32_t>& tris) {
  std::unordered_set<std::uint32_t> own;
  poly.GetTris(own);
  for (const std::uint32_t t : own) {
    // Ids past the end of the mesh are dropped. The set gives no fixed order, so the triangles of
    // one polygon may arrive in any sequence.
    if (t < trisNB) tris.push_back(t);
  }
}

bool AllCornersSelected(const CMultiMeshUV& mesh, const CPolyUV& poly) {
  // Without this test a polygon with no sides would pass the loop untouched and count as fully
  // selected.
  if (poly.GetEdgesNB() == 0) return false;
  for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
    const std::uint32_t v = poly.GetVertID(i);
    if (v >= mesh.GetVertsNB()) return false;
    if ((mesh.GetVert(v).GetProperties() & kVisibleSelected) != kVisibleSelected) return false;
  }
  return true;
}

bool AllSidesSelected(const CMultiMeshUV& mesh, const CPolyUV& poly) {
  if (poly.GetEdgesNB() == 0) return false;
  for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
    const std::uint32_t e = poly.GetEdgeID(i);
    if (e >= mesh.GetEdgesNB()) return false;
    const std::uint32_t flags = mesh.GetEdge(e).GetProperties();
    // Edges interior to a polygon are let through unselected, so that they do not keep an
    // otherwise selected outline from counting.
    if ((flags & kVisibleSelected) != kVisibleSelected &&
        (flags & CEdgeUV::PROPERTY_POLY_INTERIOR) == 0) {
      return false;
    }
  }
  return true;
}

// The Network table's entries, each read only when present.
struct SNetworkSelectParams {
  double LoopFactor = 0.0;
  double SharpFactor = 0.0;
  double SymPlaneFactor = 0.0;
  std::string ProtectMapName;
  bool UseVertSel = false;
  bool UseVertHighlighted = false;
};

double ReadDouble(const CVal& table, const char* key) {
  return table.Exists(key) ? table.GetDoubleByPath(key) : 0.0;
}

// Reads the values without judging them; the range of the factors is enforced by
// CheckNetworkParams.
SNetworkSelectParams ReadNetworkParams(const CTaskSelectParams& params) {
  SNetworkSelectParams out;
  const CVal* table = params.Exists(kNetwork) ? params.GetNode(kNetwork) : nullptr;
  if (table == nullptr || table->GetType() != CVal::TYPE_TABLE) return out;
  out.LoopFactor = ReadDouble(*table, "LoopFactor");
  out.SharpFactor = ReadDouble(*table, "SharpFactor");
  out.SymPlaneFactor = ReadDouble(*table, "SymPlaneFactor");
  if (table->Exists("ProtectMapName"))
    out.ProtectMapName = table->GetStringByPath("ProtectMapName");
  out.UseVertSel = table->IsEnabled("UseVertSel");
  out.UseVertHighlighted = table->IsEnabled("UseVertHighlighted");
  return out;
}

// The seeds of one sub-mesh, as its vertex sub-ids.
std::vector<std::uint32_t> CollectSeeds(const CMultiMeshUV& mesh, const CSubMesh& subMesh,
                                        const SNetworkSelectParams& network,
                                        const std::vector<int>& ids) {
  std::vector<std::uint32_t> seeds;
  // The two flags take precedence over "IDs". With both enabled, a vertex that is selected or
  // highlighted is a seed, since one matching bit is enough. If none matches, the result is empty
  // and "IDs" is not used as a fallback.
  if (network.UseVertSel || network.UseVertHighlighted) {
    std::uint32_t mask = 0;
    if (network.UseVertSel) mask |= CVertexUV::PROPERTY_SELECTED;
    if (network.UseVertHighlighted) mask |= CVertexUV::PROPERTY_HIGHLIGHTED;
    for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
      if ((subMesh.GetVert(v).GetProperties() & mask) != 0) seeds.push_back(v);
    }
    return seeds;
  }
  // "IDs" are document vertex ids: those of this sub-mesh become its own
  // ids; ids of other sub-meshes, or of nothing, are not seeds here.
  for (const int id : ids) {
    if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetVertsNB()) continue;
    const auto glob = static_cast<std::uint32_t>(id);
    const std::uint32_t sub = subMesh.GetVertSubID(glob);
    // The lookup is confirmed in the other direction. If document vertex 120 gives sub-id 5, it is
    // accepted only when vertex 5 of this sub-mesh reports 120 as its id.
    if (sub < subMesh.GetVertsNB() && subMesh.GetVert(sub).GetID() == glob) seeds.push_back(sub);
  }
  return seeds;
}

// The ExtremitiesFinder settings, checked; the defaults when the entry is not
// a table.
CAutoTools::SExtremitySettings ReadExtremitySettings(const CTaskSelectParams& params) {
  const CVal* table =
      params.Exists(kExtremitiesFinder) ? params.GetNode(kExtremitiesFinder) : nullptr;
  if (table == nullptr || table->GetType() != CVal::TYPE_TABLE) return {};
  return CAutoTools::ReadExtremitySettings(*table);
}

}  // namespace

// Returns sub-meshes made from the selected elements of the given kind, or a table of islands when
// that selection yields none. The result therefore depends on the flags at the time of the call,
// and callers must finish any reset first.
CRef CTaskSelect::GetWorkingSubMeshes(CMultiMeshUV& mesh, PRIMTYPES kind) {
  std::vector<std::uint32_t> islands;
  if (kind == PRIMTYPE_ISLAND) {
    mesh.GetIslandIDs(islands, true, true, true);
    return IslandTable(mesh, islands);
  }

  std::vector<std::uint32_t> tris;
  const std::uint32_t trisNB = mesh.GetTrisNB();
  if (kind == PRIMTYPE_VERTEX || kind == PRIMTYPE_EDGE) {
    for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
      const CPolyUV& poly = mesh.GetPoly(p);
      // A polygon takes part only when it is selected as a whole, by all its corners or all its
      // sides; a partly selected one contributes no triangles.
      const bool whole =
          kind == PRIMTYPE_VERTEX ? AllCornersSelected(mesh, poly) : AllSidesSelected(mesh, poly);
      if (whole) AddPolyTris(poly, trisNB, tris);
    }
  } else if (kind == PRIMTYPE_TRIANGLE) {
    for (std::uint32_t t = 0; t < trisNB; ++t) {
      if ((mesh.GetTri(t).GetProperties() & kVisibleSelected) == kVisibleSelected) {
        tris.push_back(t);
      }
    }
  }
  // Reached with an empty list when nothing is wholly selected, and for kinds without a branch
  // above, such as polygons. Those cases, and a result without any sub-mesh, go on to the islands
  // below.
  if (!tris.empty()) {
    CRef patches;
    mesh.CreateSubMeshPropSets(patches, tris);
    if (patches && patches->GetTable().Size() > 0) return patches;
  }

  mesh.GetIslandIDs(islands, false, true, false);
  return IslandTable(mesh, islands);
}

void CTaskSelect::CheckNetworkParams(const CTaskSelectParams& params) {
  const CVal* table = params.Exists(kNetwork) ? params.GetNode(kNetwork) : nullptr;
  if (table == nullptr || table->GetType() != CVal::TYPE_TABLE) return;
  for (const char* key : {"LoopFactor", "SharpFactor", "SymPlaneFactor"}) {
    // An absent factor is valid and is later read as 0.
    if (!table->Exists(key)) continue;
    const double value = table->GetDoubleByPath(key);
    // The finite test is needed for NaN, which is neither below 0 nor above 1 and would pass the
    // other two. The limits 0 and 1 themselves are accepted, while 1.5 throws.
    if (!std::isfinite(value) || value < 0.0 || value > 1.0) {
      throw CEx("Select: \"Network." + std::string(key) +
                "\" must be a number from 0 to 1; nothing was selected");
    }
  }
}

// Handles each sub-mesh on its own, so seeds in different sub-meshes are never joined. The result
// holds document edge ids, ready for the caller to mark.
std::vector<std::uint32_t> CTaskSelect::SelectNetwork(const CVal& workingSet, CProgress& progress,
                                                      CMultiMeshUV& mesh,
                                                      const CTaskSelectParams& params) {
  const SNetworkSelectParams network = ReadNetworkParams(params);
  const std::vector<int> ids = NSelectorSupport::ReadIDs(params);
  progress.SetValue(0.0);
  const auto n = static_cast<std::uint32_t>(workingSet.GetTable().Size());
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& subMesh =
        dynamic_cast<const CSubMesh&>(*workingSet.GetTable().GetEntry(i).value);
    const std::vector<std::uint32_t> seeds = CollectSeeds(mesh, subMesh, network, ids);
    // A path needs two ends, so a sub-mesh with fewer than two seeds adds no edges.
    if (seeds.size() < 2) continue;

    CAutoTools::SNetworkParams settings;
    settings.LoopFactor = network.LoopFactor;
    settings.SharpFactor = network.SharpFactor;
    settings.SymPlaneFactor = network.SymPlaneFactor;
    std::vector<std::uint32_t> edges;
    // Each sub-mesh gets an equal share of the progress: with four of them the share is 0.25, and
    // the bar stands at 0.5 after the second. The division is reached only when n is at least 1.
    CAutoTools::FindNetwork(subMesh, progress.SubProgress(1.0 / n), seeds, edges, settings,
                            network.ProtectMapName);
    progress.SetValue(static_cast<double>(i + 1) / n);
    // The network comes back in the sub-mesh's own numbering and is translated here, because the
    // symmetry filter below looks the edges up in the document mesh.
    for (const std::uint32_t e : edges) candidates.push_back(subMesh.GetEdge(e).GetID());
  }

  // On a symmetric mesh only edges flagged as lying on the positive side are kept, so the other
  // half is left out of the result.
  if (IsSymmetric(mesh)) {
    std::erase_if(candidates, [&](std::uint32_t e) {
      return !mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SYM_POSITIVE);
    });
  }
  return candidates;
}

std::vector<std::uint32_t> CTaskSelect::FindExtremities(const CVal& workingSet, CProgress& progress,
                                                        CMultiMeshUV& mesh,
                                                        const CTaskSelectParams& params) {
  const CAutoTools::SExtremitySettings settings = ReadExtremitySettings(params);
  progress.SetValue(0.0);
  const auto n = static_cast<std::uint32_t>(workingSet.GetTable().Size());
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < n; ++i) {
    const CSubMesh& subMesh =
        dynamic_cast<const CSubMesh&>(*workingSet.GetTable().GetEntry(i).value);
    CAutoTools::SContraction contraction;
    contraction.Tolerance = settings.DivEpsilon;
    // A contraction that stops early still leaves its last iterate, which is
    // what the tips are looked for on.
    CAutoTools::ContractMesh(contraction, subMesh, progress.SubProgress(1.0 / n), settings.IteMax);
    progress.SetValue(static_cast<double>(i + 1) / n);
    // The positions are matched to vertices by index, so a result of another size cannot be used,
    // and the sub-mesh is skipped.
    if (contraction.Positions.size() != subMesh.GetVertsNB()) continue;
    CAutoTools::FindExtremities(contraction, subMesh, settings.T0, settings.T1, candidates,
                                settings.SmartSel);
    if (settings.ApplyUV) {
      // Writes the contracted shape into the UVs of every vertex in the sub-mesh, not only the
      // tips found. The symmetry filter below trims the candidates but does not undo this.
      for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
        mesh.GetVert(subMesh.GetVert(v).GetID()).SetUVW(contraction.Positions[v]);
      }
    }
  }

  if (IsSymmetric(mesh)) {
    std::erase_if(candidates, [&](std::uint32_t v) {
      return (mesh.GetVert(v).GetProperties() & CVertexUV::PROPERTY_SYM_POSITIVE) == 0;
    });
  }
  return candidates;
}

void CTaskSelect::CheckExtremitiesParams(const CTaskSelectParams& params) {
  // Called only for the checks made while reading; the settings are discarded. FindExtremities
  // uses the same reader, so both apply the same rules.
  ReadExtremitySettings(params);
}

}  // namespace NTZR
