#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "value/cvector3.h"

namespace NTZR {

// A scene read from or written to a scene file (FBX and the other exchange
// formats): a tree of named nodes with transforms, polygon meshes with their
// per-corner or per-polygon layers (normals, UV sets by name, materials,
// smoothing), and the materials of each node. This is our own model of what
// the mesh import and export need of such a file; the library that parses
// the files stays behind this header.
//
// Reading goes through Assimp, which hands out one vertex per face corner and
// splits a mesh by material: the reader gives the corners back their control
// points as the file has them (FBX, found by the caller in the file itself),
// or, for other formats, welds them by their exact position; every UV set is
// kept per corner, indexed to its own direct array, so seams of every set
// survive. What Assimp drops of an FBX file (the UV set names of a mesh split
// by material, the polygon order across materials, the control points) is
// handed to Read. Only what the mesh tools use is kept here: cameras, lights,
// animation, skinning, textures and custom properties stay in the file, from
// which an FBX file is written back (io/).
//
// The files themselves are written by our own FBX writer, outside this
// layer.
//
// Threads: a scene is used by one thread at a time; reading and writing
// different scenes on different threads is safe.
class CSceneFile {
 public:
  // How a layer's values are laid on the mesh.
  enum class EMapping { ByControlPoint, ByPolygonVertex, ByPolygon, ByEdge, AllSame, None };
  // How a layer's values are found: directly by position, through the index
  // array (Index and IndexToDirect both look the index array up first).
  enum class EReference { Direct, Index, IndexToDirect };

  // A layer of vectors: normals (x, y, z) or one UV set (u, v, 0).
  struct CVectorLayer {
    std::string Name;
    EMapping Mapping = EMapping::ByPolygonVertex;
    EReference Reference = EReference::IndexToDirect;
    std::vector<CVector3> Direct;
    std::vector<int> Index;
  };

  // A layer of integers: material indices or smoothing groups.
  struct CIntegerLayer {
    EMapping Mapping = EMapping::ByPolygon;
    EReference Reference = EReference::IndexToDirect;
    std::vector<int> Direct;
    std::vector<int> Index;
  };

  // A polygon mesh over control points, in the coordinates of its node.
  struct CMesh {
    std::string Name;
    std::vector<CVector3> ControlPoints;
    // Polygon p has the corners PolygonStarts[p] .. PolygonStarts[p + 1] - 1
    // of PolygonVertices; PolygonStarts has one entry more than polygons.
    std::vector<int> PolygonStarts{0};
    // The control point of every corner, polygon after polygon.
    std::vector<int> PolygonVertices;
    std::vector<CVectorLayer> Normals;
    std::vector<CVectorLayer> UVSets;
    std::vector<CIntegerLayer> Materials;
    std::vector<CIntegerLayer> Smoothing;

    int GetPolygonCount() const { return static_cast<int>(PolygonStarts.size()) - 1; }
    int GetPolygonSize(int polygon) const {
      return PolygonStarts[polygon + 1] - PolygonStarts[polygon];
    }
    // Appends a polygon over the given control points.
    void AddPolygon(const std::vector<int>& controlPoints);
    // The UV set of that name, or nullptr.
    CVectorLayer* FindUVSet(const std::string& name);
    const CVectorLayer* FindUVSet(const std::string& name) const;
    // Fills one smoothing layer (by polygon, direct) from the normals when
    // there is none or the first is mapped by edge: an edge is smooth when
    // both polygons beside it have the same normals at both its ends, and
    // the polygons joined by smooth edges share one group number (1, 2, ...);
    // a polygon without a smooth edge gets 0. A mesh without normals by
    // polygon vertex or control point gets every polygon in group 0.
    void ComputeSmoothingFromNormals();
  };

  // A material of a node: its name and the colours the writer stores.
  struct CMaterial {
    std::string Name;
    CVector3 Emissive{0, 0, 0};
    CVector3 Ambient{1, 0, 0};
    CVector3 Diffuse{1, 1, 1};
  };

  // 4x4 row-major matrix applied to column vectors (x, y, z, 1).
  using CMatrix = std::array<double, 16>;
  static CMatrix Identity();
  static CMatrix Multiply(const CMatrix& a, const CMatrix& b);
  static CVector3 TransformPoint(const CMatrix& m, const CVector3& p);
  // A normal carried by m: the inverse transpose of m's 3x3 part times n,
  // normalised (a zero or singular case gives n through the 3x3 part).
  static CVector3 TransformNormal(const CMatrix& m, const CVector3& n);

  struct CNode {
    std::string Name;
    // Relative to the parent node.
    CMatrix LocalTransform = Identity();
    std::unique_ptr<CMesh> Mesh;
    std::vector<CMaterial> Materials;
    std::vector<std::unique_ptr<CNode>> Children;
    CNode* Parent = nullptr;

