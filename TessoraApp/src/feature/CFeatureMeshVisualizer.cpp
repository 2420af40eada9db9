#include "feature/CFeatureMeshVisualizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feature/CTZRGLWidget.h"
#include "mesh/cmeshuv.h"
#include "mesh/elementid.h"

namespace {

using NTZR::CMeshUV;
using NTZR::CVal;

constexpr int kTriangles = 1;
constexpr int kLines = 2;
constexpr int kPoints = 3;
constexpr int kDrawVertices = 1;
constexpr int kDrawEdges = 2;
constexpr int kDrawTriangles = 4;
constexpr int kDrawEverything = kDrawVertices | kDrawEdges | kDrawTriangles;

// The optional array entry of the mesh, null when absent; another type than
// the one wanted throws the value tree's type error named after the entry.
const CVal* FindArray(const CMeshUV& mesh, const char* key, CVal::TYPES type) {
  if (!mesh.Exists(key)) return nullptr;
  const CVal& entry = *mesh.GetNode(key);
  if (entry.GetType() != type) throw CVal::CExBadType(key, type, entry.GetType());
  return &entry;
}

// The colours of an entry that holds at least `needed` of them; null for an
// absent entry or a shorter one, which would be read past its end.
const std::vector<int>* FindColours(const CMeshUV& mesh, const char* key, std::uint32_t needed) {
  const CVal* entry = FindArray(mesh, key, CVal::TYPE_INTS);
  if (entry == nullptr || entry->GetInts().size() < needed) return nullptr;
  return &entry->GetInts();
}

const std::vector<std::string>* FindLabels(const CMeshUV& mesh, const char* key,
                                           std::uint32_t needed) {
  const CVal* entry = FindArray(mesh, key, CVal::TYPE_STRINGS);
  if (entry == nullptr || entry->GetStrings().size() < needed) return nullptr;
  return &entry->GetStrings();
}

template <class RECORD>
bool IsLive(const RECORD& record) {
  return record.GetID() != NTZR::kNoID;
}

// The live records among the n that get(i) gives.
template <class GET>
std::uint32_t CountLive(std::uint32_t n, GET get) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) count += IsLive(get(i)) ? 1 : 0;
  return count;
}

// Writes the point's coordinates at out as floats; returns past them.
float* PutPoint(float* out, const NTZR::CVector3& point) {
  out[0] = static_cast<float>(point.x);
  out[1] = static_cast<float>(point.y);
  out[2] = static_cast<float>(point.z);
  return out + 3;
}

// What one drawable is filled through: its position arrays sized once for
// the vertices, and its colour row when the caller has colours.
struct SFill {
  SFill(CDispPrimSet& set, std::uint32_t vertices, bool coloured) {
    set.GetPositions3D().Resize(3 * vertices);
    set.GetPositionsUV().Resize(3 * vertices);
    xyz = set.GetPositions3D().Data();
    uvw = set.GetPositionsUV().Data();
    if (coloured) {
      set.GetColourRows().emplace_back().Resize(vertices);
      colour = set.GetColourRows().back().Data();
    }
  }
  void AddVertex(const NTZR::CVertexUV& vertex) {
    xyz = PutPoint(xyz, vertex.GetXYZ());
    uvw = PutPoint(uvw, vertex.GetUVW());
  }
  void AddColour(int colour) { *(this->colour++) = static_cast<unsigned>(colour); }

  float* xyz = nullptr;
  float* uvw = nullptr;
  unsigned* colour = nullptr;
};

// The drawables are built into a widget of their own, so that an entry of
// the wrong type leaves the current drawing in place.
void AddPoints(CTZRGLWidget& widget, const CMeshUV& mesh) {
  const std::uint32_t count = CountLive(
      mesh.GetVertsNB(), [&](std::uint32_t i) -> const auto& { return mesh.GetVert(i); });
  const std::vector<int>* colours = FindColours(mesh, "VertColors", mesh.GetVertsNB());
  const std::vector<std::string>* labels = FindLabels(mesh, "VertStrings", mesh.GetVertsNB());
  CDispPrimSet& set = widget.AddDrawable().m_primSet;
  SFill fill(set, count, colours != nullptr);
  std::vector<std::string>* labelRow = labels ? &set.GetLabelRows().emplace_back() : nullptr;
  if (labelRow) labelRow->reserve(count);
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const NTZR::CVertexUV& vertex = mesh.GetVert(i);
    if (!IsLive(vertex)) continue;
    fill.AddVertex(vertex);
    if (colours) fill.AddColour((*colours)[i]);
    if (labelRow) labelRow->push_back((*labels)[i]);
  }
  set.SetPrimitives(kPoints, 0, static_cast<int>(count));
}

