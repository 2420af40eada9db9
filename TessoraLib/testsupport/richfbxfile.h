#pragma once

// A binary FBX file made in code that holds much more than a mesh, for the
// tests of writing a file back: what the library never reads must come back.
#include <string>

#include "io/fbxnodetree.h"

namespace NTZRTest {

// An FBX 7.4 node tree (32-bit records) of a box "Box" whose edges are all
// split (24 control points, 6 quads, each quad its own 4 points), with two UV
// layers "UVMap" (one island per face) and "Lightmap" (the faces in a row),
// normals and one material "Material.001" with a texture and its video;
// besides it a camera "Cam", a light "Lamp", a bone "Bone" that a skin
// deformer with one cluster binds the box to, an animation stack "Take 001"
// moving the box, a custom property "MyCustom" on the box's model, Z-up axes
// and a unit scale of 100.
NTZR::SFbxTree MakeRichFbxTree();

// MakeRichFbxTree as file bytes.
std::string MakeRichFbx();

}  // namespace NTZRTest
