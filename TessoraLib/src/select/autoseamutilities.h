#pragma once

#include <cstdint>
#include <vector>

// Small routines shared by the automatic-seam algorithms (CAutoTools): the
// label most elements of a list carry, the library object an island belongs
// to, whose cancel flag the long algorithms poll, the 3D length of a path of
// edges, and the island's loops.
//
// CAutoTools is a namespace, so that each algorithm family declares its
// routines and per-call objects in a header of its own.
//
// Threads: run on the calling thread (the worker).
namespace NTZR {

class CSubMesh;
class CTessora;

namespace CAutoTools {

// The label that most elements carry among candidates. For each candidate b
// in order, counts the elements x (indices into labels) with labels[x] = b;
// returns the candidate with the highest count, the first one on ties.
// Returns 0xFFFFFFFF when candidates is empty or when no element carries any
// candidate. Elements not below labels.size() carry no label.
std::uint32_t MostFrequentLabel(const std::vector<std::uint32_t>& labels,
                                const std::vector<std::uint32_t>& candidates,
                                const std::vector<std::uint32_t>& elements);

// The library object above island's document mesh (walking the parent
// links), or null when the mesh does not live in one (a mesh built on its
// own, as tests do).
CTessora* FindLibrary(const CSubMesh& island);

// Whether the library object above island reports a cancel request; false
// without one.
bool IsCancelled(const CSubMesh& island);

// The summed 3D length of the edges of path (edge sub-ids of island).
double PathLength3D(const CSubMesh& island, const std::vector<std::uint32_t>& path);

// Whether island has two or more frontier loops (a tube, a disk with holes):
// no single outline bounds it, so it cannot be laid out as one disk. Holes
// closed by hole-filling polygons still count.
bool HasSeveralBoundaryLoops(const CSubMesh& island);

}  // namespace CAutoTools
}  // namespace NTZR
