#pragma once

// Library documents for the editing-task tests: separate flat grids (one
// island each), a runner that files a task through the library object, and
// a copy of every element flag word to compare before and after undo.
#include <cstdint>
#include <vector>

#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZR {
class CMultiMeshUV;
class CTask;
class CTessora;
}  // namespace NTZR

namespace NTZRTest {

// One grid of Columns x Rows unit quads whose corner (0, 0) sits at Origin;
// it spans +x and +y, or +x and +z when Vertical, so that a patch may stand
// across the plane x = 0 or lie flat in z = const.
struct SGridPatch {
  std::uint32_t Columns = 1;
  std::uint32_t Rows = 1;
  NTZR::CVector3 Origin;
  bool Vertical = false;
};

// Replaces the library's document by the patches, each its own island in the
// order given (island i is patch i); UVW starts equal to XYZ. The undo queue
// gets slots when it has none.
void BuildPatches(NTZR::CTessora& lib, const std::vector<SGridPatch>& patches);

// Runs the task (owned by the returned handle's chain) through
// CTessora::Do, so that undo capture, rollback and filing are the real ones.
NTZR::CRef RunTask(NTZR::CTessora& lib, NTZR::CTask* task);

// Undo or Redo through the library object; false when there was nothing.
bool UndoLast(NTZR::CTessora& lib);
bool RedoNext(NTZR::CTessora& lib);

// The live vertex at XYZ p, and the live edge between the XYZ positions p
// and q (either way round); kNoID when there is none.
std::uint32_t VertAt(const NTZR::CMultiMeshUV& mesh, const NTZR::CVector3& p);
std::uint32_t EdgeAt(const NTZR::CMultiMeshUV& mesh, const NTZR::CVector3& p,
                     const NTZR::CVector3& q);

// Every flag word of the document, by kind and index.
struct SFlagWords {
  std::vector<std::uint32_t> Verts;
  std::vector<std::uint32_t> Edges;
  std::vector<std::uint32_t> Tris;
  std::vector<std::uint32_t> Islands;

  bool operator==(const SFlagWords& other) const = default;
};
SFlagWords ReadFlagWords(const NTZR::CMultiMeshUV& mesh);

// The UVW of every vertex, by global id.
std::vector<NTZR::CVector3> ReadUVWs(const NTZR::CMultiMeshUV& mesh);

}  // namespace NTZRTest
