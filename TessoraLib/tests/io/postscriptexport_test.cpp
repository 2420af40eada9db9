/*
 * Checks the EPS text and the files that the PostScript export produces for small meshes whose UVs
 * equal their positions. A test fills a table with parameters, Complete lays it over the defaults,
 * and then either BuildText returns the text in memory or Export also writes the file. Lines and
 * Segments cut that text apart, so that the header, the path line at index 8 and the closing frame
 * can be compared separately. The last test takes the other route and runs the export as a task
 * through the library object.
 */
#include "io/postscriptexport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "io/postscriptexport.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/objtestreader.h"
#include "testsupport/tempfoldertest.h"
#include "value/cbox2d.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::NewVal;
namespace NPS = NTZR::NPostScriptExport;
namespace fs = std::filesystem;

using SSegment =
    std::pair<std::pair<std::string, std::string>, std::pair<std::string, std::string>>;

// getline drops the newline and adds no empty entry after a final one, so the line counts in the
// tests hold for text that ends with a newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The moveto/lineto pairs of the path line, as undirected segments, in order.
std::vector<SSegment> Segments(const std::string& pathLine) {
  std::istringstream in(pathLine);
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) tokens.push_back(token);
  std::vector<SSegment> segments;
  // A segment takes six tokens: x y moveto x y lineto. The bound i + 5 leaves out an incomplete
  // tail, so the closing stroke is skipped: eight segments give 49 tokens and the loop ends at i =
  // 48.
  for (std::size_t i = 0; i + 5 < tokens.size(); i += 6) {
    EXPECT_EQ(tokens[i + 2], "moveto");
    EXPECT_EQ(tokens[i + 5], "lineto");
    std::pair<std::string, std::string> a{tokens[i], tokens[i + 1]},
        b{tokens[i + 3], tokens[i + 4]};
    // The smaller end goes first, so an edge compares equal whichever end it was written from.
    // Coordinates are compared as text, which gives a fixed order but not a numeric one.
    segments.push_back(a < b ? SSegment{a, b} : SSegment{b, a});
  }
  return segments;
}

// What follows the path line: a black outline around the default 100 x 100 page. Entries are
// compared as whole lines, so the double spaces matter, and a page of another size changes the
// lineto entries.
const std::vector<std::string> kFrame = {
    "0 0 0 setrgbcolor", "0.5 setlinewidth", "[ ] 0 setdash",   "newpath",
    "0  0  moveto",      "100  0  lineto",   "100 100  lineto", "0 100 lineto",
    "closepath",         "stroke",           "showpage"};

class PostScriptExportTest : public NTZRTest::CTempFolderTest {
 protected:
  PostScriptExportTest() : m_mesh(nullptr) {}

