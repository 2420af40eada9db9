#include "feature/CFeatureMeshVisualizer.h"

#include <cstdint>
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
const std::vector<int>* FindColours(const CMeshUV& mesh, const char* key, std::size_t needed) {
  const CVal* entry = FindArray(mesh, key, CVal::TYPE_INTS);
  if (entry == nullptr || entry->GetInts().size() < needed) return nullptr;
  return &entry->GetInts();
}

const std::vector<std::string>* FindLabels(const CMeshUV& mesh, const char* key,
                                           std::size_t needed) {
  const CVal* entry = FindArray(mesh, key, CVal::TYPE_STRINGS);
  if (entry == nullptr || entry->GetStrings().size() < needed) return nullptr;
  return &entry->GetStrings();
}

// What the mesh asks to draw, every entry read and checked before the
// drawing changes.
struct SDrawing {
  explicit SDrawing(const CMeshUV& mesh)
      : mode(mesh.Exists("DrawMode") ? mesh.GetIntByPath("DrawMode") : kDrawEverything),
        vertexColours(FindColours(mesh, "VertColors", mesh.GetVertsNB())),
        edgeColours(FindColours(mesh, "EdgeColors", mesh.GetEdgesNB())),
        triangleColours(FindColours(mesh, "TriColors", mesh.GetTrisNB())),
        vertexLabels(FindLabels(mesh, "VertStrings", mesh.GetVertsNB())),
        edgeLabels(FindLabels(mesh, "EdgeStrings", mesh.GetEdgesNB())),
        triangleLabels(FindLabels(mesh, "TriStrings", mesh.GetTrisNB())) {}

  int CountDrawables() const {
    return ((mode & kDrawVertices) != 0) + ((mode & kDrawEdges) != 0) +
           ((mode & kDrawTriangles) != 0);
  }

  int mode;
  const std::vector<int>* vertexColours;
  const std::vector<int>* edgeColours;
  const std::vector<int>* triangleColours;
  const std::vector<std::string>* vertexLabels;
  const std::vector<std::string>* edgeLabels;
  const std::vector<std::string>* triangleLabels;
};

template <class RECORD>
bool IsLive(const RECORD& record) {
  return record.GetID() != NTZR::kNoID;
}

// Writes the point's coordinates at out as floats; returns past them.
float* PutPoint(float* out, const NTZR::CVector3& point) {
  out[0] = static_cast<float>(point.x);
  out[1] = static_cast<float>(point.y);
  out[2] = static_cast<float>(point.z);
  return out + 3;
}

// Refills one drawable's set in place: its arrays sized for every element
// (they keep their room from the last mesh, so a mesh of the same size
// allocates nothing), filled, then cut to the live elements.
class CFill {
 public:
  CFill(CDispPrimSet& set, std::uint32_t elements, std::uint32_t valence, bool coloured,
        bool labelled)
      : m_set(set), m_valence(valence) {
    const std::uint32_t vertices = elements * valence;
    set.GetPositions3D().Resize(3 * vertices);
    set.GetPositionsUV().Resize(3 * vertices);
    m_xyz = set.GetPositions3D().Data();
    m_uvw = set.GetPositionsUV().Data();
    std::vector<CVBO<unsigned>>& colourRows = set.GetColourRows();
    colourRows.resize(coloured ? 1 : 0);
    if (coloured) {
      colourRows[0].Resize(vertices);
      m_colour = colourRows[0].Data();
    }
    std::vector<std::vector<std::string>>& labelRows = set.GetLabelRows();
    labelRows.resize(labelled ? 1 : 0);
    if (labelled) {
      m_labels = &labelRows[0];
      m_labels->clear();
      m_labels->reserve(elements);
    }
  }

  void AddVertex(const NTZR::CVertexUV& vertex) {
    m_xyz = PutPoint(m_xyz, vertex.GetXYZ());
    m_uvw = PutPoint(m_uvw, vertex.GetUVW());
  }
  void AddColour(int colour) { *m_colour++ = static_cast<unsigned>(colour); }
  void AddLabel(const std::string& label) { m_labels->push_back(label); }
  void EndElement() { ++m_count; }