void AddLines(CTZRGLWidget& widget, const CMeshUV& mesh) {
  const std::uint32_t edges = mesh.GetEdgesNB();
  const std::uint32_t count = CountLive(
      edges, [&](std::uint32_t i) -> const auto& { return mesh.GetEdge(i); });
  const std::vector<int>* colours = FindColours(mesh, "EdgeColors", edges);
  // One colour per end only when there are exactly two per edge.
  const bool perEnd = colours != nullptr && colours->size() == 2 * std::size_t{edges};
  const std::vector<std::string>* labels = FindLabels(mesh, "EdgeStrings", edges);
  CDispPrimSet& set = widget.AddDrawable().m_primSet;
  SFill fill(set, 2 * count, colours != nullptr);
  std::vector<std::string>* labelRow = labels ? &set.GetLabelRows().emplace_back() : nullptr;
  if (labelRow) labelRow->reserve(count);
  for (std::uint32_t i = 0; i < edges; ++i) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(i);
    if (!IsLive(edge)) continue;
    fill.AddVertex(mesh.GetVert(edge.GetVertID(0)));
    fill.AddVertex(mesh.GetVert(edge.GetVertID(1)));
    if (colours) {
      fill.AddColour((*colours)[perEnd ? 2 * i : i]);
      fill.AddColour((*colours)[perEnd ? 2 * i + 1 : i]);
    }
    if (labelRow) labelRow->push_back((*labels)[i]);
  }
  set.SetPrimitives(kLines, 0, static_cast<int>(count));
}

void AddTriangles(CTZRGLWidget& widget, const CMeshUV& mesh) {
  const std::uint32_t triangles = mesh.GetTrisNB();
  const std::uint32_t count = CountLive(
      triangles, [&](std::uint32_t i) -> const auto& { return mesh.GetTri(i); });
  const std::vector<int>* colours = FindColours(mesh, "TriColors", triangles);
  const std::vector<std::string>* labels = FindLabels(mesh, "TriStrings", triangles);
  CDispPrimSet& set = widget.AddDrawable().m_primSet;
  SFill fill(set, 3 * count, colours != nullptr);
  std::vector<std::string>* labelRow = labels ? &set.GetLabelRows().emplace_back() : nullptr;
  if (labelRow) labelRow->reserve(count);
  for (std::uint32_t i = 0; i < triangles; ++i) {
    const NTZR::CTriUV& triangle = mesh.GetTri(i);
    if (!IsLive(triangle)) continue;
    for (std::uint32_t corner = 0; corner < 3; ++corner) {
      fill.AddVertex(mesh.GetVert(triangle.GetVertID(corner)));
      // A flat colour per triangle.
      if (colours) fill.AddColour((*colours)[i]);
    }
    if (labelRow) labelRow->push_back((*labels)[i]);
  }
  set.SetPrimitives(kTriangles, 0, static_cast<int>(count));
}

}  // namespace

CFeatureMeshVisualizer::CFeatureMeshVisualizer(std::string name) : m_name(std::move(name)) {
  m_longName = wxString::FromUTF8("Mesh Visualizer: " + m_name);
}

CFeatureMeshVisualizer::~CFeatureMeshVisualizer() = default;

void CFeatureMeshVisualizer::OnDataChanged(NTZR::CRef changes) {
  if (!changes || !changes->IsTable() || !changes->Exists("LibOutputName")) return;
  if (changes->GetStringByPath("LibOutputName") != m_name || !changes->Exists("LibOutput")) return;
  const NTZR::CRef output = changes->Get("LibOutput");
  if (auto* mesh = dynamic_cast<CMeshUV*>(output.Get())) {
    mesh->Refresh();
    RebuildFrom(*mesh);
  } else if (output->GetType() == CVal::TYPE_STRING && output->GetString() == "Delete") {
    DeleteGLWidgets();
  }
}

void CFeatureMeshVisualizer::RebuildFrom(const NTZR::CMeshUV& mesh) {
  const int mode = mesh.Exists("DrawMode") ? mesh.GetIntByPath("DrawMode") : kDrawEverything;
  CTZRGLWidgetPtr holder(new CTZRGLWidget(kPass));
  auto& widget = static_cast<CTZRGLWidget&>(*holder);
  if (mode & kDrawVertices) AddPoints(widget, mesh);
  if (mode & kDrawEdges) AddLines(widget, mesh);
  if (mode & kDrawTriangles) AddTriangles(widget, mesh);
  DeleteGLWidgets();
  m_glWidgets.push_back(std::move(holder));
}