    // The transform from this node's coordinates to the scene's.
    CMatrix GetGlobalTransform() const;
    // Appends a child and returns it.
    CNode& AddChild(std::unique_ptr<CNode> child);
  };

  // Why a read failed.
  enum class EReadError { None, CannotOpen, UnsupportedVersion, BadFile, TooDeep };

  // The deepest nesting a file may have, of node records, blocks or
  // elements as well as of scene nodes: real scenes stay far below it, and
  // every reader of the tree recurses once per level.
  static constexpr int kMaxNesting = 1000;
  // The stack of the thread the scene library reads on; ample for
  // kMaxNesting levels of its recursive descent.
  static constexpr std::size_t kReaderStackBytes = std::size_t{64} << 20;

  // What a file says of a model's geometry that Assimp drops.
  struct SFileMesh {
    // UV set name by layer element index.
    std::map<int, std::string> UVNames;
    // The material index of every polygon, in the file's polygon order, when
    // the file gives them by polygon.
    std::vector<std::int32_t> PolygonMaterials;
    bool HasPolygonMaterials = false;
    // The geometry's own control points and the control point of every
    // corner (the last corner of a polygon stored as -(index + 1)), when the
    // file gives both.
    std::vector<CVector3> ControlPoints;
    std::vector<std::int32_t> PolygonVertexIndex;
  };

  // One format of the reader or writer registry: its description and file
  // name extensions (without dot; readers may have several).
  struct CFormat {
    std::string Description;
    std::vector<std::string> Extensions;
  };

  // Writer status, numbered like the exchange-format status codes the
  // export task translates: 0 success, 1 failure (the file cannot be
  // written), 3 invalid parameter, 6 invalid file version.
  enum EWriteStatus {
    kWriteSuccess = 0,
    kWriteFailure = 1,
    kWriteInvalidParameter = 3,
    kWriteInvalidFileVersion = 6
  };

  explicit CSceneFile(std::string name = std::string());
  ~CSceneFile();
  CSceneFile(const CSceneFile&) = delete;
  CSceneFile& operator=(const CSceneFile&) = delete;

  // A deep copy: nodes, meshes, layers and materials.
  std::unique_ptr<CSceneFile> Clone() const;

  std::string Name;
  // The comment of the document information, written into the file header.
  std::string Comment;
  // Never null; named "RootNode", identity transform.
  std::unique_ptr<CNode> Root;

  // How an FBX file lays out its coordinates (its global settings): which
  // file axis (0 x, 1 y, 2 z) and sign is up, front and right ("coord"), and
  // how many centimetres one unit is. Known is false when the file does not
  // say; the scene's coordinates are the file's own either way.
  struct SAxisSystem {
    bool Known = false;
    int UpAxis = 1, UpAxisSign = 1, FrontAxis = 2, FrontAxisSign = 1, CoordAxis = 0,
        CoordAxisSign = 1;
    double UnitScaleFactor = 1.0;
  };
  SAxisSystem Axes;

  // The file the scene was read from, with its size and modification time
  // (nanoseconds of the file clock) as they were when it was read; empty for
  // a scene built in memory.
  std::string SourcePath;
  std::uint64_t SourceSize = 0;
  std::int64_t SourceTime = 0;

  // Reads a scene file of any format of GetReaderFormats (detected from its
  // content; a file of no such format is refused), on a thread of its own
  // with a stack of kReaderStackBytes; a scene nested deeper than
  // kMaxNesting is refused (TooDeep). The scene library itself is not
  // guarded against deep nesting or huge counts in the file: callers
  // check those first (io/scenefileio). fileMeshes, by model name, is what the file itself says of
  // the meshes that Assimp drops: a UV set Assimp leaves unnamed takes the name of its layer
  // element index, and a mesh split by material gets the file's polygon order back when the file
  // gives every polygon's material (left as Assimp has it when the counts disagree). Returns the
  // scene, or nullptr with error set and message holding the path and the reason (never empty on
  // failure).
  static std::unique_ptr<CSceneFile> Read(const std::string& path,
                                          const std::map<std::string, SFileMesh>& fileMeshes,
                                          EReadError& error, std::string& message);
  // The same with nothing known of the file beyond what Assimp reads.
  static std::unique_ptr<CSceneFile> Read(const std::string& path, EReadError& error,
                                          std::string& message);

  // What the scene library itself finds in a file, meshes aside: for checking
  // the files we write (a file of unknown origin goes through Read, which
  // the caller guards). False, counts 0, when it cannot read the file.
  struct SContents {
    unsigned Meshes = 0, Cameras = 0, Lights = 0, Animations = 0;
  };
  static bool ReadContents(const std::string& path, SContents& contents);

  // The formats Read understands (FBX, Collada, DXF, 3DS and BVH through
  // Assimp), in registry order.
  static const std::vector<CFormat>& GetReaderFormats();
};

}  // namespace NTZR
