#include "viewport/CDisplayMesh.h"

#include "feature/CAppException.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"

void CDisplayMesh::DisplayPrimSet(int slot, unsigned displayModes, int colourRow,
                                  std::uint32_t propertyMask) const {
  // A negative row names no row: the set then draws in the current colour.
  const unsigned row = colourRow < 0 ? ~0u : static_cast<unsigned>(colourRow);
  for (const CDisplaySubMesh& subMesh : m_subMeshes) {
    if (!subMesh.HasProperty(propertyMask)) continue;
    if (subMesh.IsSlotFilled(slot)) subMesh.GetPrimSet(slot).Display(displayModes, row, ~0u);
  }
}

const CDisplaySubMesh& CDisplayMesh::GetSubMesh(std::uint32_t index) const {
  if (index >= m_subMeshes.size()) {
    throw CAppException("CDisplayMesh::GetSubMesh", "CFeatureMeshDisplay", __LINE__);
  }
  return m_subMeshes[index];
}

CDisplaySubMesh& CDisplayMesh::GetSubMesh(std::uint32_t index) {
  if (index >= m_subMeshes.size()) {
    throw CAppException("CDisplayMesh::GetSubMesh", "CFeatureMeshDisplay", __LINE__);
  }
  return m_subMeshes[index];
}

bool CDisplayMesh::HasSubMeshProperty(std::uint32_t index, std::uint32_t mask) const {
  if (index >= m_subMeshes.size()) {
    throw CAppException("CDisplayMesh::HasSubMeshProperty", "CFeatureMeshDisplay", __LINE__);
  }
  return m_subMeshes[index].HasProperty(mask);
}

bool CDisplayMesh::HasSubMeshWithoutUVs() const {
  for (const CDisplaySubMesh& subMesh : m_subMeshes) {
    // A mesh read without UVs keeps its 3D positions as UVWs.
    if (subMesh.HasProperty(CDisplaySubMesh::PROPERTY_NOT_FLAT)) return true;
  }
  return false;
}

std::size_t CDisplayMesh::GetTriangleCount() const {
  std::size_t count = 0;
  for (const CDisplaySubMesh& subMesh : m_subMeshes) count += subMesh.GetTriangleCount();
  return count;
}

void CDisplayMesh::UpdateColorMap(const NTZR::CMultiMeshUV& mesh,
                                  const NTZR::CDataRepport& report) {
  if ((report.GetTaskFlags() & 0x1) != 0) RecreateSubMeshes(mesh);
  const SColorMapParams params = ReadColorMapParams(mesh);
  const SColorMapContext context = MakeColorMapContext(params.ColorMapID);
  // The worker recreates the list with every topology change, so a record
  // past the list (or past the mesh) means the two went apart: the list is
  // made anew from the mesh rather than trusted.
  bool recordPastList = false;
  for (const auto& [index, change] : report.GetIslands()) {
    if (index >= m_subMeshes.size() || index >= mesh.GetIslandsNB()) recordPastList = true;
  }
  if (recordPastList) {
    RecreateSubMeshes(mesh);
    RebuildAll(mesh, context);
  } else if (params == m_cachedParams) {
    for (const auto& [index, change] : report.GetIslands()) {
      m_subMeshes[index].Rebuild(mesh.GetIsland(index), change, context);
    }
  } else {
    RebuildAll(mesh, context);
  }
  m_cachedParams = params;
}

void CDisplayMesh::RecreateSubMeshes(const NTZR::CMultiMeshUV& mesh) {
  m_subMeshes.assign(mesh.GetIslandsNB(), CDisplaySubMesh());
}

void CDisplayMesh::RebuildAll(const NTZR::CMultiMeshUV& mesh, const SColorMapContext& context) {
  // Without a topology report the list keeps its length; a list that no
  // longer matches the mesh would name islands that are gone.
  if (m_subMeshes.size() != mesh.GetIslandsNB()) RecreateSubMeshes(mesh);
  const NTZR::CDataRepport::SIslandChange all = CDisplaySubMesh::AllChanged();
  for (std::uint32_t index = 0; index < m_subMeshes.size(); ++index) {
    m_subMeshes[index].Rebuild(mesh.GetIsland(index), all, context);
  }
}
