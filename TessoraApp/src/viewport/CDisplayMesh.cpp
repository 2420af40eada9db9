#include "viewport/CDisplayMesh.h"

#include <atomic>
#include <exception>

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
  SColorMapContext context = MakeColorMapContext(params.ColorMapID);
  ReadColorMapMeshValues(context, mesh);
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
    std::vector<SIslandRebuild> rebuilds;
    rebuilds.reserve(report.GetIslands().size());
    for (const auto& [index, change] : report.GetIslands()) {
      rebuilds.push_back({index, &mesh.GetIsland(index), &change});
    }
    RebuildIslands(mesh, rebuilds, context);
  } else {
    RebuildAll(mesh, context);
  }
  m_cachedParams = params;
}

void CDisplayMesh::RecreateSubMeshes(const NTZR::CMultiMeshUV& mesh) {
  // New sub-meshes rather than assigned ones: an assignment keeps each old
  // array's capacity, so a smaller mesh after a larger one would hold the
  // larger one's memory.
  m_subMeshes = std::vector<CDisplaySubMesh>(mesh.GetIslandsNB());
}

void CDisplayMesh::RebuildAll(const NTZR::CMultiMeshUV& mesh, const SColorMapContext& context) {
  // Without a topology report the list keeps its length; a list that no
  // longer matches the mesh would name islands that are gone.
  if (m_subMeshes.size() != mesh.GetIslandsNB()) RecreateSubMeshes(mesh);
  const NTZR::CDataRepport::SIslandChange all = CDisplaySubMesh::AllChanged();
  std::vector<SIslandRebuild> rebuilds;
  rebuilds.reserve(m_subMeshes.size());
  for (std::uint32_t index = 0; index < m_subMeshes.size(); ++index) {
    rebuilds.push_back({index, &mesh.GetIsland(index), &all});
  }
  RebuildIslands(mesh, rebuilds, context);
}

void CDisplayMesh::RebuildIslands(const NTZR::CMultiMeshUV& mesh,
                                  const std::vector<SIslandRebuild>& rebuilds,
                                  const SColorMapContext& context) {
  // A read through the value tree may compute and store a derived value:
  // those happen here, one island after the other.
  for (const SIslandRebuild& rebuild : rebuilds) {
    m_subMeshes[rebuild.index].PrepareColourValues(*rebuild.island, *rebuild.change, context);
  }
  const auto count = static_cast<std::int64_t>(rebuilds.size());
  const bool parallel = count > 1;
  // One island alone fills its normal caches as it rebuilds.
  std::vector<std::atomic<bool>> normalClaims(parallel ? mesh.GetPolysNB() : 0);
  std::vector<std::exception_ptr> failures(rebuilds.size());
#pragma omp parallel if (parallel)
  {
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t k = 0; k < (parallel ? count : 0); ++k) {
      const SIslandRebuild& rebuild = rebuilds[k];
      m_subMeshes[rebuild.index].PrepareNormals(*rebuild.island, *rebuild.change, normalClaims);
    }
    // The loop's barrier: every normal is cached before a rebuild reads one.
#pragma omp for schedule(dynamic, 1)
    for (std::int64_t k = 0; k < count; ++k) {
      const SIslandRebuild& rebuild = rebuilds[k];
      try {
        m_subMeshes[rebuild.index].Rebuild(*rebuild.island, *rebuild.change, context);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}
