/*
 * Makes a cube, a quad, two kinds of matrix and a small scene that hangs the meshes below nested
 * nodes. Meshes and nodes are built as locals under unique_ptr and then moved into their owner, so
 * each has one owner and is filled before the move.
 */
#include "testsupport/scenefiletestscenes.h"

#include <cmath>
#include <utility>

namespace NTZR::NSceneFileTest {

std::unique_ptr<CSceneFile::CMesh> MakeCube() {
  auto mesh = std::make_unique<CSceneFile::CMesh>();
  mesh->Name = "cube";
  mesh->ControlPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  const CVector3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  // Direct normals per polygon corner have no index, so they must be pushed in the order the
  // polygons are added: 24 in all, four equal ones per face.
  CSceneFile::CVectorLayer normalLayer;
  normalLayer.Mapping = CSceneFile::EMapping::ByPolygonVertex;
  normalLayer.Reference = CSceneFile::EReference::Direct;
  CSceneFile::CVectorLayer islands;
  islands.Name = "map1";
  CSceneFile::CVectorLayer shared;
  shared.Name = "UVMap";
  // One UV per control point, so (1, 1, 1) lands at (0.5, 0.75). The index added later is the
  // control point's id, which keeps neighbouring faces joined in this set.
  for (const CVector3& p : mesh->ControlPoints)
    shared.Direct.emplace_back(p.x * 0.5, p.y * 0.25 + p.z * 0.5, 0);
  CSceneFile::CIntegerLayer materials;
  materials.Direct = {0, 1};
  const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int f = 0; f < 6; ++f) {
    mesh->AddPolygon({faces[f][0], faces[f][1], faces[f][2], faces[f][3]});
    for (int k = 0; k < 4; ++k) {
      normalLayer.Direct.push_back(normals[f]);
      // The index is taken before the push, so it names the entry added on the next line.
      islands.Index.push_back(static_cast<int>(islands.Direct.size()));
      // Face f covers u from 2f to 2f + 1, which leaves a gap of 1 between islands; face 5 ends at
      // 11.
      islands.Direct.emplace_back(2.0 * f + corner[k][0], corner[k][1], 0);
      shared.Index.push_back(faces[f][k]);
    }
    // Even faces take material 0 and odd ones 1, which are red and blue on node A, so a node
    // holding this mesh needs two materials.
    materials.Index.push_back(f % 2);
  }
  mesh->Normals.push_back(std::move(normalLayer));
  mesh->UVSets.push_back(std::move(islands));
  mesh->UVSets.push_back(std::move(shared));
  mesh->Materials.push_back(std::move(materials));
  return mesh;
}

std::unique_ptr<CSceneFile::CMesh> MakeQuad() {
  auto mesh = std::make_unique<CSceneFile::CMesh>();
  mesh->Name = "quad";
  mesh->ControlPoints = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}};
  mesh->AddPolygon({0, 1, 2, 3});
  CSceneFile::CVectorLayer uvs;
  uvs.Name = "map1";
  uvs.Direct = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.75, 0}, {0, 0.75, 0}};
  uvs.Index = {0, 1, 2, 3};
  mesh->UVSets.push_back(std::move(uvs));
  return mesh;
}

CSceneFile::CMatrix Translation(double x, double y, double z) {
  // The matrix is stored row by row and the offset is its fourth column, hence the places 3, 7 and
  // 11.
  CSceneFile::CMatrix m = CSceneFile::Identity();
  m[3] = x;
  m[7] = y;
  m[11] = z;
  return m;
}

CSceneFile::CMatrix RotateScaleMove(double degrees, double s, const CVector3& t) {
  // Turns about z, scales evenly, then moves: with 30 degrees, s = 2 and t = (0, 5, 1), the point
  // (1, 0, 0) goes to about (1.73, 6, 1).
  const double a = degrees * M_PI / 180.0;
  CSceneFile::CMatrix m = {s * std::cos(a),
                           -s * std::sin(a),
                           0,
                           t.x,
                           s * std::sin(a),
                           s * std::cos(a),
                           0,
                           t.y,
                           0,
                           0,
                           s,
                           t.z,
                           0,
                           0,
                           0,
                           1};
  return m;
}

std::unique_ptr<CSceneFile> MakeScene() {
  auto scene = std::make_unique<CSceneFile>("test");
  auto a = std::make_unique<CSceneFile::CNode>();
  a->Name = "A";
  a->LocalTransform = Translation(10, 0, 0);
  a->Mesh = MakeCube();
  a->Materials = {{"red", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                  {"blue", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
  // The pointer is empty after the move, so C is attached through the returned reference.
  CSceneFile::CNode& added = scene->Root->AddChild(std::move(a));
  auto c = std::make_unique<CSceneFile::CNode>();
  c->Name = "C";
  // This is relative to A, whose shift of 10 along x adds to it and puts C's origin at (10, 5, 1)
  // in the scene.
  c->LocalTransform = RotateScaleMove(30, 2, {0, 5, 1});
  c->Mesh = MakeQuad();
  added.AddChild(std::move(c));
  auto b = std::make_unique<CSceneFile::CNode>();
  b->Name = "B";
  b->Mesh = MakeQuad();
  scene->Root->AddChild(std::move(b));
  return scene;
}

}  // namespace NTZR::NSceneFileTest