  // The document: polygons over the given UV (= XYZ) positions.
  void Build(const std::vector<NTZR::CVector3>& positions,
             const std::vector<std::vector<std::uint32_t>>& polygons) {
    NTZR::CProgress progress;
    m_mesh.BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
  }
  void BuildUnitQuad() { Build({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

  // The complete parameters: given over the defaults.
  static NTZR::CTaskPSExport::CParams Complete(const CRef& given) {
    // The table is read at the time of the call, so a test that edits it has to call this again
    // before the next export.
    return NTZR::CTaskPSExport::CParams(*given);
  }
  CRef Given(const std::string& file) {
    CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    given->Add("FilePath", NewVal((m_folder / file).string()));
    return given;
  }
  std::string ReadFile(const std::string& file) {
    std::ifstream in(m_folder / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A result without an error need not be a table, so the type is checked before the key is looked
  // up.
  static bool HasError(const CRef& result) { return result->IsTable() && result->Exists("Error"); }

  NTZR::CMultiMeshUV m_mesh;
};

TEST_F(PostScriptExportTest, DefaultsOnAUnitSquareQuad) {
  BuildUnitQuad();
  const CRef given = Given("quad.eps");
  ASSERT_FALSE(HasError(NPS::Export(m_mesh, Complete(given))));
  const std::vector<std::string> lines = Lines(ReadFile("quad.eps"));
  const std::vector<std::string> head = {"%!PS-Adobe-3.0 EPSF-3.0",
                                         "%%BoundingBox: 0 0 100 100",
                                         "%%HiResBoundingBox: 0 0 100 100",
                                         "0 0 translate",
                                         "0.5 0.5 0.5  setrgbcolor",
                                         "1 setlinewidth",
                                         "[ ] 0 setdash",
                                         "newpath"};
  // 8 header lines, the path line and 11 frame lines make 20. The check has to be fatal, because
  // the iterators and lines[8] below rely on the count.
  ASSERT_EQ(lines.size(), head.size() + 1 + kFrame.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()), kFrame);

  // Four pairs for the quad's sides, then four for its border edges.
  const std::string& path = lines[8];
  // The ending has seven characters; on a shorter line size() - 7 would wrap around and substr
  // would throw.
  ASSERT_GE(path.size(), 7u);
  EXPECT_EQ(path.substr(path.size() - 7), " stroke");
  const std::vector<SSegment> segments = Segments(path);
  ASSERT_EQ(segments.size(), 8u);
  const std::set<SSegment> sides = {{{"0", "0"}, {"100", "0"}},
                                    {{"100", "0"}, {"100", "100"}},
                                    {{"0", "100"}, {"100", "100"}},
                                    {{"0", "0"}, {"0", "100"}}};
  // Sets ignore the order inside each group of four, yet a repeated side still fails, since it
  // leaves fewer than four entries.
  EXPECT_EQ(std::set<SSegment>(segments.begin(), segments.begin() + 4), sides);
  EXPECT_EQ(std::set<SSegment>(segments.begin() + 4, segments.end()), sides);
}

TEST_F(PostScriptExportTest, PageSizesAreSinglePrecisionAndTheBoundingBoxWhole) {
  Build({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, {{0, 1, 2}});
  CRef given = Given("a4.eps");
  // 595.3 is rounded to a float but prints as 595.3 again, while the whole-number box has to go up
  // to 596 to contain the page. SizeY keeps its default of 100.
  given->Add("SizeX", NewVal(595.3));
  given->Add("Flags", NewVal(2));
  std::string text;
  ASSERT_EQ(NPS::BuildText(m_mesh, Complete(given), text), NPS::EBuild::Text);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0 596 100");
  EXPECT_EQ(lines[2], "%%HiResBoundingBox: 0 0 595.3 100");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "595.3  0  lineto"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "595.3 100  lineto"), lines.end());
  // A triangle: exactly three pairs; u = 0.5 lands on 0.5 x 595.3f.
  const std::vector<SSegment> segments = Segments(lines[8]);
  // With Flags at 2 only one group of edges is written; sides and border edges together would give
  // six pairs here.
  EXPECT_EQ(segments.size(), 3u);
  EXPECT_NE(lines[8].find("297.65 100 "), std::string::npos) << lines[8];
}

TEST_F(PostScriptExportTest, NoFlagsWritesAnEmptyPathAndTheFrame) {
  BuildUnitQuad();
  CRef given = Given("empty.eps");
  given->Add("Flags", NewVal(0));
  std::string text;
  ASSERT_EQ(NPS::BuildText(m_mesh, Complete(given), text), NPS::EBuild::Text);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 9u + kFrame.size());
  EXPECT_EQ(lines[7], "newpath");
  // Without segments the line is the bare word, with no space in front of it as in the default
  // case.
  EXPECT_EQ(lines[8], "stroke");
}

TEST_F(PostScriptExportTest, CropBoxAndNothingInside) {
  BuildUnitQuad();
  // Bit 8 without bit 4: something counts as inside from the start.
  CRef given = Given("crop.eps");
  given->Add("Flags", NewVal(1 | 8));
  // CBox2D takes the two u limits first, then the two v limits. The quad ends at 1, so this box
  // lies wholly outside it.
  given->Add("CropBox", NewVal(NTZR::CBox2D(5, 6, 5, 6)));
  ASSERT_FALSE(HasError(NPS::Export(m_mesh, Complete(given))));
  EXPECT_TRUE(fs::exists(m_folder / "crop.eps"));

  // Bits 4 and 8 with a box that no island reaches: no file, no error.
  given->GetStringRefByPath("FilePath") = (m_folder / "none.eps").string();
  given->GetIntRefByPath("Flags") = 1 | 4 | 8;
  const CRef result = NPS::Export(m_mesh, Complete(given));
  // Nothing to write gives a result that is not a table, which sets it apart from an error.
  EXPECT_FALSE(result->IsTable());
  EXPECT_FALSE(fs::exists(m_folder / "none.eps"));

  // The box over the quad's upper right quarter: (1, 1) lands on the page's
  // far corner, (0, 1) a page to the left.
  given->GetBox2dRefByPath("CropBox") = NTZR::CBox2D(0.5, 1, 0.5, 1);
  std::string text;
  // No border vertex lies strictly inside the box, so with bit 8 nothing is
  // written; without it the page is.
  ASSERT_EQ(NPS::BuildText(m_mesh, Complete(given), text), NPS::EBuild::NothingInside);
  given->GetIntRefByPath("Flags") = 1 | 4;
  ASSERT_EQ(NPS::BuildText(m_mesh, Complete(given), text), NPS::EBuild::Text);
  // The leading space keeps this from matching the tail of -100 100, which is searched for
  // separately.
  EXPECT_NE(text.find(" 100 100 "), std::string::npos);
  EXPECT_NE(text.find("-100 100 "), std::string::npos);
  EXPECT_NE(text.find("-100 -100 "), std::string::npos);

  // A box without width cannot be mapped: an error, no file, no division.
  given->GetBox2dRefByPath("CropBox") = NTZR::CBox2D(0.5, 0.5, 0, 1);
  const CRef flat = NPS::Export(m_mesh, Complete(given));
  ASSERT_TRUE(HasError(flat));
  EXPECT_FALSE(fs::exists(m_folder / "none.eps"));
}

TEST_F(PostScriptExportTest, FailedWriteIsReportedAndKeepsThePreviousFile) {
  BuildUnitQuad();
  // The parent folders do not exist and the export does not create them, so opening the file
  // fails.
  CRef given = Given("no/such/folder/x.eps");
  CRef result = NPS::Export(m_mesh, Complete(given));
  ASSERT_TRUE(HasError(result));
  EXPECT_EQ(result->GetStringByPath("Error.Msg"),
            "Failed to open file for writing, please check access rights.");
  EXPECT_EQ(result->GetIntByPath("Error.Code"), 0);

  // A folder where the file should be: refused, the folder untouched.
  fs::create_directories(m_folder / "taken.eps");
  given->GetStringRefByPath("FilePath") = (m_folder / "taken.eps").string();
  EXPECT_TRUE(HasError(NPS::Export(m_mesh, Complete(given))));
  EXPECT_TRUE(fs::is_directory(m_folder / "taken.eps"));
}

}  // namespace

namespace {

// The task as the application runs it: through the library object, which
// files nothing for undo and leaves the document's UVs alone.
TEST(TaskPSExport, RunsThroughTheLibraryAndFilesNothing) {
  // This test has no fixture and makes its own folder; the process id in the name keeps test
  // processes that run at the same time apart.
  const fs::path folder =
      fs::temp_directory_path() / ("tessora_ps_task_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  NTZR::CTessora lib;
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                  NTZRTest::MakePolygons({{0, 1, 2, 3}}));
  CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  given->Add("FilePath", NewVal((folder / "task.eps").string()));
  // Only the path is given, so the other parameters have to come from the task's defaults.
  const CRef task(new NTZR::CTaskPSExport(given));
  NTZR::CDataRepport report;
  const CRef result = lib.Do(task, report);
  EXPECT_FALSE(result->IsTable() && result->Exists("Error"));
  EXPECT_TRUE(fs::exists(folder / "task.eps"));
  EXPECT_TRUE(report.GetIslands().empty());
  EXPECT_EQ(report.GetTaskFlags(), 0);
  fs::remove_all(folder);

  CRef unknown = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  unknown->Add("Foo", NewVal(1));
  // The refusal comes from the constructor, so no task with this table can reach Do.
  EXPECT_ANY_THROW(NTZR::CTaskPSExport{unknown});
}

}  // namespace
