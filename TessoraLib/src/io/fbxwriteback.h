#pragma once

#include <string>

#include "engine/cmeshio.h"
#include "io/fbxnodetree.h"

namespace NTZR {

// Puts the record's UV sets into the node tree of the FBX file that the
// record's kept scene was read from, leaving every other record of the tree
// as the file has it (cameras, lights, animation, deformers, textures,
// materials, custom properties, global settings, records we do not know).
//
// For each object path of the record (ascending), the model of that path
// (model names from below the root, joined by '/', as the import names the
// objects) and its geometry get the record's UV sets: each of the
// geometry's own "LayerElementUV" records, in its order, is refilled with the
// set of its name (with recycle, an element whose name no set has takes the
// first set the geometry lacks, renamed); an element whose set is gone is
// dropped; a set that found no element gets a new one after them. A set that
// other geometries of the file have is neither recycled nor added on one
// that lacks it (the import gave it positions for UVs). Filled by
// polygon vertex, index to direct, with the set's UVs renumbered per object
// in order of first use; the elements are renumbered from 0 in that order;
// the "Layer" records keep the entries of elements whose index stayed, and an
// added element or one whose index changed goes on the layer of its index
// (added when missing). So the source's first element, the map other tools
// render with, stays first. The header's scene comment becomes comment.
//
// The geometry itself is the file's: nothing in the library changes the 3D
// polygons of a record (cuts and welds change the UV topology only), so the
// object's polygons must be the geometry's in count and corner counts.
//
// Throws CEx "Saved FBX data doesn't match to the loaded one (1)." when a path
// names no model, "(2)." when the model has no geometry, and "(3)." when the
// polygons differ or the record's lists disagree; the tree is then partly
// changed and must not be written.
void ReplaceTreeUVs(const CMeshIO& record, SFbxTree& tree, bool recycle,
                    const std::string& comment);

}  // namespace NTZR