  // Cuts the arrays to the elements added and sets the primitives.
  void Finish(int kind) {
    const std::uint32_t vertices = m_count * m_valence;
    m_set.GetPositions3D().Resize(3 * vertices);
    m_set.GetPositionsUV().Resize(3 * vertices);
    if (m_colour != nullptr) m_set.GetColourRows()[0].Resize(vertices);
    m_set.SetPrimitives(kind, 0, static_cast<int>(m_count));
  }

 private:
  CDispPrimSet& m_set;
  std::uint32_t m_valence;
  std::uint32_t m_count = 0;
  float* m_xyz = nullptr;
  float* m_uvw = nullptr;
  unsigned* m_colour = nullptr;
  std::vector<std::string>* m_labels = nullptr;
};

void FillPoints(CDispPrimSet& set, const CMeshUV& mesh, const SDrawing& drawing) {
  const std::vector<int>* colours = drawing.vertexColours;
  const std::vector<std::string>* labels = drawing.vertexLabels;
  CFill fill(set, mesh.GetVertsNB(), 1, colours != nullptr, labels != nullptr);
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const NTZR::CVertexUV& vertex = mesh.GetVert(i);
    if (!IsLive(vertex)) continue;
    fill.AddVertex(vertex);
    if (colours) fill.AddColour((*colours)[i]);
    if (labels) fill.AddLabel((*labels)[i]);
    fill.EndElement();
  }
  fill.Finish(kPoints);
}

void FillLines(CDispPrimSet& set, const CMeshUV& mesh, const SDrawing& drawing) {
  const std::uint32_t edges = mesh.GetEdgesNB();
  const std::vector<int>* colours = drawing.edgeColours;
  // One colour per end only when there are exactly two per edge.
  const bool perEnd = colours != nullptr && colours->size() == 2 * std::size_t{edges};
  const std::vector<std::string>* labels = drawing.edgeLabels;
  CFill fill(set, edges, 2, colours != nullptr, labels != nullptr);
  for (std::uint32_t i = 0; i < edges; ++i) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(i);
    if (!IsLive(edge)) continue;
    fill.AddVertex(mesh.GetVert(edge.GetVertID(0)));
    fill.AddVertex(mesh.GetVert(edge.GetVertID(1)));
    if (colours) {
      fill.AddColour((*colours)[perEnd ? 2 * i : i]);
      fill.AddColour((*colours)[perEnd ? 2 * i + 1 : i]);
    }
    if (labels) fill.AddLabel((*labels)[i]);
    fill.EndElement();
  }
  fill.Finish(kLines);
}

void FillTriangles(CDispPrimSet& set, const CMeshUV& mesh, const SDrawing& drawing) {
  const std::uint32_t triangles = mesh.GetTrisNB();
  const std::vector<int>* colours = drawing.triangleColours;
  const std::vector<std::string>* labels = drawing.triangleLabels;
  CFill fill(set, triangles, 3, colours != nullptr, labels != nullptr);
  for (std::uint32_t i = 0; i < triangles; ++i) {
    const NTZR::CTriUV& triangle = mesh.GetTri(i);
    if (!IsLive(triangle)) continue;
    for (std::uint32_t corner = 0; corner < 3; ++corner) {
      fill.AddVertex(mesh.GetVert(triangle.GetVertID(corner)));
      // A flat colour per triangle.
      if (colours) fill.AddColour((*colours)[i]);
    }
    if (labels) fill.AddLabel((*labels)[i]);
    fill.EndElement();
  }
  fill.Finish(kTriangles);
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
  const SDrawing drawing(mesh);
  // The drawing's widget lives from one mesh to the next: refilled in place,
  // its arrays are sized once for meshes that keep their size.
  if (m_glWidgets.empty()) m_glWidgets.emplace_back(new CTZRGLWidget(kPass));
  auto& widget = static_cast<CTZRGLWidget&>(*m_glWidgets.front());
  widget.ResizeDrawables(static_cast<std::size_t>(drawing.CountDrawables()));
  std::size_t next = 0;
  if (drawing.mode & kDrawVertices) FillPoints(widget.GetDrawable(next++).m_primSet, mesh, drawing);
  if (drawing.mode & kDrawEdges) FillLines(widget.GetDrawable(next++).m_primSet, mesh, drawing);
  if (drawing.mode & kDrawTriangles) {
    FillTriangles(widget.GetDrawable(next++).m_primSet, mesh, drawing);
  }
}
