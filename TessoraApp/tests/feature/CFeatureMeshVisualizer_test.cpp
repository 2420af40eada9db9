/*
 * Hands meshes to a visualizer through its data-changed entry, as a worker result would arrive,
 * and inspects the primitive sets in the GL widget it creates. No worker, window or actual drawing
 * is involved. The grid carries its options as entries such as draw mode, colours and labels, and
 * the tests follow these into the positions, colour rows and label rows of each set. Arrays that
 * are too short are ignored, while entries of the wrong type throw and leave the previous drawing
 * in place.
 */
#include "feature/CFeatureMeshVisualizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "feature/CTZRGLWidget.h"
#include "mesh/cedgeuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/cmeshuvtestmesh.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRTest::CMeshUVTestMesh;

// Values compared with GetKind(). They are neither the order of the drawables, which is points,
// lines, triangles, nor the bits of DrawMode.
constexpr int kTriangles = 1;
constexpr int kLines = 2;
constexpr int kPoints = 3;

// The live output the worker hands every feature: a name and a value.
CRef LiveOutput(const std::string& name, const CRef& value) {
  CRef changes = NTZR::NewValOfType(CVal::TYPE_TABLE);
  changes->Add("LibOutputName", NewVal(name));
  changes->Add("LibOutput", value);
  return changes;
}

// Colours whose bytes tell the element and the end they were given for.
std::vector<int> NumberedColours(std::size_t count) {
  // Element 5 gets 0x01000005, so a colour that lands on the wrong element shows up by its number.
  std::vector<int> colours;
  for (std::size_t i = 0; i < count; ++i) colours.push_back(static_cast<int>(0x01000000 + i));
  return colours;
}

std::vector<std::string> NumberedLabels(std::size_t count) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < count; ++i) labels.push_back("e" + std::to_string(i));
  return labels;
}

// No colour row gives an empty vector, so a caller checks the size before indexing. Just the first
// row is read.
std::vector<unsigned> ColourRow(const CDispPrimSet& set) {
  if (set.GetColourRows().empty()) return {};
  const CVBO<unsigned>& row = set.GetColourRows().front();
  return std::vector<unsigned>(row.begin(), row.end());
}

class CFeatureMeshVisualizerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mesh owns the grid and grid is the same object under its own type, so entries added through
    // grid are what Publish(mesh) sends.
    mesh = CRef(grid = new CMeshUVTestMesh());
    // 2 x 1 quads: 6 vertices, 9 edges (the diagonals too), 4 triangles.
    NTZRTest::BuildMeshGrid(*grid, 2, 1);
  }

  void Publish(const CRef& value, const std::string& name = "MeshDebug") {
    visualizer.OnDataChanged(LiveOutput(name, value));
  }
  // The static empty list allows a reference to be returned even when nothing is drawn. The result
  // refers to the current widget's own list, so it is fetched anew after each Publish instead of
  // being kept.
  const std::vector<CTZRGLWidget::CGLDrawable>& Drawables() {
    static const std::vector<CTZRGLWidget::CGLDrawable> none;
    if (visualizer.m_glWidgets.empty()) return none;
    return static_cast<CTZRGLWidget&>(*visualizer.m_glWidgets.back()).GetDrawables();
  }
  // at() throws for a missing set instead of reading past the list.
  const CDispPrimSet& Set(std::size_t i) { return Drawables().at(i).m_primSet; }

  CFeatureMeshVisualizer visualizer{"MeshDebug"};
  CMeshUVTestMesh* grid = nullptr;
  CRef mesh;
};

TEST_F(CFeatureMeshVisualizerTest, WithoutADrawModeVerticesEdgesAndTrianglesAreDrawnInBothSpaces) {
  // Gives one vertex a UV unlike its 3D position, so the two spaces can't be mixed up unnoticed.
  grid->GetVert(5).SetUVW(NTZR::CVector3(0.25, 0.5, 0.0));
  Publish(mesh);
  ASSERT_EQ(visualizer.m_glWidgets.size(), 1u);
  ASSERT_EQ(Drawables().size(), 3u);
  const struct {
    int kind;
    unsigned count;
  } expected[] = {{kPoints, 6}, {kLines, 9}, {kTriangles, 4}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Set(i).GetKind(), expected[i].kind);
    EXPECT_EQ(Set(i).GetCount(), expected[i].count);
    // Three coordinates for each corner: the 9 edges with 2 ends each give 54 numbers.
    EXPECT_EQ(Set(i).GetPositions3D().GetSize(), 3 * expected[i].count * Set(i).Valence());
    EXPECT_EQ(Set(i).GetPositionsUV().GetSize(), Set(i).GetPositions3D().GetSize());
    EXPECT_TRUE(Set(i).GetColourRows().empty()) << "the default black";
    const auto& style = Drawables()[i].m_style;
    EXPECT_EQ(style.m_colour, (CTZRGLWidget::RGBA{0.0f, 0.0f, 0.0f, 1.0f}));
  }
  // Vertex 5 at 3D (2, 1, 0) and UV (0.25, 0.5, 0).
  const CDispPrimSet& points = Set(0);
  // Coordinates lie three to a vertex, so vertex 5 starts at index 3 * 5 = 15.
  EXPECT_EQ(points.GetPositions3D()[15], 2.0f);
  EXPECT_EQ(points.GetPositions3D()[16], 1.0f);
  EXPECT_EQ(points.GetPositionsUV()[15], 0.25f);
  EXPECT_EQ(points.GetPositionsUV()[16], 0.5f);
}

