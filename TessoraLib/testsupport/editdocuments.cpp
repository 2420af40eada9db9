/*
 * Turns a list of grid patches into the mesh of a library object, runs, undoes and redoes tasks on
 * it, and reads vertices, edges, flags and UVWs back. BuildPatches comes first, as it also
 * provides undo slots where there are none. The readers take the mesh as const and return copies,
 * so a result taken before a task can be compared with one taken after it.
 */
#include "testsupport/editdocuments.h"

#include "engine/cdatarepport.h"
#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace NTZRTest {

void BuildPatches(NTZR::CTessora& lib, const std::vector<SGridPatch>& patches) {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  for (const SGridPatch& patch : patches) {
    // Corner ids count across all patches, so each patch is offset by the vertices already stored.
    // Patches that touch still share no vertex id.
    const auto first = static_cast<std::uint32_t>(positions.size());
    for (std::uint32_t j = 0; j <= patch.Rows; ++j) {
      for (std::uint32_t i = 0; i <= patch.Columns; ++i) {
        const NTZR::CVector3 step =
            patch.Vertical ? NTZR::CVector3(i, 0.0, j) : NTZR::CVector3(i, j, 0.0);
        positions.push_back(patch.Origin + step);
      }
    }
    const std::uint32_t w = patch.Columns;
    for (std::uint32_t j = 0; j < patch.Rows; ++j) {
      for (std::uint32_t i = 0; i < w; ++i) {
        const std::uint32_t c = first + j * (w + 1) + i;
        // For a 2 x 1 patch with first = 6, cell (1, 0) has c = 7 and the quad 7, 8, 11, 10.
        quads.push_back({c, c + 1, c + w + 2, c + w + 1});
      }
    }
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, MakePolygons(quads));
  if (lib.GetTaskQueueSize() == 0) lib.SetTaskQueueSize(8);
}

NTZR::CRef RunTask(NTZR::CTessora& lib, NTZR::CTask* task) {
  NTZR::CDataRepport report;
  return lib.Do(NTZR::CRef(task), report);
}

bool UndoLast(NTZR::CTessora& lib) {
  NTZR::CDataRepport report;
  return static_cast<bool>(lib.Undo(report));
}

bool RedoNext(NTZR::CTessora& lib) {
  NTZR::CDataRepport report;
  return static_cast<bool>(lib.Redo(report));
}

std::uint32_t VertAt(const NTZR::CMultiMeshUV& mesh, const NTZR::CVector3& p) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const NTZR::CVertexUV& vertex = mesh.GetVert(v);
    // A slot is live only while its stored id equals its index. If several live vertices match p,
    // the lowest index wins.
    if (vertex.GetID() == v && vertex.GetXYZ() == p) return v;
  }
  return NTZR::kNoID;
}

std::uint32_t EdgeAt(const NTZR::CMultiMeshUV& mesh, const NTZR::CVector3& p,
                     const NTZR::CVector3& q) {
  // Each end resolves to the lowest live vertex at its position, so an edge matches only if it
  // joins exactly those two.
  const std::uint32_t a = VertAt(mesh, p);
  const std::uint32_t b = VertAt(mesh, q);
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetID() == e && edge.Connects(a, b)) return e;
  }
  return NTZR::kNoID;
}

SFlagWords ReadFlagWords(const NTZR::CMultiMeshUV& mesh) {
  SFlagWords words;
  // Slots are read without a liveness test, so the position in each list is the element's index.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    words.Verts.push_back(mesh.GetVert(v).GetProperties());
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    words.Edges.push_back(mesh.GetEdge(e).GetProperties());
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    words.Tris.push_back(mesh.GetTri(t).GetProperties());
  }
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    // An island shows its flags only bit by bit.
    std::uint32_t word = 0;
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
      if (mesh.GetIsland(i).HasProperty(1u << bit)) word |= 1u << bit;
    }
    words.Islands.push_back(word);
  }
  return words;
}

std::vector<NTZR::CVector3> ReadUVWs(const NTZR::CMultiMeshUV& mesh) {
  std::vector<NTZR::CVector3> uvws;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvws.push_back(mesh.GetVert(v).GetUVW());
  return uvws;
}

}  // namespace NTZRTest
