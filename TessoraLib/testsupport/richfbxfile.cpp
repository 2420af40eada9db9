/*
 * Assembles an FBX node tree in memory and encodes it to bytes. Small helpers turn values into
 * encoded property strings, a builder hangs named child records below a record, and each top-level
 * record is filled as a local before it moves into the tree. Objects are known by numeric ids, and
 * the Connections record written after them joins those ids into a scene, so an id has to be
 * changed in both places.
 */
#include "testsupport/richfbxfile.h"

#include <cstdint>
#include <vector>

#include "io/fbxbinarywriter.h"

namespace NTZRTest {

namespace {

using NTZR::SFbxRecord;

// Binary FBX puts the bytes 0 and 1 between an object's name and its class. The explicit length 2
// is needed because a string made from the bare literal would stop at the zero byte.
std::string Name(const std::string& name, const std::string& type) {
  return name + std::string("\0\1", 2) + type;
}

// A raw property is the code R, a four-byte length and the data, so 16 bytes of data give 21. The
// length is copied as it lies in memory, which fits the format's little-endian order on a
// little-endian host.
std::string Raw(const std::string& bytes) {
  std::string property(1, 'R');
  const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  property.append(reinterpret_cast<const char*>(&size), 4);
  return property + bytes;
}

// A single character has no length field: Char('T') is just the two bytes C and T.
std::string Char(char value) { return std::string(1, 'C') + value; }

// An array property is its code, three 32-bit header numbers and the values. The header holds the
// element count, 0 for uncompressed data, and the size in bytes; two floats give 2, 0, 8 and a
// property of 21 bytes.
std::string Floats(const std::vector<float>& values) {
  std::string property(1, 'f');
  const std::uint32_t header[3] = {static_cast<std::uint32_t>(values.size()), 0,
                                   static_cast<std::uint32_t>(values.size() * 4)};
  property.append(reinterpret_cast<const char*>(header), 12);
  property.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
  return property;
}

// Same layout as Floats with eight-byte elements: two values give the header 2, 0, 16 and a
// property of 29 bytes.
std::string Longs(const std::vector<std::int64_t>& values) {
  std::string property(1, 'l');
  const std::uint32_t header[3] = {static_cast<std::uint32_t>(values.size()), 0,
                                   static_cast<std::uint32_t>(values.size() * 8)};
  property.append(reinterpret_cast<const char*>(header), 12);
  property.append(reinterpret_cast<const char*>(values.data()), values.size() * 8);
  return property;
}

// A record with properties; children are added with Add.
struct SBuilder {
  // The record belongs to someone else and must outlive the builder. Copying a builder copies only
  // the reference, which is why the functions below can take builders by value and still change
  // the tree.
  SFbxRecord& Record;
  // Returns a builder for the new child, so calls can be chained downwards. Adding a sibling may
  // move the earlier children in memory if Children is a contiguous container, which would leave
  // their builders dangling; so finish a child before adding the next one to the same parent, as
  // the code below does.
  SBuilder Add(const std::string& name, std::vector<std::string> properties = {}) {
    SFbxRecord child;
    child.Name = name;
    child.Properties = std::move(properties);
    Record.Children.push_back(std::move(child));
    return SBuilder{Record.Children.back()};
  }
};

using NTZR::MakeDoubleProperty;
using NTZR::MakeDoublesProperty;
using NTZR::MakeIntProperty;
using NTZR::MakeIntsProperty;
using NTZR::MakeLongProperty;
using NTZR::MakeTextProperty;

std::string S(const std::string& text) { return MakeTextProperty(text); }
std::string I(int value) { return MakeIntProperty(value); }
std::string L(std::int64_t value) { return MakeLongProperty(value); }
std::string D(double value) { return MakeDoubleProperty(value); }

// An entry of Properties70 gives name, type, label and flags, in that order, before its value.
void IntProperty(SBuilder properties, const char* name, int value) {
  properties.Add("P", {S(name), S("int"), S("Integer"), S(""), I(value)});
}

void DoubleProperty(SBuilder properties, const char* name, double value) {
  properties.Add("P", {S(name), S("double"), S("Number"), S(""), D(value)});
}

// The flag A marks the property as animatable, and the three components follow as separate values.
void VectorProperty(SBuilder properties, const char* name, const char* type, double x, double y,
                    double z) {
  properties.Add("P", {S(name), S(type), S(""), S("A"), D(x), D(y), D(z)});
}

// The record is loose until the caller moves it into tree.Top. Builders made on it must not be
// used after that move.
SFbxRecord Top(const std::string& name, std::vector<std::string> properties = {}) {
  SFbxRecord record;
  record.Name = name;
  record.Properties = std::move(properties);
  return record;
}

// The box: face f has the control points 4f .. 4f + 3.
void AddBoxGeometry(SBuilder objects) {
  // Corners run counterclockwise seen from outside, in step with the same row of kNormals: face 0
  // goes first along y, then along x, and the cross product of these points to -z. Reordering a
  // face would turn it against its normal.
  static const double kCorners[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
      {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}};
  static const double kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                        {1, 0, 0},  {0, 1, 0}, {-1, 0, 0}};
  std::vector<double> vertices, normals, islands, row;
  std::vector<std::int32_t> corners, uvIndex;
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 4; ++k) {
      vertices.insert(vertices.end(), kCorners[f][k], kCorners[f][k] + 3);
      normals.insert(normals.end(), kNormals[f], kNormals[f] + 3);
      // FBX marks the last corner of a polygon by storing -(id + 1), so face 0 is written as 0, 1,
      // 2, -4. The plain negative would not do, as it could not mark id 0.
      corners.push_back(k == 3 ? -(4 * f + k + 1) : 4 * f + k);
      uvIndex.push_back(4 * f + k);
      // As k goes from 0 to 3, (u, v) walks the unit square through (0, 0), (1, 0), (1, 1) and (0,
      // 1).
      const double u = k == 1 || k == 2 ? 1 : 0, v = k >= 2 ? 1 : 0;
      // Each face covers the same square from 0.1 to 0.9, so the six islands of this set lie on
      // top of each other.
      islands.insert(islands.end(), {0.1 + 0.8 * u, 0.1 + 0.8 * v});
      // Here the faces stand side by side, each a sixth wide and high: face 2 covers u from 1/3 to
      // 1/2.
      row.insert(row.end(), {(f + u) / 6.0, v / 6.0});
    }
  }
  SBuilder geometry = objects.Add("Geometry", {L(100), S(Name("Box", "Geometry")), S("Mesh")});
  geometry.Add("Properties70");
  geometry.Add("GeometryVersion", {I(124)});
  geometry.Add("Vertices", {MakeDoublesProperty(vertices)});
  geometry.Add("PolygonVertexIndex", {MakeIntsProperty(corners)});
  SBuilder normal = geometry.Add("LayerElementNormal", {I(0)});
  normal.Add("Version", {I(102)});
  normal.Add("Name", {S("")});
  normal.Add("MappingInformationType", {S("ByPolygonVertex")});
  normal.Add("ReferenceInformationType", {S("Direct")});
  normal.Add("Normals", {MakeDoublesProperty(normals)});
  int index = 0;
  // The two sets get the element numbers 0 and 1 in this order, and the TypedIndex values in the
  // layers below refer to them. Both can share uvIndex, since each has one UV per corner in the
  // same order.
  for (const auto& [name, uvs] : {std::pair{"UVMap", islands}, std::pair{"Lightmap", row}}) {
    SBuilder element = geometry.Add("LayerElementUV", {I(index++)});
    element.Add("Version", {I(101)});
    element.Add("Name", {S(name)});
    element.Add("MappingInformationType", {S("ByPolygonVertex")});
    element.Add("ReferenceInformationType", {S("IndexToDirect")});
    element.Add("UV", {MakeDoublesProperty(uvs)});
    element.Add("UVIndex", {MakeIntsProperty(uvIndex)});
  }
  SBuilder material = geometry.Add("LayerElementMaterial", {I(0)});
  material.Add("Version", {I(101)});
  material.Add("Name", {S("")});
  // With AllSame the single index 0 below serves all six faces.
  material.Add("MappingInformationType", {S("AllSame")});
  material.Add("ReferenceInformationType", {S("IndexToDirect")});
  material.Add("Materials", {MakeIntsProperty({0})});
  SBuilder layer = geometry.Add("Layer", {I(0)});
  layer.Add("Version", {I(100)});
  for (const char* type : {"LayerElementNormal", "LayerElementUV", "LayerElementMaterial"}) {
    SBuilder entry = layer.Add("LayerElement");
    entry.Add("Type", {S(type)});
    entry.Add("TypedIndex", {I(0)});
  }
  // A layer refers to one element of a type, so the second UV set needs a layer of its own; its
  // TypedIndex 1 picks "Lightmap".
  SBuilder second = geometry.Add("Layer", {I(1)});
  second.Add("Version", {I(100)});
  SBuilder entry = second.Add("LayerElement");
  entry.Add("Type", {S("LayerElementUV")});
  entry.Add("TypedIndex", {I(1)});
}