// The length of the array decides how edge colours are read. With 9 edges, 9 colours mean one per
// edge and 18 mean one per end; 17 is short of the second form and falls back to one per edge.
TEST_F(CFeatureMeshVisualizerTest, EdgeColoursArePerEdgeOrPerEndAndEveryTriangleIsFlat) {
  const std::uint32_t edges = grid->GetEdgesNB();
  struct SCase {
    std::size_t colours;
    bool perEnd;
  };
  for (const SCase c : {SCase{edges, false}, SCase{2 * std::size_t{edges}, true},
                        SCase{2 * std::size_t{edges} - 1, false}}) {
    SCOPED_TRACE(c.colours);
    // Edges and triangles are asked for without points, so the lines move up to index 0 and the
    // triangles to index 1.
    grid->Add("DrawMode", NewVal(2 | 4));
    grid->Add("EdgeColors", NewVal(NumberedColours(c.colours)));
    grid->Add("TriColors", NewVal(NumberedColours(grid->GetTrisNB())));
    Publish(mesh);
    ASSERT_EQ(Drawables().size(), 2u) << "no points";
    EXPECT_EQ(Set(0).GetKind(), kLines);
    const std::vector<unsigned> lines = ColourRow(Set(0));
    ASSERT_EQ(lines.size(), 2u * edges);
    for (unsigned e = 0; e < edges; ++e) {
      // For edge 4, colours per end give 8 and 9 at its two ends, while colours per edge give 4 at
      // both.
      EXPECT_EQ(lines[2 * e], 0x01000000u + (c.perEnd ? 2 * e : e));
      EXPECT_EQ(lines[2 * e + 1], 0x01000000u + (c.perEnd ? 2 * e + 1 : e));
    }
    const std::vector<unsigned> triangles = ColourRow(Set(1));
    ASSERT_EQ(triangles.size(), 3u * grid->GetTrisNB());
    for (unsigned t = 0; t < grid->GetTrisNB(); ++t) {
      // All three corners carry the colour of their triangle, so nothing is blended across it.
      for (unsigned corner = 0; corner < 3; ++corner)
        EXPECT_EQ(triangles[3 * t + corner], 0x01000000u + t);
    }
  }
}

TEST_F(CFeatureMeshVisualizerTest, DeletedElementsAreSkippedWithTheirColoursAndLabels) {
  grid->Add("VertColors", NewVal(NumberedColours(grid->GetVertsNB())));
  grid->Add("VertStrings", NewVal(NumberedLabels(grid->GetVertsNB())));
  grid->Add("TriStrings", NewVal(NumberedLabels(grid->GetTrisNB())));
  // The inner edge between the quads, vertex 4 merged into vertex 1.
  const std::uint32_t inner = grid->EdgeBetween(1, 4);
  // Collapsing marks elements as deleted but keeps their slots, so the counts still include them
  // and the loops below filter by kNoID.
  ASSERT_TRUE(grid->CollapseEdge(inner, 4));
  std::vector<unsigned> liveVertices, liveTriangles;
  for (std::uint32_t v = 0; v < grid->GetVertsNB(); ++v)
    if (grid->GetVert(v).GetID() != NTZR::kNoID) liveVertices.push_back(v);
  for (std::uint32_t t = 0; t < grid->GetTrisNB(); ++t)
    if (grid->GetTri(t).GetID() != NTZR::kNoID) liveTriangles.push_back(t);
  ASSERT_EQ(liveVertices.size(), 5u);
  ASSERT_LT(liveTriangles.size(), grid->GetTrisNB());

  Publish(mesh);
  ASSERT_EQ(Drawables().size(), 3u);
  EXPECT_EQ(Set(0).GetCount(), liveVertices.size());
  const std::vector<unsigned> colours = ColourRow(Set(0));
  ASSERT_EQ(colours.size(), liveVertices.size());
  ASSERT_EQ(Set(0).GetLabelRows().size(), 1u);
  for (std::size_t i = 0; i < liveVertices.size(); ++i) {
    // With vertex 4 gone the live ones are 0, 1, 2, 3 and 5, so the last point must carry colour
    // and label 5, not 4. Counting by output position would shift everything after the gap.
    EXPECT_EQ(colours[i], 0x01000000u + liveVertices[i]);
    EXPECT_EQ(Set(0).GetLabelRows()[0][i], "e" + std::to_string(liveVertices[i]));
  }
  EXPECT_EQ(Set(2).GetCount(), liveTriangles.size());
  ASSERT_EQ(Set(2).GetLabelRows().size(), 1u);
  EXPECT_EQ(Set(2).GetLabelRows()[0].size(), liveTriangles.size());
  EXPECT_EQ(Set(2).GetLabelRows()[0].front(), "e" + std::to_string(liveTriangles.front()));
}

