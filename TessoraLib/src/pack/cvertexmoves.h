#pragma once

#include <string>
#include <vector>

#include "value/ctransform2.h"
#include "value/cvector2.h"
#include "value/cvertexio.h"
#include "value/primtypes.h"

namespace NTZR {

class CMultiMeshUV;
class CTessora;

// The vertex-moving services of the move task: building record sets from the
// selection, the named geometrical moves, widening a set by a proportional
// fall-off, and writing records into the mesh. The move task inherits them, so
// callers reach them as CTaskMove::ConstructSetsToTransform and so on; the
// deform task and the quad-grid straightening use them too.
//
// Runs on the library worker inside a task; no locks, no parallel loops.
class CVertexMoves {
 public:
  // How ConstructSetsToTransform groups the records into sets.
  enum CONSTRUCTSET_MODES : int {
    // One set per vertex occurrence (an edge gives two, a triangle three).
    CONSTRUCTSET_EACH_VERTEX = 0,
    // One set per connected group of selected elements inside each island,
    // or per processed island.
    CONSTRUCTSET_CONNECTED = 1,
    // One set holding every record (present even when empty).
    CONSTRUCTSET_ALL = 2,
  };
  // The centring of TransformSelected; only "none" has a caller.
  enum CENTERMODES : int {
    CENTERMODE_NONE = 0,
  };

  // Clears out and fills it with record sets (current UVW, island index,
  // vertex sub-id, weight 1) of the visible islands in ascending order: with
  // kind Island and processSelection the selected ones (all visible when none
  // is), every vertex of each; with processSelection false, every vertex of
  // every visible island whatever kind says; otherwise the vertices of the
  // visible selected elements of kind (Vertex, Edge, Triangle) in sub-id
  // order, grouped by mode. Other kinds throw CCodeEx "The Move operation is
  // not implemented for that kind of primitive. Supported are
  // Vertex/Edge/Tri/Island (but not Poly)" once the first island is reached.
  static void ConstructSetsToTransform(const CMultiMeshUV& mesh, bool processSelection,
                                       PRIMTYPES kind, CONSTRUCTSET_MODES mode,
                                       std::vector<CVertexIOs>& out);

  // Clears out and fills it with transform(UVW) of the vertices of the
  // visible selected elements of kind (both ends of an edge, three corners of
  // a triangle, every vertex of the selected islands, or of every visible
  // island when none is selected or useIslandSelection is false), weight 1.
  // Other kinds throw the CCodeEx of ConstructSetsToTransform.
  static void TransformSelected(CTessora& lib, PRIMTYPES kind, CVertexIOs& out,
                                CTransform2 transform, CENTERMODES centreMode,
                                bool useIslandSelection);

  // Writes records into the lib's mesh, island by island (islands in the
  // reverse order of their first record); the first record of a vertex wins.
  // Each vertex is blended towards its target (the record's position, plus
  // the current UVW with addToCurrent) by 1 when it is selected as kind, else
  // by 1 - map[vertex] when the island holds the data map mapName, else by 1.
  // The touched islands lose their just-cut flag, and with the symmetry plane
  // enabled the self-symmetric and mirrored ones are re-symmetrised.
  // Everything is checked before anything is written: a record naming no
  // island or no vertex of its island throws CEx "Vertex move record <i>
  // names no vertex: island <s>, vertex <v>"; a weight map that is not a
  // Vertex map or lacks one value per vertex of its island throws CEx "The
  // pin-weight map <name> must hold one value per vertex of island <s>".
  static void ApplyVertexIOs(CTessora& lib, const CVertexIOs& records, bool addToCurrent,
                             std::string mapName, PRIMTYPES kind);

  // Replaces set by every vertex whose edge-path distance (XYZ lengths when
  // xyz, else UVW) from the set's vertices is at most distance, in mesh-wide
  // id order, leaving out pinned vertices not selected as kind. Positions are
  // XYZ when xyz, else UVW; weights are 1 for distance 0, else the brush
  // profile's value of the vertex's distance for radius distance. A distance
  // that is negative or not finite throws CEx "FallOffDistance must be a
  // finite number not below 0", an unknown profile CEx "Brush Profile not
  // implemented"; set is unchanged then.
  static void ExtendWithFallOff(CMultiMeshUV& mesh, CVertexIOs& set, bool xyz, double distance,
                                int profileType, PRIMTYPES kind);

  // The new positions of the selected vertices for the named move (projections,
  // grid snap and fit, align, crush, flip, vertex and edge straightening,
  // quad-grid straightening); reads the mesh only. gridSize is the cell size of
  // the grid modes, which must be positive and finite in both components
  // (CEx "The grid size must be positive and finite" otherwise); axisPosition
  // the mirror line of the flips, the largest double meaning the centre of the
  // flipped vertices. An unknown mode or a kind the mode does not support
  // throws CEx "TaskMove parameter combination not implemented in
  // GeometricalMoves.".
  static CVertexIOs GeometricalMoves(PRIMTYPES kind, bool processSelection, std::string mode,
                                     const CMultiMeshUV& mesh, const CVector2& gridSize,
                                     double axisPosition);
};

}  // namespace NTZR
