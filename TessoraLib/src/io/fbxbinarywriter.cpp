/*
 * Turns a scene, or a record tree already read, into the bytes of a binary FBX file. For a scene,
 * the version name is looked up, the node tree is walked into records held in memory, and these
 * are serialized between the file header and the footer. A record tree skips that building step
 * and goes straight to the same byte layout. Both paths append to one string that starts with the
 * file header, because records store absolute end offsets: a string position has to equal the file
 * position. From version 7500 on, offsets take 8 bytes instead of 4, and the writing helpers are
 * told so through wide.
 */
#include "io/fbxbinarywriter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

namespace NTZR {

namespace {

// One record of the file's node tree: its name, its encoded properties and
// its children.
class CRecord {
 public:
  explicit CRecord(std::string name) : m_name(std::move(name)) {}

  // The reference points into m_children, so the next Add on the same record may move the child
  // and leave the reference dangling. Finish a child, with all its descendants, before adding its
  // next sibling.
  CRecord& Add(const std::string& name) {
    m_children.emplace_back(name);
    return m_children.back();
  }
  bool HasChildren() const { return !m_children.empty(); }

  CRecord& Bool(bool value) { return Scalar('C', static_cast<std::uint8_t>(value ? 1 : 0)); }
  CRecord& Int(std::int32_t value) { return Scalar('I', value); }
  CRecord& Long(std::int64_t value) { return Scalar('L', value); }
  CRecord& Double(double value) { return Scalar('D', value); }
  // Stored as the type letter, a 4-byte length and the bytes without a terminator, so embedded
  // zeros, as in object names, survive. "Mesh" takes 1 + 4 + 4 = 9 bytes.
  CRecord& String(const std::string& value) {
    m_properties.push_back('S');
    Append(static_cast<std::uint32_t>(value.size()));
    m_properties += value;
    ++m_propertyCount;
    return *this;
  }
  CRecord& Raw(const std::string& value) {
    m_properties.push_back('R');
    Append(static_cast<std::uint32_t>(value.size()));
    m_properties += value;
    ++m_propertyCount;
    return *this;
  }
  // Doubles and Ints add one property whatever the number of values, so the property count of a
  // record does not grow with the mesh.
  CRecord& Doubles(const std::vector<double>& values) { return Array('d', values); }
  CRecord& Ints(const std::vector<std::int32_t>& values) { return Array('i', values); }

  // Appends this record and its children; wide is the 7.5 layout with 64-bit
  // offsets. isLast: the last record of its list needs no null record when
  // it has neither properties nor children.
  void Write(std::string& out, bool wide, bool isLast) const {
    // The end offset is known only after the children are written, so the place is remembered and
    // patched at the end. It is kept as an index, not a pointer, because appending may reallocate
    // out.
    const std::size_t start = out.size();
    WriteOffset(out, 0, wide);  // end offset, patched below
    WriteOffset(out, m_propertyCount, wide);
    WriteOffset(out, m_properties.size(), wide);
    // The name's length has a single byte, so a name can have at most 255 characters.
    out.push_back(static_cast<char>(m_name.size()));
    out += m_name;
    out += m_properties;
    if (!m_children.empty()) {
      for (std::size_t c = 0; c < m_children.size(); ++c) {
        m_children[c].Write(out, wide, c + 1 == m_children.size());
      }
      // A list of children is always closed by a null record; the end offset patched below counts
      // it in.
      WriteNullRecord(out, wide);
    } else if (m_propertyCount == 0 && !isLast) {
      WriteNullRecord(out, wide);
    }
    PatchOffset(out, start, out.size(), wide);
  }

  static void WriteNullRecord(std::string& out, bool wide) {
    // 13 bytes in the 32-bit layout, 25 in the 64-bit one.
    out.append(wide ? 25 : 13, '\0');
  }

