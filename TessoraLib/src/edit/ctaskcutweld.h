#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctask.h"
#include "value/cref.h"
#include "value/primtypes.h"

namespace NTZR {

class CMultiMeshUV;
class CTaskCutParams;
class CTaskWeldParams;
class CTessora;

// The library task "Cut": opens the document mesh along edges (new seams,
// new islands). The edges come from "IDs" (with their mirror edges) or from
// the edge selection (PrimType "Edge"), or from the border of the triangle
// selection (PrimType "Triangle"). Per-vertex data maps and UVs survive the
// renumbering of vertices through their polygon corners.
//
// Parameters: CTaskCutParams. Undo: whole-mesh snapshots (flags 1). After an
// edge cut the edge selection is consumed (bits 2, 0x800 and 0x1000 cleared
// on every edge).
//
// Threads: built on the posting thread, run on the worker.
class CTaskCut : public CTask {
 public:
  // Builds "Params" from given (the cut declarations merged with it); a null
  // handle gives the defaults. Throws the schema's errors for unknown or
  // mistyped parameters.
  explicit CTaskCut(CRef given);
  CTaskCut(const CTaskCut& other);
  ~CTaskCut() override;

  CVal* Clone() const override;
  // Throws CEx "Cut: edge <id> is not an edge of the mesh" for an id of
  // "IDs" (PrimType "Edge") that names no live edge, before anything
  // changes. Mesh and data-map exceptions pass through.
  void Do(CTessora& lib) override;

  // The edges to cut, in order (duplicates possible): for PRIMTYPE_EDGE the
  // ids with their mirror edges after them, or without ids the selected and
  // mirror-selected edges of the visible islands; for PRIMTYPE_TRIANGLE the
  // edges between a selected (or mirror-selected) triangle and one that is
  // not; nothing for other kinds. ids: null when "IDs" is absent.
  static std::vector<std::uint32_t> CollectEdges(const CMultiMeshUV& mesh, PRIMTYPES kind,
                                                 const std::vector<int>* ids);

 private:
  const CTaskCutParams& GetParams() const;
};

// The library task "Weld": closes seams (islands merge). The candidate edges
// come from "IDs" or the selection of PrimType's kind (edges, the sides of
// triangles, every edge of islands); Mode picks among them: "All",
// "SelfIslands" (both sides in one island) or "AcrossIslands" (two islands).
// The far side of every welded seam moves onto the UVs of the near side (the
// named, selected or listed one) before the weld; mirror edges are welded too.
//
// Parameters: CTaskWeldParams. Undo: whole-mesh snapshots (flags 1).
//
// Threads: built on the posting thread, run on the worker.
class CTaskWeld : public CTask {
 public:
  explicit CTaskWeld(CRef given);
  CTaskWeld(const CTaskWeld& other);
  ~CTaskWeld() override;

  CVal* Clone() const override;
  // Throws CEx "Weld: edge <id> is not an edge of the mesh" (likewise
  // "triangle ... of the mesh", "island ... of the mesh" for PrimType
  // "Triangle" and "Island") for an id of "IDs" out of range, before
  // anything changes. Mesh and data-map exceptions pass through.
  void Do(CTessora& lib) override;

  // The edges to weld (no order) picked by mode from the candidates of kind.
  // ids: null when "IDs" is absent. candidateVerts receives both ends of
  // every candidate edge accepted (it is not cleared). Polygon diagonals and
  // edges that are not border edges are never candidates.
  static std::unordered_set<std::uint32_t> CollectEdges(
      const CMultiMeshUV& mesh, PRIMTYPES kind, const std::string& mode,
      const std::vector<int>* ids, std::unordered_set<std::uint32_t>& candidateVerts);

 private:
  const CTaskWeldParams& GetParams() const;
};

}  // namespace NTZR
