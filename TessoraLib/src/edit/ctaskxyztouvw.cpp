/*
 * Copies the XYZ of the chosen islands into their UVW, then either scales them into a unit box or
 * shifts the whole mesh so that their box starts at the origin. Do changes UVs between the base
 * capture and EndUndoCapture. The shift also moves hidden islands, which that capture leaves out,
 * so their UVW is recorded here before and after. Undo, Redo and RestoreBeforeCapture run the base
 * version and then write those records back through RestoreHidden.
 */
#include "edit/ctaskxyztouvw.h"

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "value/cbox3d.h"
#include "value/cmatrix3.h"
#include "value/ctransform2.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";

// A key that is absent counts as off.
bool IsOn(const CVal& params, const char* key) {
  return params.Exists(key) && params.GetBoolByPath(key);
}

}  // namespace

CTaskXYZToUVW::CTaskXYZToUVW(CRef given) : CTask(UNDO_UVS, "XYZ to UVW", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskXYZToUVWParams(given ? *given : *empty)), true);
}

CTaskXYZToUVW::CTaskXYZToUVW(const CTaskXYZToUVW& other)
    : CTask(other), m_hiddenUVs(other.m_hiddenUVs) {}

CTaskXYZToUVW::~CTaskXYZToUVW() = default;

CVal* CTaskXYZToUVW::Clone() const { return new CTaskXYZToUVW(*this); }

const CTaskXYZToUVWParams& CTaskXYZToUVW::GetParams() const {
  return dynamic_cast<const CTaskXYZToUVWParams&>(*GetNode(kParams));
}

void CTaskXYZToUVW::Do(CTessora& lib) {
  const CTaskXYZToUVWParams& params = GetParams();
  const bool useSelection = IsOn(params, "UseIslandSelection");
  const bool rescale = IsOn(params, "Rescale");

  // The base captures the UVs, so it has to run before the first island changes.
  CTask::Do(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, useSelection, true, true);
  for (const std::uint32_t i : islands) mesh.GetIsland(i).CopyXYZToUVW();

  CBox3D box;
  if (!islands.empty()) mesh.GetIslandsBBoxOf(box, islands, false);

  if (rescale) {
    const CBox3D unit(CVector3(0.0, 0.0, -0.5), CVector3(1.0, 1.0, 0.5));
    // The hull has equal sides, which makes the scale uniform: a box of 4 by 2 by 1 gets a hull of
    // side 4 and the factor 1/4, and ends up 1 by 0.5 by 0.25.
    const CBoxTransform3 transform(box.GetCubeHull(), unit);
    for (const std::uint32_t i : islands) mesh.GetIsland(i).TransformUV(transform);
  } else {
    CMatrix3 identity;
    identity.SetIdentity();
    // A box whose lowest corner is (2, -1, 3) gives the offset (-2, 1, -3).
    const CTransform3 transform(identity, CVector3(-box.GetXMin(), -box.GetYMin(), -box.GetZMin()));
    // The base capture holds the visible islands only; the offset moves the
    // hidden ones as well, so they are recorded here.
    m_hiddenUVs.clear();
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      const CSubMesh& island = mesh.GetIsland(i);
      if (island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        // The last field is a placeholder until the islands have moved.
        m_hiddenUVs.push_back(SUVRecord{i, v, island.GetVert(v).GetUVW(), CVector3()});
      }
    }
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      mesh.GetIsland(i).TransformUV(transform);
    }
    for (SUVRecord& record : m_hiddenUVs) {
      // Read back from the mesh rather than computed, so Redo writes the very values that the move
      // stored.
      record.After = mesh.GetIsland(record.Island).GetVert(record.Vertex).GetUVW();
    }
    CBox3D visible;
    mesh.GetIslandsBBox(visible, false, false);
    CRef result = NewValOfType(TYPE_TABLE);
    result->Add("BBoxUV", NewVal(visible));
    SetResult(result);
  }
  EndUndoCapture(lib);
}

// Island and vertex indices are used directly, so the mesh must have the same islands and vertices
// as when Do ran. With no records nothing is written.
void CTaskXYZToUVW::RestoreHidden(CTessora& lib, bool before) {
  CMultiMeshUV& mesh = lib.GetMesh();
  for (const SUVRecord& record : m_hiddenUVs) {
    mesh.GetIsland(record.Island)
        .GetVert(record.Vertex)
        .SetUVW(before ? record.Before : record.After);
  }
}

void CTaskXYZToUVW::Undo(CTessora& lib) {
  CTask::Undo(lib);
  RestoreHidden(lib, true);
}

void CTaskXYZToUVW::Redo(CTessora& lib) {
  CTask::Redo(lib);
  RestoreHidden(lib, false);
}

void CTaskXYZToUVW::RestoreBeforeCapture(CTessora& lib) {
  CTask::RestoreBeforeCapture(lib);
  // Each record has its earlier UVW from the moment it is added, so this works at whatever step Do
  // stopped.
  RestoreHidden(lib, true);
}

void CTaskXYZToUVW::FillRepport(CTessora& lib, CDataRepport& report, bool undo) {
  CTask::FillRepport(lib, report, undo);
  for (const SUVRecord& record : m_hiddenUVs) {
    // A hidden island is reported only when a vertex really moved, so a zero offset reports none.
    // The direction does not matter: undo and redo change the same islands.
    if (record.Before != record.After) report.GetIsland(record.Island).UVsChanged = true;
  }
}

std::uint64_t CTaskXYZToUVW::GetSizeInMem() const {
  return CTask::GetSizeInMem() + kUVRecordSize * m_hiddenUVs.size();
}

}  // namespace NTZR