 private:
  template <class T>
  void Append(T value) {
    // The bytes go out in the machine's own order. The format is little-endian, so this relies on
    // a little-endian machine.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    m_properties.append(bytes, sizeof(T));
  }
  template <class T>
  CRecord& Scalar(char type, T value) {
    m_properties.push_back(type);
    Append(value);
    ++m_propertyCount;
    return *this;
  }
  template <class T>
  CRecord& Array(char type, const std::vector<T>& values) {
    m_properties.push_back(type);
    // An array has three 4-byte numbers before its data: element count, encoding and byte length.
    // Three 32-bit integers give 3, 0 and 12, followed by 12 bytes of data.
    Append(static_cast<std::uint32_t>(values.size()));
    Append(static_cast<std::uint32_t>(0));  // not compressed
    Append(static_cast<std::uint32_t>(values.size() * sizeof(T)));
    if (!values.empty()) {
      m_properties.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    ++m_propertyCount;
    return *this;
  }
  static void WriteOffset(std::string& out, std::uint64_t value, bool wide) {
    char bytes[8];
    if (wide) {
      std::memcpy(bytes, &value, 8);
      out.append(bytes, 8);
    } else {
      // The 32-bit layout keeps only the low half of the value, so it can describe files below 4
      // GiB.
      const std::uint32_t narrow = static_cast<std::uint32_t>(value);
      std::memcpy(bytes, &narrow, 4);
      out.append(bytes, 4);
    }
  }
  // Overwrites bytes that WriteOffset has already reserved, so at must come from before that call
  // and wide must be the same in both; otherwise the patch would run into the next field or leave
  // half of this one unset.
  static void PatchOffset(std::string& out, std::size_t at, std::uint64_t value, bool wide) {
    if (wide) {
      std::memcpy(&out[at], &value, 8);
    } else {
      const std::uint32_t narrow = static_cast<std::uint32_t>(value);
      std::memcpy(&out[at], &narrow, 4);
    }
  }

  std::string m_name;
  // The properties in their encoded form, one after another. The record stores their total size,
  // so nothing but the adders may append here, and each of them has to raise m_propertyCount once.
  std::string m_properties;
  std::uint32_t m_propertyCount = 0;
  std::vector<CRecord> m_children;
};

// These words are part of the file form, including the spelling "ByVertice". A mapping without a
// case of its own ends as "NoMappingInformation".
const char* MappingText(CSceneFile::EMapping mapping) {
  switch (mapping) {
    case CSceneFile::EMapping::ByControlPoint:
      return "ByVertice";
    case CSceneFile::EMapping::ByPolygonVertex:
      return "ByPolygonVertex";
    case CSceneFile::EMapping::ByPolygon:
      return "ByPolygon";
    case CSceneFile::EMapping::ByEdge:
      return "ByEdge";
    case CSceneFile::EMapping::AllSame:
      return "AllSame";
    case CSceneFile::EMapping::None:
      break;
  }
  return "NoMappingInformation";
}

const char* ReferenceText(CSceneFile::EReference reference) {
  switch (reference) {
    case CSceneFile::EReference::Direct:
      return "Direct";
    case CSceneFile::EReference::Index:
      return "Index";
    case CSceneFile::EReference::IndexToDirect:
      break;
  }
  return "IndexToDirect";
}

// "Name\0\1Class", the binary form of an object's name.
std::string ObjectName(const std::string& name, const char* type) {
  // The length 2 is needed: built from a plain C string, the separator would end at its first zero
  // and be empty. "Cube" with "Model" gives 4 + 2 + 5 = 11 bytes.
  return name + std::string("\0\1", 2) + type;
}

// Adds one "P" entry with seven values: name, type, an empty label, the flag "A" and the three
// components. The order is fixed, since the values carry no names of their own.
void AddVectorProperty(CRecord& properties, const char* name, const char* type,
                       const CVector3& value) {
  properties.Add("P")
      .String(name)
      .String(type)
      .String("")
      .String("A")
      .Double(value.x)
      .Double(value.y)
      .Double(value.z);
}

// Local transform -> translation, XYZ Euler angles in degrees (the rotation
// Rz * Ry * Rx) and scaling.
void Decompose(const CSceneFile::CMatrix& m, CVector3& translation, CVector3& rotation,
               CVector3& scaling) {
  // The matrix is stored row by row with the translation in the last column, so the axes are the
  // columns 0, 4, 8 and so on, and their lengths are the scale factors.
  translation = {m[3], m[7], m[11]};
  CVector3 columns[3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
  scaling = {columns[0].Length(), columns[1].Length(), columns[2].Length()};
  const double determinant =
      columns[0].Dot(CVector3{columns[1].y * columns[2].z - columns[1].z * columns[2].y,
                              columns[1].z * columns[2].x - columns[1].x * columns[2].z,
                              columns[1].x * columns[2].y - columns[1].y * columns[2].x});
  // Lengths are never negative, so a mirroring shows only in the determinant. It is put on x: for
  // a diagonal of -2, 1, 1 the lengths are 2, 1, 1, the determinant is -2 and scaling.x becomes
  // -2. Dividing column 0 by -2 then gives 1, 0, 0, leaving a proper rotation with angles of zero.
  if (determinant < 0) scaling.x = -scaling.x;
  for (int c = 0; c < 3; ++c) {
    // An axis scaled to zero has no direction to recover. Its column stays zero rather than being
    // divided by zero, and atan2 of two zeros gives the angle 0.
    if (scaling[c] != 0) columns[c] *= 1.0 / scaling[c];
  }
  // r[row][column] of the pure rotation.
  auto r = [&](int row, int column) { return columns[column][row]; };
  const double kDegrees = 180.0 / 3.14159265358979323846;
  // For Rz * Ry * Rx the element in row 2, column 0 is -sin(Y). Rounding can bring it slightly
  // beyond 1, where asin would return NaN, hence the clamp.
  const double sineY = std::max(-1.0, std::min(1.0, -r(2, 0)));
  const double angleY = std::asin(sineY);
  double angleX = 0, angleZ = 0;
  if (std::abs(std::cos(angleY)) > 1e-9) {
    // Both arguments carry the factor cos(Y), which is positive here because asin stays within 90
    // degrees of zero, so it cancels without changing the quadrant. A quarter turn about z has 1
    // at row 1, column 0 and 0 at row 0, column 0, giving angleZ = 90 degrees.
    angleX = std::atan2(r(2, 1), r(2, 2));
    angleZ = std::atan2(r(1, 0), r(0, 0));
  } else {
    // With Y at 90 or -90 degrees, X and Z turn about the same axis and only their combination is
    // defined. Z stays 0 and X takes the whole turn: row 1 is then 0, cos(X), -sin(X).
    angleX = std::atan2(-r(1, 2), r(1, 1));
  }
  rotation = {angleX * kDegrees, angleY * kDegrees, angleZ * kDegrees};
}

// The file id and creation time that go with the footer id below: the pair
// other writers use for files without a real time stamp.
const char kFixedCreationTime[] = "1970-01-01 10:00:00:000";
std::string FixedFileId() {
  static const unsigned char kFileId[16] = {0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2,
                                            0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};
  return std::string(reinterpret_cast<const char*>(kFileId), 16);
}
std::string FixedFooterId() {
  static const unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                              0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
  return std::string(reinterpret_cast<const char*>(kFooterId), 16);
}

void AppendHeader(std::string& out, int version) {
  // The header is 20 + 3 + 4 = 27 bytes, so the first record starts at offset 27. The text length
  // is given explicitly so that both trailing spaces are counted and no terminator is added.
  out.append("Kaydara FBX Binary  ", 20);
  out.push_back('\0');
  out.push_back('\x1a');
  out.push_back('\0');
  const std::uint32_t number = static_cast<std::uint32_t>(version);
  out.append(reinterpret_cast<const char*>(&number), 4);
}

// After the top level's null record: the footer id, padding to 16 bytes, the
// version and the closing magic.
void AppendFooter(std::string& out, const std::string& footerId, int version) {
  static const unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
  out += footerId;
  // The padding depends on the whole file's size so far, so out must hold everything from the
  // first byte. At 1000 bytes it is 1008 - 1000 = 8; at 1008 it would be 0, and a full 16 bytes
  // are written instead.
  std::size_t padding = ((out.size() + 15) & ~std::size_t{15}) - out.size();
  if (padding == 0) padding = 16;
  out.append(padding, '\0');
  out.append(4, '\0');
  const std::uint32_t number = static_cast<std::uint32_t>(version);
  out.append(reinterpret_cast<const char*>(&number), 4);
  out.append(120, '\0');
  out.append(reinterpret_cast<const char*>(kFooterMagic), 16);
}

// A record of a read tree, written as CRecord writes its own.
void WriteTreeRecord(const SFbxRecord& record, std::string& out, bool wide, bool isLast) {
  const std::size_t start = out.size();
  // Each property string is already encoded, type letter included, so the sizes are simply added
  // up and the number of strings is the property count.
  std::size_t propertyBytes = 0;
  for (const std::string& property : record.Properties) propertyBytes += property.size();
  const std::size_t word = wide ? 8 : 4;
  out.append(3 * word, '\0');
  const std::uint64_t count = record.Properties.size();
  // In the 32-bit layout word is 4 and only the first four bytes of the number are copied. On a
  // little-endian machine that is its low half.
  std::memcpy(&out[start + word], &count, word);
  std::memcpy(&out[start + 2 * word], &propertyBytes, word);
  out.push_back(static_cast<char>(record.Name.size()));
  out += record.Name;
  for (const std::string& property : record.Properties) out += property;
  // EmptyChildList marks a record that has a child list with nothing in it. It gets the closing
  // null record even when it has properties, where a record without a list would get none.
  if (!record.Children.empty() || record.EmptyChildList) {
    for (std::size_t c = 0; c < record.Children.size(); ++c) {
      WriteTreeRecord(record.Children[c], out, wide, c + 1 == record.Children.size());
    }
    out.append(wide ? 25 : 13, '\0');
  } else if (record.Properties.empty() && !isLast) {
    out.append(wide ? 25 : 13, '\0');
  }
  const std::uint64_t end = out.size();
  std::memcpy(&out[start], &end, word);
}

// Builds the records of one scene and serializes them. The ids, counters and material table grow
// during the walk and are not reset, so an encoder serves for one Encode call. It holds the scene
// by reference, so the scene must outlive it.
class CSceneEncoder {
 public:
  CSceneEncoder(const CSceneFile& scene, int version) : m_scene(scene), m_version(version) {}

  std::string Encode() {
    const bool wide = m_version >= 7500;
    std::string out;
    AppendHeader(out, m_version);

    std::vector<CRecord> top;
    top.push_back(HeaderExtension());
    // The file id and creation time that go with the footer id below: the
    // pair other writers use for files without a real time stamp.
    top.emplace_back("FileId");
    top.back().Raw(FixedFileId());
    top.emplace_back("CreationTime");
    top.back().String(kFixedCreationTime);
    top.emplace_back("Creator");
    top.back().String("Tessora");
    top.push_back(GlobalSettings());
    CRecord objects("Objects");
    CRecord connections("Connections");
    // The nodes are walked first because Documents takes the next free id and Definitions needs
    // the final counts. Only the root's children become models; they are attached to id 0, the
    // same id that Documents names as the root node.
    for (const auto& child : m_scene.Root->Children) AddNode(*child, 0, objects, connections);
    top.push_back(Documents());
    top.push_back(CRecord("References"));
    top.push_back(Definitions());
    // Moved rather than copied, as these two hold the whole geometry; they must not be used after
    // this.
    top.push_back(std::move(objects));
    top.push_back(std::move(connections));
    top.emplace_back("Takes");
    top.back().Add("Current").String("");
    // No top-level record is passed as the last, not even the real last one, so an empty one such
    // as "References" still gets its own null record. The one written after the loop closes the
    // top level.
    for (std::size_t i = 0; i < top.size(); ++i) top[i].Write(out, wide, false);
    CRecord::WriteNullRecord(out, wide);
    AppendFooter(out, FixedFooterId(), m_version);
    return out;
  }

 private:
  CRecord HeaderExtension() const {
    CRecord header("FBXHeaderExtension");
    header.Add("FBXHeaderVersion").Int(1003);
    header.Add("FBXVersion").Int(m_version);
    header.Add("EncryptionType").Int(0);
    header.Add("Creator").String("Tessora");
    CRecord& info = header.Add("SceneInfo");
    info.String(ObjectName("GlobalInfo", "SceneInfo")).String("UserData");
    info.Add("Type").String("UserData");
    info.Add("Version").Int(100);
    CRecord& meta = info.Add("MetaData");
    meta.Add("Version").Int(100);
    for (const char* key : {"Title", "Subject", "Author", "Keywords", "Revision"}) {
      meta.Add(key).String("");
    }
    meta.Add("Comment").String(m_scene.Comment);
    return header;
  }

  CRecord GlobalSettings() const {
    CRecord settings("GlobalSettings");
    settings.Add("Version").Int(1000);
    CRecord& properties = settings.Add("Properties70");
    auto integer = [&](const char* name, int value) {
      properties.Add("P").String(name).String("int").String("Integer").String("").Int(value);
    };
    // The axis settings are fixed and the coordinates are written as they stand, so a scene must
    // already follow these axes when it arrives here.
    integer("UpAxis", 1);
    integer("UpAxisSign", 1);
    integer("FrontAxis", 2);
    integer("FrontAxisSign", 1);
    integer("CoordAxis", 0);
    integer("CoordAxisSign", 1);
    // A scene of our own holds the record's coordinates, which come from OBJ
    // files or arrays: one unit is a metre, as common OBJ readers take it.
    // The file's unit is the centimetre, so 100 of them make one unit and
    // the objects come out at the size the OBJ file gives them.
    for (const char* name : {"UnitScaleFactor", "OriginalUnitScaleFactor"}) {
      properties.Add("P").String(name).String("double").String("Number").String("").Double(100.0);
    }
    return settings;
  }

  CRecord Documents() {
    CRecord documents("Documents");
    documents.Add("Count").Int(1);
    CRecord& document = documents.Add("Document");
    document.Long(NextId()).String("Scene").String("Scene");
    CRecord& properties = document.Add("Properties70");
    properties.Add("P").String("SourceObject").String("object").String("").String("");
    document.Add("RootNode").Long(0);
    return documents;
  }

  CRecord Definitions() const {
    CRecord definitions("Definitions");
    definitions.Add("Version").Int(100);
    // The total must agree with the entries below; the 1 is for the global settings. A scene of
    // one mesh node with one material gives 1 + 1 + 1 + 1 = 4. Types with a count of zero are left
    // out and add nothing to the total.
    definitions.Add("Count").Int(1 + m_models + m_geometries + m_materials);
    auto type = [&](const char* name, int count) {
      if (count == 0) return;
      CRecord& entry = definitions.Add("ObjectType");
      entry.String(name);
      entry.Add("Count").Int(count);
    };
    type("GlobalSettings", 1);
    type("Model", m_models);
    type("Geometry", m_geometries);
    type("Material", m_materials);
    return definitions;
  }

  // Models, geometries, materials and the document share this one sequence, so an id is unique
  // across all kinds. One mesh node with one new material takes 1000000 for the model, 1000001 for
  // the geometry and 1000002 for the material, and the document then gets 1000003.
  std::int64_t NextId() { return m_nextId++; }

  // Writes a node's model, then its geometry and materials, then its children by recursion with
  // this model's id as their parent. The objects all lie flat in one list; the hierarchy exists
  // only in the connections.
  void AddNode(const CSceneFile::CNode& node, std::int64_t parentId, CRecord& objects,
               CRecord& connections) {
    const std::int64_t modelId = NextId();
    ++m_models;
    // This reference goes stale as soon as another object is added to objects, so the model has to
    // be complete before the geometry below is added.
    CRecord& model = objects.Add("Model");
    model.Long(modelId).String(ObjectName(node.Name, "Model")).String(node.Mesh ? "Mesh" : "Null");
    model.Add("Version").Int(232);
    CRecord& properties = model.Add("Properties70");
    CVector3 translation, rotation, scaling;
    Decompose(node.LocalTransform, translation, rotation, scaling);
    AddVectorProperty(properties, "Lcl Translation", "Lcl Translation", translation);
    AddVectorProperty(properties, "Lcl Rotation", "Lcl Rotation", rotation);
    AddVectorProperty(properties, "Lcl Scaling", "Lcl Scaling", scaling);
    model.Add("Shading").Bool(true);
    model.Add("Culling").String("CullingOff");
    Connect(connections, modelId, parentId);

    if (node.Mesh) {
      const std::int64_t geometryId = NextId();
      ++m_geometries;
      AddGeometry(objects.Add("Geometry"), geometryId, *node.Mesh);
      Connect(connections, geometryId, modelId);
    }
    // The geometry's material numbers count the materials connected to the model, so the
    // connections must be made in the order of node.Materials, for shared materials as well as new
    // ones.
    for (const CSceneFile::CMaterial& material : node.Materials) {
      // A material that several nodes use is one object, connected to each.
      const auto key = std::make_tuple(material.Name, material.Emissive.x, material.Emissive.y,
                                       material.Emissive.z, material.Ambient.x, material.Ambient.y,
                                       material.Ambient.z, material.Diffuse.x, material.Diffuse.y,
                                       material.Diffuse.z);
      const auto known = m_materialIds.find(key);
      if (known != m_materialIds.end()) {
        Connect(connections, known->second, modelId);
        continue;
      }
      const std::int64_t materialId = NextId();
      m_materialIds.emplace(key, materialId);
      ++m_materials;
      CRecord& record = objects.Add("Material");
      record.Long(materialId).String(ObjectName(material.Name, "Material")).String("");
      record.Add("Version").Int(102);
      record.Add("ShadingModel").String("phong");
      record.Add("MultiLayer").Int(0);
      CRecord& colours = record.Add("Properties70");
      AddVectorProperty(colours, "EmissiveColor", "Color", material.Emissive);
      AddVectorProperty(colours, "AmbientColor", "Color", material.Ambient);
      AddVectorProperty(colours, "DiffuseColor", "Color", material.Diffuse);
      Connect(connections, materialId, modelId);
    }
    for (const auto& child : node.Children) AddNode(*child, modelId, objects, connections);
  }

  static void Connect(CRecord& connections, std::int64_t child, std::int64_t parent) {
    // The child comes before the parent; swapping them would turn the hierarchy upside down. "OO"
    // says that both ends are objects.
    connections.Add("C").String("OO").Long(child).Long(parent);
  }

  // Takes the first components of each vector, so 2 drops z for UVs: two vectors give four
  // numbers, x and y of the first, then of the second.
  static std::vector<double> Flatten(const std::vector<CVector3>& values, int components) {
    std::vector<double> flat;
    flat.reserve(values.size() * components);
    for (const CVector3& value : values) {
      for (int c = 0; c < components; ++c) flat.push_back(value[c]);
    }
    return flat;
  }

  // The head every layer element shares: its index, version, name and how it
  // maps onto the mesh; the caller adds the reference type and the data.
  static CRecord& AddLayerElement(CRecord& geometry, const char* type, int index, int version,
                                  const std::string& name, CSceneFile::EMapping mapping) {
    CRecord& element = geometry.Add(type);
    element.Int(index);
    element.Add("Version").Int(version);
    element.Add("Name").String(name);
    element.Add("MappingInformationType").String(MappingText(mapping));
    return element;
  }

  // An integer layer's values, indexed ones looked up: the file form has no
  // index array. An index out of range gives missing.
  static std::vector<std::int32_t> ResolvedValues(const CSceneFile::CIntegerLayer& layer,
                                                  std::int32_t missing) {
    // Direct values pass through unchanged. Otherwise, with Direct 5, 7, Index 1, 0, 9 and missing
    // -1, the result is 7, 5, -1: one value per index, so the positions still match the mapping.
    if (layer.Reference == CSceneFile::EReference::Direct) return layer.Direct;
    std::vector<std::int32_t> values;
    for (int index : layer.Index) {
      values.push_back(index >= 0 && index < static_cast<int>(layer.Direct.size())
                           ? layer.Direct[index]
                           : missing);
    }
    return values;
  }

  void AddGeometry(CRecord& geometry, std::int64_t id, const CSceneFile::CMesh& mesh) const {
    geometry.Long(id).String(ObjectName(mesh.Name, "Geometry")).String("Mesh");
    geometry.Add("GeometryVersion").Int(124);
    geometry.Add("Vertices").Doubles(Flatten(mesh.ControlPoints, 3));
    std::vector<std::int32_t> corners;
    corners.reserve(mesh.PolygonVertices.size());
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      const int start = mesh.PolygonStarts[p], size = mesh.GetPolygonSize(p);
      for (int k = 0; k < size; ++k) {
        const int vertex = mesh.PolygonVertices[start + k];
        // There is no separate list of polygon sizes: a negative number marks a polygon's last
        // corner. The 1 is added so that vertex 0 can be marked too. A triangle 0, 1, 2 becomes 0,
        // 1, -3, and a reader gets the vertex back as -(-3) - 1 = 2.
        corners.push_back(k + 1 == size ? -(vertex + 1) : vertex);
      }
    }
    geometry.Add("PolygonVertexIndex").Ints(corners);

    // Layer index -> (element type, typed index) entries.
    std::map<int, std::vector<std::pair<std::string, int>>> layers;
    for (std::size_t i = 0; i < mesh.Normals.size(); ++i) {
      const CSceneFile::CVectorLayer& normals = mesh.Normals[i];
      CRecord& element = AddLayerElement(geometry, "LayerElementNormal", static_cast<int>(i), 102,
                                         normals.Name, normals.Mapping);
      element.Add("ReferenceInformationType").String(ReferenceText(normals.Reference));
      element.Add("Normals").Doubles(Flatten(normals.Direct, 3));
      // The index array goes with the reference type written above: "Direct" means one normal per
      // mapped item and has no array, while the other types look their normals up through it.
      if (normals.Reference != CSceneFile::EReference::Direct) {
        element.Add("NormalsIndex").Ints(normals.Index);
      }
      layers[static_cast<int>(i)].emplace_back("LayerElementNormal", static_cast<int>(i));
    }
    for (std::size_t i = 0; i < mesh.Smoothing.size(); ++i) {
      const CSceneFile::CIntegerLayer& smoothing = mesh.Smoothing[i];
      CRecord& element = AddLayerElement(geometry, "LayerElementSmoothing", static_cast<int>(i),
                                         102, "", smoothing.Mapping);
      // "Direct" is right for both kinds of source layer, because ResolvedValues has already
      // looked up the indexed ones; a value that cannot be looked up becomes group 0.
      element.Add("ReferenceInformationType").String("Direct");
      element.Add("Smoothing").Ints(ResolvedValues(smoothing, 0));
      layers[static_cast<int>(i)].emplace_back("LayerElementSmoothing", static_cast<int>(i));
    }
    for (std::size_t i = 0; i < mesh.UVSets.size(); ++i) {
      const CSceneFile::CVectorLayer& uvs = mesh.UVSets[i];
      CRecord& element = AddLayerElement(geometry, "LayerElementUV", static_cast<int>(i), 101,
                                         uvs.Name, uvs.Mapping);
      element.Add("ReferenceInformationType").String(ReferenceText(uvs.Reference));
      element.Add("UV").Doubles(Flatten(uvs.Direct, 2));
      if (uvs.Reference != CSceneFile::EReference::Direct) element.Add("UVIndex").Ints(uvs.Index);
      layers[static_cast<int>(i)].emplace_back("LayerElementUV", static_cast<int>(i));
    }
    for (std::size_t i = 0; i < mesh.Materials.size(); ++i) {
      const CSceneFile::CIntegerLayer& materials = mesh.Materials[i];
      CRecord& element = AddLayerElement(geometry, "LayerElementMaterial", static_cast<int>(i), 101,
                                         "", materials.Mapping);
      // The values are numbers of materials connected to the node, not materials themselves, so
      // they are indices by nature whatever reference type the source layer had. One that cannot
      // be looked up becomes -1.
      element.Add("ReferenceInformationType").String("IndexToDirect");
      // The file's material indices point at the node's materials directly.
      element.Add("Materials").Ints(ResolvedValues(materials, -1));
      layers[static_cast<int>(i)].emplace_back("LayerElementMaterial", static_cast<int>(i));
    }
    // Element i of each kind belongs to layer i, and the map puts the layers in ascending order.
    // One normal set and two UV sets give layer 0 with the normals and the first UVs, and layer 1
    // with the second UVs alone.
    for (const auto& [index, entries] : layers) {
      CRecord& layer = geometry.Add("Layer");
      layer.Int(index);
      layer.Add("Version").Int(100);
      for (const auto& [type, typedIndex] : entries) {
        CRecord& entry = layer.Add("LayerElement");
        entry.Add("Type").String(type);
        entry.Add("TypedIndex").Int(typedIndex);
      }
    }
  }

  const CSceneFile& m_scene;
  const int m_version;
  // Must start above 0, since 0 is the root node's id in the connections.
  std::int64_t m_nextId = 1000000;
  int m_models = 0;
  int m_geometries = 0;
  int m_materials = 0;
  // Covers the whole scene, not one node: name and the nine colour components, mapped to the id of
  // the material object already written.
  std::map<std::tuple<std::string, double, double, double, double, double, double, double, double,
                      double>,
           std::int64_t>
      m_materialIds;
};

}  // namespace

// Gives 0 for a name that is not in the table, which EncodeFbxBinary turns into an error. The
// result also decides the layout: "FBX201600" and later entries reach 7500 and get 64-bit offsets.
// Several names may share a number.
int GetFbxBinaryVersion(const std::string& fileVersion) {
  static const std::map<std::string, int> kVersions = {
      {"", 7400},          {"FBX201100", 7100}, {"FBX201200", 7200},
      {"FBX201300", 7300}, {"FBX201400", 7400}, {"FBX201600", 7500},
      {"FBX201800", 7500}, {"FBX201900", 7700}, {"FBX202000", 7700}};
  const auto found = kVersions.find(fileVersion);
  return found == kVersions.end() ? 0 : found->second;
}

int EncodeFbxBinary(const CSceneFile& scene, const std::string& fileVersion, std::string& bytes,
                    std::string& message) {
  const int version = GetFbxBinaryVersion(fileVersion);
  if (version == 0) {
    message = "Unknown FBX file version: '" + fileVersion + "'";
    return CSceneFile::kWriteInvalidFileVersion;
  }
  // On an unknown version the function has returned above with message set and bytes as the caller
  // passed it; on success message is left alone.
  bytes = CSceneEncoder(scene, version).Encode();
  return CSceneFile::kWriteSuccess;
}

int WriteFbxBinary(const CSceneFile& scene, const std::string& path, const std::string& fileVersion,
                   std::string& message) {
  std::string bytes;
  // Encoding comes before opening, so an unknown version is reported without touching a file that
  // exists at path. Opening empties that file, so a caller that must keep it until the new one is
  // complete has to pass another path.
  const int status = EncodeFbxBinary(scene, fileVersion, bytes, message);
  if (status != CSceneFile::kWriteSuccess) return status;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    message = "Cannot open the file for writing: " + path;
    return CSceneFile::kWriteFailure;
  }
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream's buffer, and an error such as a full disk may show only then. The
  // state is therefore tested after the close, not after the write.
  file.close();
  if (!file) {
    message = "Cannot write the file: " + path;
    return CSceneFile::kWriteFailure;
  }
  return CSceneFile::kWriteSuccess;
}

namespace {

std::size_t TreeBytes(const SFbxRecord& record) {
  // Counts the larger, 64-bit layout: 24 bytes of offsets and one for the name's length, plus 25
  // for a null record that may follow. The sum only sizes a reservation, so too high a value costs
  // memory and not correctness.
  std::size_t bytes = 25 + 25 + record.Name.size();
  for (const std::string& property : record.Properties) bytes += property.size();
  for (const SFbxRecord& child : record.Children) bytes += TreeBytes(child);
  return bytes;
}

}  // namespace

std::string EncodeFbxTree(const SFbxTree& tree, int version) {
  const bool wide = version >= 7500;
  std::string out;
  // Room for what the records do not account for: header, fixed stamp, closing null record and
  // footer.
  std::size_t size = 512;
  for (const SFbxRecord& record : tree.Top) size += TreeBytes(record);
  out.reserve(size);
  AppendHeader(out, version);
  // A tree read from text has no footer id: it gets the fixed file id and
  // time that go with the fixed one, after the header as other writers place
  // them (a reader may want a scope, not a bare value, at the file's end).
  const bool ownFooter = tree.FooterId.size() == 16;
  auto writeFixedStamp = [&] {
    SFbxRecord fileId;
    fileId.Name = "FileId";
    fileId.Properties = {"R" + std::string("\x10\0\0\0", 4) + FixedFileId()};
    WriteTreeRecord(fileId, out, wide, false);
    SFbxRecord creationTime;
    creationTime.Name = "CreationTime";
    creationTime.Properties = {MakeTextProperty(kFixedCreationTime)};
    WriteTreeRecord(creationTime, out, wide, false);
  };
  // The stamp is written at most once. It follows "FBXHeaderExtension" when that comes first,
  // precedes the first other record otherwise, and comes after the loop when nothing else was
  // written. A tree with its own footer id counts as stamped from the start and keeps its own
  // records.
  bool stamped = ownFooter;
  for (const SFbxRecord& record : tree.Top) {
    // The tree's own id and time go only with its own footer id. When the fixed footer is used
    // they are dropped, so that the fixed pair does not appear beside a second one.
    if (!ownFooter && (record.Name == "FileId" || record.Name == "CreationTime")) continue;
    if (record.Name == "FBXHeaderExtension") {
      // The header says which version the file is in.
      SFbxRecord header = record;
      for (SFbxRecord& child : header.Children) {
        if (child.Name == "FBXVersion") child.Properties = {MakeIntProperty(version)};
      }
      WriteTreeRecord(header, out, wide, false);
      if (!stamped) writeFixedStamp();
      stamped = true;
      continue;
    }
    if (!stamped) writeFixedStamp();
    stamped = true;
    WriteTreeRecord(record, out, wide, false);
  }
  if (!stamped) writeFixedStamp();
  out.append(wide ? 25 : 13, '\0');
  AppendFooter(out, ownFooter ? tree.FooterId : FixedFooterId(), version);
  return out;
}

}  // namespace NTZR
