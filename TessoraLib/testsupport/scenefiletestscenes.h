#pragma once

// Small scenes for the scene-file tests, built in code, and a fresh folder
// per test.
#include <filesystem>
#include <memory>

#include "platform/scenefile.h"
#include "testsupport/tempfoldertest.h"

namespace NTZR::NSceneFileTest {

namespace fs = std::filesystem;

// A unit cube of 8 control points and 6 quads. UV set "map1" gives every face
// its own island (24 UVs, index to direct); "UVMap" has one UV per control
// point (8 UVs, shared by the faces). Normals per polygon vertex (the face
// normals); faces 0-2 use material 0, faces 3-5 material 1.
std::unique_ptr<CSceneFile::CMesh> MakeCube();

// One quad of 4 control points with the UV set "map1" (4 UVs).
std::unique_ptr<CSceneFile::CMesh> MakeQuad();

CSceneFile::CMatrix Translation(double x, double y, double z);

// Rotation about z by degrees, then scaling by s, then translation.
CSceneFile::CMatrix RotateScaleMove(double degrees, double s, const CVector3& t);

// Root -> "A" (the cube, moved by (10, 0, 0), two materials) -> "C" (the
// quad, rotated, scaled and moved); root -> "B" (the quad).
std::unique_ptr<CSceneFile> MakeScene();

using NTZRTest::CTempFolderTest;

}  // namespace NTZR::NSceneFileTest
