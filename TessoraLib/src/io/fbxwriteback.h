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
// objects) and its geometry get, in the record's set order, one
// "LayerElementUV" per set (index = the set's position): the geometry's own
// element of that name, or with recycle an element whose name no set has,
// renamed, or a new one; filled by polygon vertex, index to direct, with the
// set's UVs renumbered per object in order of first use. Elements whose names
// no set has are dropped, and the "Layer" records list the UV elements anew
// (a missing layer is added). The header's scene comment becomes comment.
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