// An array shorter than its elements is dropped as a whole: 5 colours for 6 vertices leave all the
// points black instead of colouring the first five.
TEST_F(CFeatureMeshVisualizerTest, ArraysShorterThanTheirElementsAreNotReadPastTheirEnd) {
  grid->Add("VertColors", NewVal(NumberedColours(grid->GetVertsNB() - 1)));
  grid->Add("VertStrings", NewVal(NumberedLabels(1)));
  grid->Add("EdgeColors", NewVal(NumberedColours(grid->GetEdgesNB() - 1)));
  grid->Add("EdgeStrings", NewVal(NumberedLabels(grid->GetEdgesNB() - 1)));
  grid->Add("TriColors", NewVal(std::vector<int>{}));
  grid->Add("TriStrings", NewVal(NumberedLabels(grid->GetTrisNB() - 1)));
  Publish(mesh);
  ASSERT_EQ(Drawables().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(Set(i).GetColourRows().empty()) << i << ": the default black";
    EXPECT_TRUE(Set(i).GetLabelRows().empty()) << i << ": no labels";
  }
}

TEST_F(CFeatureMeshVisualizerTest, OnlyItsOwnNameCountsAndDeleteRemovesTheDrawing) {
  Publish(mesh);
  ASSERT_EQ(visualizer.m_glWidgets.size(), 1u);
  // The right word under a foreign name, then under its own name a wrong word and a number, then
  // no data and an empty table: none of them may remove the drawing.
  Publish(NewVal(std::string("Delete")), "MeshSkeleton");
  Publish(NewVal(std::string("Remove")));
  Publish(NewVal(3));
  visualizer.OnDataChanged(CRef());
  visualizer.OnDataChanged(NTZR::NewValOfType(CVal::TYPE_TABLE));
  EXPECT_EQ(visualizer.m_glWidgets.size(), 1u) << "nothing else touches the drawing";
  Publish(NewVal(std::string("Delete")));
  EXPECT_TRUE(visualizer.m_glWidgets.empty());
}

TEST_F(CFeatureMeshVisualizerTest, AnEntryOfTheWrongTypeIsNamedAndTheOldDrawingStays) {
  Publish(mesh);
  // Kept for comparing addresses; an unchanged address shows that the widget was not replaced.
  const CTZRGLWidgetBase* before = visualizer.m_glWidgets.front().get();
  struct SCase {
    const char* key;
    CRef value;
  };
  // VertColors has one string for six vertices and must still be refused, so the type is judged
  // before the length; a short array of the right type would be ignored silently.
  const SCase cases[] = {{"DrawMode", NewVal(std::string("edges"))},
                         {"VertColors", NewVal(std::vector<std::string>{"red"})},
                         {"TriStrings", NewVal(std::vector<int>{1, 2, 3, 4})}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case spoils its own copy, so a bad entry doesn't carry over into the next one.
    CRef copy(grid->Clone());
    copy->Add(c.key, c.value);
    try {
      Publish(copy);
      ADD_FAILURE() << "no error";
    } catch (const CVal::CExBadType& error) {
      // The message has to contain the key, so that the user can tell which entry was wrong.
      EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
    }
    ASSERT_EQ(visualizer.m_glWidgets.size(), 1u);
    EXPECT_EQ(visualizer.m_glWidgets.front().get(), before);
    ASSERT_EQ(Drawables().size(), 3u);
    EXPECT_EQ(Set(2).GetCount(), 4u) << "the triangles drawn before";
    EXPECT_TRUE(Set(0).GetColourRows().empty());
  }
}

}  // namespace