// The id must be unique among the objects, because connections name an object by its id alone. The
// caller adds the properties through the returned builder.
SBuilder AddModel(SBuilder objects, std::int64_t id, const char* name, const char* type) {
  SBuilder model = objects.Add("Model", {L(id), S(Name(name, "Model")), S(type)});
  model.Add("Version", {I(232)});
  return model;
}

}  // namespace

NTZR::SFbxTree MakeRichFbxTree() {
  NTZR::SFbxTree tree;
  // FBX versions below 7500 use 32-bit record offsets. The number appears again in the header
  // record and in the call that encodes the tree, and the three should agree.
  tree.Version = 7400;
  SFbxRecord header = Top("FBXHeaderExtension");
  SBuilder head{header};
  head.Add("FBXHeaderVersion", {I(1003)});
  head.Add("FBXVersion", {I(7400)});
  head.Add("Creator", {S("Tessora tests")});
  SBuilder info = head.Add("SceneInfo", {S(Name("GlobalInfo", "SceneInfo")), S("UserData")});
  info.Add("Type", {S("UserData")});
  info.Add("Version", {I(100)});
  SBuilder meta = info.Add("MetaData");
  meta.Add("Version", {I(100)});
  meta.Add("Comment", {S("made by the test")});
  tree.Top.push_back(std::move(header));
  // A file id and time of its own, with the footer id that goes with them.
  tree.Top.push_back(Top("FileId", {Raw(std::string("0123456789abcdef"))}));
  tree.Top.push_back(Top("CreationTime", {S("2026-12-18 08:00:00:000")}));
  tree.Top.push_back(Top("Creator", {S("Tessora tests")}));
  tree.FooterId = "fedcba9876543210";

  SFbxRecord settings = Top("GlobalSettings");
  SBuilder global{settings};
  global.Add("Version", {I(1000)});
  SBuilder properties = global.Add("Properties70");
  // Axes are counted from 0 for X, so 2 makes Z the up axis; each axis has its sign in the entry
  // after it.
  IntProperty(properties, "UpAxis", 2);
  IntProperty(properties, "UpAxisSign", 1);
  IntProperty(properties, "FrontAxis", 1);
  IntProperty(properties, "FrontAxisSign", -1);
  IntProperty(properties, "CoordAxis", 0);
  IntProperty(properties, "CoordAxisSign", 1);
  // The factor is given in centimetres, so 100 makes one unit a metre.
  DoubleProperty(properties, "UnitScaleFactor", 100.0);
  DoubleProperty(properties, "OriginalUnitScaleFactor", 100.0);
  tree.Top.push_back(std::move(settings));

  SFbxRecord documents = Top("Documents");
  SBuilder docs{documents};
  docs.Add("Count", {I(1)});
  SBuilder document = docs.Add("Document", {L(1), S("Scene"), S("Scene")});
  document.Add("Properties70");
  // Id 0 stands for the scene's root. It has no record among the objects, yet the connections
  // below use it as a parent.
  document.Add("RootNode", {L(0)});
  tree.Top.push_back(std::move(documents));
  tree.Top.push_back(Top("References"));

  SFbxRecord objects = Top("Objects");
  SBuilder object{objects};
  AddBoxGeometry(object);
  SBuilder box = AddModel(object, 200, "Box", "Mesh");
  SBuilder boxProperties = box.Add("Properties70");
  VectorProperty(boxProperties, "Lcl Translation", "Lcl Translation", 0, 0, 0);
  // The U in the flags marks a user-defined property, unlike the standard ones around it.
  boxProperties.Add("P", {S("MyCustom"), S("int"), S("Integer"), S("AU"), I(7)});
  box.Add("Shading", {Char('T')});
  box.Add("Culling", {S("CullingOff")});

  // A camera takes two objects: attribute 300 holds its settings and model 310 places it in the
  // scene. The light and the bone are split the same way, and a connection joins each pair.
  SBuilder camera =
      object.Add("NodeAttribute", {L(300), S(Name("Cam", "NodeAttribute")), S("Camera")});
  SBuilder cameraProperties = camera.Add("Properties70");
  VectorProperty(cameraProperties, "Position", "Vector", 0, -5, 2);
  camera.Add("TypeFlags", {S("Camera")});
  camera.Add("GeometryVersion", {I(124)});
  camera.Add("Position", {D(0), D(-5), D(2)});
  camera.Add("Up", {D(0), D(0), D(1)});
  camera.Add("LookAt", {D(0), D(0), D(0)});
  AddModel(object, 310, "Cam", "Camera").Add("Properties70");

  SBuilder light =
      object.Add("NodeAttribute", {L(400), S(Name("Lamp", "NodeAttribute")), S("Light")});
  SBuilder lightProperties = light.Add("Properties70");
  // Light type 0 is a point light in FBX.
  lightProperties.Add("P", {S("LightType"), S("enum"), S(""), S(""), I(0)});
  VectorProperty(lightProperties, "Color", "Color", 1, 0.9, 0.8);
  light.Add("TypeFlags", {S("Light")});
  light.Add("GeometryVersion", {I(124)});
  AddModel(object, 410, "Lamp", "Light").Add("Properties70");

  SBuilder material = object.Add("Material", {L(500), S(Name("Material.001", "Material")), S("")});
  material.Add("Version", {I(102)});
  material.Add("ShadingModel", {S("phong")});
  material.Add("MultiLayer", {I(0)});
  VectorProperty(material.Add("Properties70"), "DiffuseColor", "Color", 0.8, 0.2, 0.1);

  SBuilder texture = object.Add("Texture", {L(600), S(Name("Tex", "Texture")), S("")});
  texture.Add("Type", {S("TextureVideoClip")});
  texture.Add("Version", {I(202)});
  texture.Add("TextureName", {S(Name("Tex", "Texture"))});
  // The texture finds its UV layer by name, so this text must equal the one given in
  // AddBoxGeometry.
  texture.Add("Properties70").Add("P", {S("UVSet"), S("KString"), S(""), S(""), S("UVMap")});
  // This repeats the full name of the video object added next, class part included.
  texture.Add("Media", {S(Name("Img", "Video"))});
  texture.Add("FileName", {S("tex.png")});
  texture.Add("RelativeFilename", {S("tex.png")});
  SBuilder video = object.Add("Video", {L(610), S(Name("Img", "Video")), S("Clip")});
  video.Add("Type", {S("Clip")});
  video.Add("Properties70").Add("P", {S("Path"), S("KString"), S("XRefUrl"), S(""), S("tex.png")});
  video.Add("UseMipMap", {I(0)});
  video.Add("Filename", {S("tex.png")});
  video.Add("RelativeFilename", {S("tex.png")});

  AddModel(object, 700, "Bone", "LimbNode").Add("Properties70");
  object.Add("NodeAttribute", {L(710), S(Name("Bone", "NodeAttribute")), S("LimbNode")})
      .Add("TypeFlags", {S("Skeleton")});
  // The skin is the deformer of the whole geometry, and the cluster below it ties some control
  // points to one bone.
  SBuilder skin = object.Add("Deformer", {L(800), S(Name("Skin", "Deformer")), S("Skin")});
  skin.Add("Version", {I(101)});
  skin.Add("Link_DeformAcuracy", {D(50)});
  SBuilder cluster =
      object.Add("Deformer", {L(810), S(Name("Cluster Bone", "SubDeformer")), S("Cluster")});
  cluster.Add("Version", {I(100)});
  cluster.Add("UserData", {S(""), S("")});
  // Indexes and weights pair up by position: control points 0 and 1 have weight 1 and points 2 and
  // 3 have 0.5. These are the corners of face 0; the other 20 points are in no cluster.
  cluster.Add("Indexes", {MakeIntsProperty({0, 1, 2, 3})});
  cluster.Add("Weights", {MakeDoublesProperty({1, 1, 0.5, 0.5})});
  // A 4 by 4 matrix in 16 values. Using the identity for both transforms binds mesh and bone
  // without any offset between them.
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cluster.Add("Transform", {MakeDoublesProperty(identity)});
  cluster.Add("TransformLink", {MakeDoublesProperty(identity)});

  const std::int64_t second = 46186158000;  // one second in FBX time
  SBuilder stack = object.Add("AnimationStack", {L(900), S(Name("Take 001", "AnimStack")), S("")});
  SBuilder stackProperties = stack.Add("Properties70");
  // Both stops equal the time of the curve's last key, so the take ends where the movement does.
  stackProperties.Add("P", {S("LocalStop"), S("KTime"), S("Time"), S(""), L(second)});
  stackProperties.Add("P", {S("ReferenceStop"), S("KTime"), S("Time"), S(""), L(second)});
  object.Add("AnimationLayer", {L(910), S(Name("BaseLayer", "AnimLayer")), S("")})
      .Add("Properties70");
  SBuilder node = object.Add("AnimationCurveNode", {L(920), S(Name("T", "AnimCurveNode")), S("")});
  SBuilder nodeProperties = node.Add("Properties70");
  // These are the channels' default values. Only d|X is given a curve, so Y and Z stay at 0.
  for (const char* axis : {"d|X", "d|Y", "d|Z"}) {
    nodeProperties.Add("P", {S(axis), S("Number"), S(""), S("A"), D(0)});
  }
  SBuilder curve = object.Add("AnimationCurve", {L(930), S(Name("", "AnimCurve")), S("")});
  curve.Add("Default", {D(0)});
  curve.Add("KeyVer", {I(4008)});
  // Times and values pair up by position: 0 at the start and 2 after one second, which moves the
  // box 2 units along X.
  curve.Add("KeyTime", {Longs({0, second})});
  curve.Add("KeyValueFloat", {Floats({0.0f, 2.0f})});
  curve.Add("KeyAttrFlags", {MakeIntsProperty({24836})});
  curve.Add("KeyAttrDataFloat", {Floats({0, 0, 0, 0})});
  // Keys with equal attributes share one entry. The count 2 lets the single flags value and its
  // four floats serve both keys, so it has to grow with the number of keys.
  curve.Add("KeyAttrRefCount", {MakeIntsProperty({2})});
  tree.Top.push_back(std::move(objects));

  SFbxRecord connections = Top("Connections");
  SBuilder links{connections};
  // An OO link puts one object below another, child first.
  auto oo = [&](std::int64_t child, std::int64_t parent) {
    links.Add("C", {S("OO"), L(child), L(parent)});
  };
  // An OP link ties the child to one named property of the parent, so the name must match a
  // property there.
  auto op = [&](std::int64_t child, std::int64_t parent, const char* property) {
    links.Add("C", {S("OP"), L(child), L(parent), S(property)});
  };
  oo(200, 0);
  oo(100, 200);
  oo(310, 0);
  oo(300, 310);
  oo(410, 0);
  oo(400, 410);
  oo(500, 200);
  op(600, 500, "DiffuseColor");
  oo(610, 600);
  oo(700, 0);
  oo(710, 700);
  oo(800, 100);
  oo(810, 800);
  // The bone gets a second parent here: the root places it in the scene, and the cluster learns
  // from this link which bone it follows.
  oo(700, 810);
  oo(910, 900);
  oo(920, 910);
  // The curve node belongs to the layer and also drives the box's translation; the next link feeds
  // the curve into its X channel. Without either one the box would not move.
  op(920, 200, "Lcl Translation");
  op(930, 920, "d|X");
  tree.Top.push_back(std::move(connections));
  SFbxRecord takes = Top("Takes");
  // The name must equal that of the animation stack, without its class part.
  SBuilder{takes}.Add("Current", {S("Take 001")});
  tree.Top.push_back(std::move(takes));
  return tree;
}

std::string MakeRichFbx() { return NTZR::EncodeFbxTree(MakeRichFbxTree(), 7400); }

}  // namespace NTZRTest
