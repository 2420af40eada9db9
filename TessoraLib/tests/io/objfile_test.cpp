/*
 * Exercises the OBJ reader and writer, the file replacement beneath the writer and the number
 * formatting it relies on. Most reader tests write a short text into the test's own folder, read
 * it into a CMeshIO and compare its lists and the returned code; writer tests go the other way and
 * compare lines, or read the result back. Large generated files and a folder of shared meshes
 * repeat this at size and with damaged input. The later tests check that a failed or abandoned
 * save leaves the old file and no temporary behind. File indices count from 1, those in the record
 * from 0.
 */
#include "io/objfile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/atomicfilewriter.h"
#include "testsupport/meshfolder.h"
#include "testsupport/tempfoldertest.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CMeshIO;
using NTZR::CVector3;
using SIds = std::vector<std::uint32_t>;
namespace fs = std::filesystem;

// All 32 bits set: the id found at a corner whose index was not resolved. It lies above any
// position count used here, so it cannot be mistaken for a vertex.
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

// Copies the ids into a standard vector, which gtest can compare and print as a whole; a failure
// then shows the full lists instead of one differing element.
SIds ToIds(const NTZR::CMVector<4, std::uint32_t>& ids) {
  SIds out;
  for (std::uint32_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]);
  return out;
}

std::vector<SIds> ToIdLists(const std::vector<NTZR::CMVector<4, std::uint32_t>>& lists) {
  std::vector<SIds> out;
  for (const auto& ids : lists) out.push_back(ToIds(ids));
  return out;
}

// The comparison of these lists is exact, without a tolerance, so a coordinate that lost its last
// bit fails. It does not tell -0.0 from 0.0; the test of numbers beyond the double range checks
// the sign apart.
std::vector<std::vector<double>> ToCoords(const std::vector<CVector3>& points) {
  std::vector<std::vector<double>> out;
  for (const CVector3& p : points) out.push_back({p.x, p.y, p.z});
  return out;
}

// Binary mode keeps carriage returns and all other bytes as they are on disk, which the
// byte-for-byte comparisons need. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A line feed at the end of the file adds no empty last line, but blank lines in between are kept,
// so expected layouts must list them as "".
std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream text(ReadText(path));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// A fresh folder per test, removed afterwards.
class ObjFileTest : public NTZRTest::CTempFolderTest {
 protected:
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before the path is handed out. An existing file of that name is overwritten.
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Reuses the same file name, so a second call in one test replaces the first text. ReadOBJ needs
  // no namespace here because its CMeshIO argument leads the compiler to NTZR; functions that take
  // just strings or numbers have to be qualified.
  int Read(const std::string& text, CMeshIO& record) {
    return ReadOBJ(record, Write("in.obj", text));
  }
  // The files in the folder, for checking that no temporary was left.
  std::vector<std::string> Files() const { return NTZRTest::ListFileNames(m_folder); }
};

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Without "vt" lines the reader makes one UV set itself: UV vertices copied from the positions and
// UV polygons equal to the polygons. The normal lists stay empty rather than being filled with
// absent ids.
TEST_F(ObjFileTest, TriangleGetsDefaultSetWithPositionsAsUVs) {
  CMeshIO record;
  ASSERT_EQ(Read(kTriangle, record), 0);
  EXPECT_EQ(ToIdLists(record.Polygons), (std::vector<SIds>{{0, 1, 2}}));
  EXPECT_TRUE(record.Normals.empty());
  EXPECT_TRUE(record.NormalPolygons.empty());
  ASSERT_EQ(record.UVSets.size(), 1u);
  EXPECT_EQ(record.UVSets[0].Name, "Default");
  EXPECT_EQ(ToCoords(record.UVSets[0].UVW), ToCoords(record.Positions));
  EXPECT_EQ(ToIdLists(record.UVSets[0].UVPolygons), (std::vector<SIds>{{0, 1, 2}}));
}

// Code 7 is not a stop: the record is complete and usable. All four positions, the unused one
// included, become UV vertices, so the UV polygons can keep the vertex indices.
TEST_F(ObjFileTest, UnusedVertexReplacesUVsByPositionsWithCode7) {
  CMeshIO record;
  ASSERT_EQ(Read(std::string(kTriangle) + "v 5 5 5\n", record), 7);
  EXPECT_EQ(ToCoords(record.UVSets[0].UVW), ToCoords(record.Positions));
  EXPECT_EQ(record.UVSets[0].UVW.size(), 4u);
  EXPECT_EQ(ToIdLists(record.UVSets[0].UVPolygons), (std::vector<SIds>{{0, 1, 2}}));
}

struct SFaceCase {
  const char* name;
  // The whole file, not just the face line. A std::string because the cases are joined from kThree
  // and a few more lines.
  std::string text;
  int code;
  // What the record holds after the read, including the polygon at which a refused file stopped.
  std::vector<SIds> polygons;
};

// WithParamInterface adds just the parameter: ObjFileTest already brings the gtest base class, and
// TestWithParam would bring it a second time.
class ObjFaceCases : public ObjFileTest, public ::testing::WithParamInterface<SFaceCase> {};

// The polygons are compared for refused files too. A polygon gets its full corner count filled
// with kAbsent before its indices are resolved in order, so "f 1 2 4" over three vertices leaves
// {0, 1, absent}, and a bad first corner leaves three absent ones.
TEST_P(ObjFaceCases, ReadsFaceOrStopsWithItsCode) {
  CMeshIO record;
  EXPECT_EQ(Read(GetParam().text, record), GetParam().code);
  EXPECT_EQ(ToIdLists(record.Polygons), GetParam().polygons);
}

const std::string kThree = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
// Must stay below kThree: globals of one source file are initialised from top to bottom, and this
// one copies the other's text.
const std::string kThreeUV = kThree + "vt 0 0\nvt 1 0\nvt 0 1\n";

INSTANTIATE_TEST_SUITE_P(
    Faces, ObjFaceCases,
    ::testing::Values(
        SFaceCase{"NegativeIndices", kThree + "f -3 -2 -1\n", 0, {{0, 1, 2}}},
        SFaceCase{"VertexPastEnd", kThree + "f 1 2 4\n", 2, {{0, 1, kAbsent}}},
        SFaceCase{"NegativeBeforeStart", kThree + "f -4 1 2\n", 2, {{kAbsent, kAbsent, kAbsent}}},
        SFaceCase{"VertexZero", kThree + "f 1 0 2\n", 2, {{0, kAbsent, kAbsent}}},
        SFaceCase{"HugeIndex", kThree + "f 1 2 99999999999\n", 2, {{0, 1, kAbsent}}},
        SFaceCase{"VertexDefinedLater", "v 0 0 0\nf 1 2 1\nv 1 0 0\n", 2, {{0, kAbsent, kAbsent}}},
        SFaceCase{"TexturePastEnd", kThreeUV + "f 1/1 2/2 3/7\n", 3, {{0, 1, 2}}},
        SFaceCase{"NormalPastEnd", kThree + "vn 0 0 1\nf 1//1 2//1 3//2\n", 4, {{0, 1, 2}}},
        SFaceCase{"FourSlashes", kThree + "f 1 2 3\nf 1/2/3/4 2 3\n", 5, {{0, 1, 2}}},
        SFaceCase{"Continuation", kThree + "v 1 1 0\nf 1 2 3 \\\n4\n", 0, {{0, 1, 2, 3}}},
        SFaceCase{"ContinuationOncePerLine",
                  kThree + "v 1 1 0\nf 1 \\\n2 \\\n3 4\n",
                  2,
                  {{0, 1, kAbsent}}},
        SFaceCase{"CrlfContinuation", kThree + "v 1 1 0\r\nf 1 2 3 \\\r\n4\r\n", 0, {{0, 1, 2, 3}}},
        // Only a backslash that ends a line continues it, and never in a
        // comment: Windows paths must not swallow the next statement.
        SFaceCase{"BackslashInsideALine",
                  kThree + "mtllib C:\\models\\a.mtl\ng a\\b\nf 1 2 3\n",
                  0,
                  {{0, 1, 2}}},
        SFaceCase{"CommentNeverContinues", kThree + "# C:\\models\\\nf 1 2 3\n", 0, {{0, 1, 2}}},
        SFaceCase{"ByteOrderMark", "\xEF\xBB\xBF" + kThree + "f 1 2 3\n", 0, {{0, 1, 2}}},
        SFaceCase{"FaceWithoutCornersIsLeftOut", kThree + "f \nf 1 2 3\nf   \r\n", 0, {{0, 1, 2}}},
        // Tabs separate like spaces, in every kind of line.
        SFaceCase{"TrailingBlankAndTabs", kThree + "f  1\t2   3 \n", 0, {{0, 1, 2}}},
        SFaceCase{"TabSeparatedLines",
                  "v\t0 0 0\nv\t1\t0\t0\nv 0 1 0\ng\tpart\nf\t1\t2 \t3\n",
                  0,
                  {{0, 1, 2}}},
        // A backslash on the last line continues it into nothing.
        SFaceCase{"BackslashEndsTheFile", kThree + "f 1 2 3 \\\n", 0, {{0, 1, 2}}},
        SFaceCase{"BackslashEndsTheFileWithoutFeed", kThree + "f 1 2 3 \\", 0, {{0, 1, 2}}},
        SFaceCase{"MaterialLibraryAfterGroup",
                  "g body\nmtllib a.mtl\n" + kThree + "f 1 2 3\n",
                  0,
                  {{0, 1, 2}}},
        // A corner back at a vertex already passed is left out; what has
        // fewer than three corners then is dropped.
        SFaceCase{"RepeatedCornersCollapse",
                  kThree + "v 1 1 0\nf 1 2 2 3\nf 1 2 3 1 2 3 4 4\n",
                  0,
                  {{0, 1, 2}, {0, 1, 2, 3}}},
        SFaceCase{"ShortFacesAreDropped",
                  kThree + "f 1\nf 1 2\nf 2 2 2\nf 1 2 1\nf 1 2 3\nf 3 3\n",
                  0,
                  {{0, 1, 2}}},
        SFaceCase{"CommentsAndUnknownLines",
                  kThree + "# f 1 2 3\nvp 1 2\n f 1 2 3\nf 3 2 1\n",
                  0,
                  {{2, 1, 0}}}),
    [](const ::testing::TestParamInfo<SFaceCase>& info) { return std::string(info.param.name); });

// Only an empty, blank or comment-only file is an empty mesh; a file with
// statements but no polygon is refused.
TEST_F(ObjFileTest, FilesWithoutPolygons) {
  // The text with zero bytes is built with its length, 11; without it the string would end before
  // the first zero. A byte order mark alone still counts as an empty file.
  const std::pair<std::string, int> cases[] = {
      {"", 0},
      {"\n \t\r\n\n", 0},
      {"# nothing\n   # indented\n", 0},
      {"\xEF\xBB\xBF", 0},
      {"v 0 0 0\nv 1 0 0\n", NTZR::IMPORT_NO_POLYGON},
      {std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xed", 11), NTZR::IMPORT_NO_POLYGON},
      {"o empty\nusemtl m\n", NTZR::IMPORT_NO_POLYGON},
  };
  for (const auto& [text, code] : cases) {
    CMeshIO record;
    EXPECT_EQ(code, Read(text, record)) << text;
    EXPECT_TRUE(record.Polygons.empty());
  }
}

// The notes say where the read stopped (lines of the file, continuations
// and a byte order mark included) and what was left out.
TEST_F(ObjFileTest, NotesGiveTheStopLineAndTheLeftOutFaces) {
  CMeshIO record;
  NTZR::SMeshReadNotes notes;
  const std::string text = "\xEF\xBB\xBF" + kThree + "f \nf 1 \\\n2 3\nf\t\nf 1 2 4\n";
  EXPECT_EQ(NTZR::IMPORT_BAD_XYZ_ID, ReadOBJ(record, Write("in.obj", text), &notes));
  EXPECT_EQ(8u, notes.Line);
  ASSERT_EQ(1u, notes.Warnings.size());
  EXPECT_EQ("2 face line(s) without corners were left out.", notes.Warnings[0]);
  EXPECT_TRUE(notes.Problem.empty());

  EXPECT_EQ(NTZR::IMPORT_CANNOT_OPEN, ReadOBJ(record, m_folder, &notes));
  EXPECT_EQ("The path names a folder, not a file: " + m_folder.string(), notes.Problem);
}

// Collapsing a face's repeated corners takes the same corners out of its
// UV and normal polygons; a dropped face takes its lists' entries with it,
// and the names given from later polygons move up with them.
TEST_F(ObjFileTest, HealedFacesKeepTheirListsAndNamesAligned) {
  CMeshIO record;
  NTZR::SMeshReadNotes notes;
  // Five faces go in and two stay. The first has two corners and goes. The second passes vertices
  // 0 1 1 2 3 with UVs 0 1 2 2 3 and loses its third corner in both lists. The third, 0 0, goes.
  // The fourth, 3 1 3 2, loses its third corner too. So "second", given from face 2, and "m",
  // given from face 3, both end at polygon 1.
  const std::string text = kThreeUV + "v 1 1 0\nvt 1 1\ng first\nf 1/1 2/2\n" +
                           "f 1/1 2/2 2/3 3/3 4/4\nvn 0 0 1\ng second\nf 1/1/1 1/2/1\n" +
                           "usemtl m\nf 4/4/1 2/2/1 4/1/1 3/3/1\n";
  ASSERT_EQ(0, ReadOBJ(record, Write("in.obj", text), &notes));
  EXPECT_EQ(ToIdLists(record.Polygons), (std::vector<SIds>{{0, 1, 2, 3}, {3, 1, 2}}));
  EXPECT_EQ(ToIdLists(record.UVSets[0].UVPolygons), (std::vector<SIds>{{0, 1, 2, 3}, {3, 1, 2}}));
  EXPECT_EQ(ToIdLists(record.NormalPolygons), (std::vector<SIds>{{0, 0, 0}}));
  EXPECT_EQ(record.Groups, (CMeshIO::CPolygonMap{{0, "first"}, {1, "second"}}));
  EXPECT_EQ(record.Materials, (CMeshIO::CPolygonMap{{1, "m"}}));
  // The face "1/1/1 1/2/1" counts in both warnings: it came back to a vertex, and it was then too
  // short to keep. That makes three repeated and two dropped out of four faces.
  EXPECT_EQ(notes.Warnings,
            (std::vector<std::string>{
                "3 face(s) came back to a vertex they had passed; each keeps its first corner at "
                "every vertex.",
                "2 face(s) with fewer than three different corners were left out."}));
}

// A face of 10,000 corners over three vertices is one triangle.
TEST_F(ObjFileTest, LongFaceOverThreeVerticesIsATriangle) {
  std::string face = "f";
  // Corners run 1 2 3 1 2 3 and so on, so each one after the third goes back to a vertex already
  // passed and is left out.
  for (int i = 0; i < 10000; ++i) face += " " + std::to_string(1 + i % 3);
  CMeshIO record;
  ASSERT_EQ(0, Read(kThree + face + "\n", record));
  EXPECT_EQ(ToIdLists(record.Polygons), (std::vector<SIds>{{0, 1, 2}}));
}

// Numbers beyond the double range: too small reads as 0, whatever its
// spelling (a fraction with hundreds of zeros is no infinity), too large as
// infinity; long texts that fit read as the nearest double.
TEST_F(ObjFileTest, NumbersBeyondTheDoubleRange) {
  // With 400 zeros "0.00...01" is 1e-401, below the smallest double, but the same digits followed
  // by e400 are 0.1. Likewise 1 and 400 zeros with e-400 is exactly 1. The reader has to weigh
  // digits and exponent together before it decides on zero or infinity.
  const std::string zeros(400, '0');
  const std::pair<std::string, double> cases[] = {
      {"0." + zeros + "1", 0.0},
      {"-0." + zeros + "1", -0.0},
      {"1e-400", 0.0},
      {"0.0001e-99999999999999999999", 0.0},
      {"0." + zeros + "1e400", 0.1},
      {"1" + zeros + "e-400", 1.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1" + zeros + ".5", -std::numeric_limits<double>::infinity()},
      {"0.5e99999999999999999999", std::numeric_limits<double>::infinity()},
  };
  for (const auto& [number, value] : cases) {
    CMeshIO record;
    // The code is ignored on purpose: a file with a vertex and no face is refused, but the
    // position read before that stays in the record.
    Read("v " + number + " 0 0\n", record);
    ASSERT_EQ(1u, record.Positions.size()) << number;
    EXPECT_DOUBLE_EQ(value, record.Positions[0].x) << number;
    // -0.0 equals 0.0 in a comparison, so the sign of a value that became zero needs its own
    // check.
    EXPECT_EQ(std::signbit(value), std::signbit(record.Positions[0].x)) << number;
  }
}

TEST_F(ObjFileTest, NormalsAndTexturesFollowTheFaceForm) {
  CMeshIO record;
  // The first face comes before any "vn": it gets no normal polygon.
  ASSERT_EQ(
      Read(kThreeUV + "f 1/3 2/2 3/1\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1/1/1 2/2/1 3/3/1\n", record),
      0);
  // Two entries for three polygons: the list starts at the first face after a "vn" line, so its
  // index is not the polygon's index here.
  EXPECT_EQ(ToIdLists(record.NormalPolygons), (std::vector<SIds>{{0, 0, 0}, {0, 0, 0}}));
  const auto& set = record.UVSets[0];
  // The "v//vn" face had no UVs: it got new UV vertices at its positions.
  EXPECT_EQ(ToIdLists(set.UVPolygons), (std::vector<SIds>{{2, 1, 0}, {3, 4, 5}, {0, 1, 2}}));
  ASSERT_EQ(set.UVW.size(), 6u);
  EXPECT_EQ(ToCoords({set.UVW[3], set.UVW[4], set.UVW[5]}), ToCoords(record.Positions));
}

// A "vt" with one number becomes (0, 0, 0) but keeps its place; dropping it would shift all later
// texture indices. With two numbers the third is 0. The fourth line is used by no face, which is
// no cause for code 7 as an unused position can be.
TEST_F(ObjFileTest, TextureLinesTakeTwoOrThreeNumbers) {
  CMeshIO record;
  ASSERT_EQ(
      Read(kThree + "vt 0.5\nvt 0.5 0.25\nvt 1 2 3\nvt +1e-3 -.5 4e0\nf 1/1 2/2 3/3\n", record), 0);
  EXPECT_EQ(
      ToCoords(record.UVSets[0].UVW),
      (std::vector<std::vector<double>>{{0, 0, 0}, {0.5, 0.25, 0}, {1, 2, 3}, {0.001, -0.5, 4}}));
}

TEST_F(ObjFileTest, NamesAreKeptAsWrittenAndApplyFromTheirPolygon) {
  CMeshIO record;
  // Each map goes from the first polygon a name applies to, to the name. "g first" and "g a b"
  // both come before polygon 0, so the later one replaces the earlier. The bare "usemtl" after two
  // faces sets an empty name from polygon 2 on. "g tail" follows the last face and is kept at 3,
  // one past the last polygon, so code that walks these maps must not take each key for an
  // existing polygon.
  const std::string text = "mtllib a.mtl\ng first\ng a b\n" + kThree +
                           "usemtl mat.001\no body\ns 1\nf 1 2 3\nf 1 2 3\nusemtl\ns off\nf 1 2 3\n"
                           "g tail\nmtllib\n";
  ASSERT_EQ(Read(text, record), 0);
  EXPECT_EQ(record.MaterialLibrary, "");  // a bare "mtllib" names nothing, it does not throw
  EXPECT_EQ(record.Materials, (CMeshIO::CPolygonMap{{0, "mat.001"}, {2, ""}}));
  EXPECT_EQ(record.Objects, (CMeshIO::CPolygonMap{{0, "body"}}));
  EXPECT_EQ(record.SmoothingGroups, (CMeshIO::CPolygonMap{{0, "1"}, {2, "off"}}));
  EXPECT_EQ(record.Groups, (CMeshIO::CPolygonMap{{0, "a b"}, {3, "tail"}}));

  ASSERT_EQ(Read("mtllib a.mtl\n" + kThree + "f 1 2 3\n", record), 0);
  EXPECT_EQ(record.MaterialLibrary, "a.mtl");
}

// An OBJ -> OBJ trip keeps the material file and its material names, and a
// file written before with ':' in their place reads as it was written.
TEST_F(ObjFileTest, MaterialNamesAndLibraryComeBackVerbatim) {
  for (const std::string library : {"scene.mtl", "old:mtl"}) {
    const std::string material = library == "scene.mtl" ? "Material.001" : "Material:001";
    CMeshIO record;
    ASSERT_EQ(
        Read("mtllib " + library + "\n" + kThree + "o Cube.002\nusemtl " + material + "\nf 1 2 3\n",
             record),
        0);
    // The library name read from the file goes out again although the new file is called back.obj;
    // a name made from the target's is for records that have none.
    ASSERT_EQ(WriteOBJ(record, m_folder / "back.obj", 0), 0);
    const std::vector<std::string> lines = ReadLines(m_folder / "back.obj");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mtllib " + library), lines.end()) << library;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "usemtl " + material), lines.end()) << library;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "o Cube.002"), lines.end()) << library;
  }
}

TEST_F(ObjFileTest, CrlfFileReadsLikeLfFile) {
  const std::string text =
      "mtllib m.mtl\n" + kThreeUV + "vn 0 0 1\nusemtl red\ng a b\nf 1/1/1 2/2/1 \\\n3/3/1\n";
  std::string crlf;
  // The line feed behind the continuation backslash is changed as well, so the backslash is
  // followed by "\r\n". A carriage return taken as part of a name would show in the library,
  // material and group checks below.
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CMeshIO lf, dos;
  ASSERT_EQ(Read(text, lf), 0);
  ASSERT_EQ(Read(crlf, dos), 0);
  EXPECT_EQ(ToIdLists(dos.Polygons), (std::vector<SIds>{{0, 1, 2}}));
  EXPECT_EQ(ToIdLists(dos.Polygons), ToIdLists(lf.Polygons));
  EXPECT_EQ(ToIdLists(dos.NormalPolygons), ToIdLists(lf.NormalPolygons));
  EXPECT_EQ(ToIdLists(dos.UVSets[0].UVPolygons), ToIdLists(lf.UVSets[0].UVPolygons));
  EXPECT_EQ(ToCoords(dos.UVSets[0].UVW), ToCoords(lf.UVSets[0].UVW));
  EXPECT_EQ(dos.MaterialLibrary, "m.mtl");
  EXPECT_EQ(dos.Materials, lf.Materials);
  EXPECT_EQ(dos.Groups, lf.Groups);
}

TEST_F(ObjFileTest, MissingFileGivesCode1AndAnEmptyRecord) {
  CMeshIO record;
  // Fills the record first, so that the empty lists afterwards show that the failed read cleared
  // it, not that it had been empty all along.
  ASSERT_EQ(Read(kTriangle, record), 0);
  EXPECT_EQ(ReadOBJ(record, m_folder / "missing.obj"), 1);
  EXPECT_TRUE(record.Positions.empty());
  EXPECT_TRUE(record.Polygons.empty());
  EXPECT_EQ(ReadOBJ(record, m_folder), 1);
}

TEST_F(ObjFileTest, FaceFormsAndCornerParsing) {
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1/2/3 4/5/6"), NTZR::OBJ_FACE_V_VT_VN);
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1//3 4//6"), NTZR::OBJ_FACE_V_VN);
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1/2 4/5"), NTZR::OBJ_FACE_V_VT);
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1 2 3"), NTZR::OBJ_FACE_V);
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f "), NTZR::OBJ_FACE_V);
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1/2/3/4 2 3"), NTZR::OBJ_FACE_MISFORMED);
  // An empty texture field decides the form here, and the extra slash behind the normal does not
  // make the line misformed, unlike in "1/2/3/4".
  EXPECT_EQ(NTZR::GetOBJFaceFormat("f 1//2/3 2 3"), NTZR::OBJ_FACE_V_VN);

  NTZR::CMVector<4, NTZR::SNodeVTNID> corners;
  // Nine corners are more than the text has: the parser must set the size itself, and the check
  // for 4 would catch one that just fills what is there.
  corners.Resize(9);
  NTZR::ParseOBJFace("f 1/2/3 -4/x/6 7/8  9/10/11/12 \r 13", corners, NTZR::OBJ_FACE_V_VT_VN);
  ASSERT_EQ(corners.size(), 4u);
  // "-4/x/6" ends at the x, so texture and normal are both 0 and the 6 is not used. "7/8" lacks a
  // normal and gets 0. The fourth number of "9/10/11/12" is ignored, and the carriage return ends
  // the line before 13. As file indices start at 1, a 0 can stand for none.
  const int expected[4][3] = {{1, 2, 3}, {-4, 0, 0}, {7, 8, 0}, {9, 10, 11}};
  for (std::uint32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(corners[j].V, expected[j][0]) << j;
    EXPECT_EQ(corners[j].T, expected[j][1]) << j;
    EXPECT_EQ(corners[j].N, expected[j][2]) << j;
  }
}

TEST_F(ObjFileTest, ReadingLeavesTheProcessLocaleAlone) {
  // Copied into a string at once, since setlocale may reuse the memory it points to at its next
  // call. The null argument asks for the locale without changing it.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  CMeshIO record;
  ASSERT_EQ(Read("v 0.5 1.25 -2.5e-1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", record), 0);
  WriteOBJ(record, m_folder / "out.obj", 0);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_EQ(record.Positions[0].z, -0.25);
}

// ---- Large files, read in pieces on several threads ------------------------------

// A file big enough to be read in many pieces, and the record it must give.
struct SLargeFile {
  std::string Text;
  std::vector<CVector3> Positions;
  std::vector<CVector3> UVW;
  std::vector<SIds> Polygons;
  std::vector<SIds> UVPolygons;
  // Starts at the first face after the "vn" line, in the middle of the rows: with 6000 rows of 50
  // faces, entry 0 belongs to polygon 150000.
  std::vector<SIds> NormalPolygons;
  CMeshIO::CPolygonMap Materials;
  CMeshIO::CPolygonMap Groups;
};

// Rows of quads with UVs, continuation lines, negative indices, material and
// group lines, and normals only from the middle on.
SLargeFile MakeLargeFile(int rows) {
  SLargeFile file;
  std::ostringstream text;
  // The classic locale and 17 digits make the text read back as exactly the doubles stored in the
  // expected record; with fewer digits the exact comparison would fail through the generator's own
  // rounding.
  text.imbue(std::locale::classic());
  text.precision(17);
  const int columns = 50;
  std::uint32_t vertices = 0;
  bool normals = false;
  for (int r = 0; r < rows; ++r) {
    if (r == rows / 2) {
      text << "vn 0 0 1\n";
      normals = true;
    }
    for (int c = 0; c < 4; ++c) {
      // Thirds and sevenths need all the digits, and multiples of 1e-7 are printed with an
      // exponent, so both kinds of number text are covered.
      const CVector3 p(r * 0.1 + c / 3.0, c * 1e-7, -r / 7.0);
      text << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
      text << "vt " << p.x << ' ' << p.z << '\n';
      file.Positions.push_back(p);
      file.UVW.emplace_back(p.x, p.z, 0.0);
    }
    // Index of the row's first face, r * 50. Names written now apply from that polygon on, so it
    // is their key in the expected maps.
    const std::uint32_t k = static_cast<std::uint32_t>(file.Polygons.size());
    if (r % 97 == 0) {
      text << "usemtl m." << r << '\n';
      file.Materials[k] = "m." + std::to_string(r);
    }
    if (r % 89 == 5) {
      text << "g row " << r << '\n';
      file.Groups[k] = "row " + std::to_string(r);
    }
    // The fifty faces of a row all use its four vertices. Every third one, from the first on, has
    // relative indices and a continuation: -4 is the row's first vertex only if the reader knows
    // how many vertices all earlier pieces hold, and the line break inside the face must not
    // separate its corners.
    for (int q = 0; q < columns; ++q) {
      const std::uint32_t a = vertices, b = vertices + 1, c = vertices + 2, d = vertices + 3;
      if (q % 3 == 0) {
        text << "f -4/-4 -3/-3 \\\n-2/-2 -1/-1\n";
      } else if (normals) {
        text << "f " << a + 1 << '/' << a + 1 << "/1 " << b + 1 << '/' << b + 1 << "/1 " << c + 1
             << '/' << c + 1 << "/1 " << d + 1 << '/' << d + 1 << "/1\n";
      } else {
        text << "f " << a + 1 << '/' << a + 1 << ' ' << b + 1 << '/' << b + 1 << ' ' << c + 1 << '/'
             << c + 1 << ' ' << d + 1 << '/' << d + 1 << '\n';
      }
      file.Polygons.push_back({a, b, c, d});
      file.UVPolygons.push_back({a, b, c, d});
      // The relative faces name no normal. After the "vn" line they still take an entry, four
      // absent ids, so that the entries behind them stay in step with the polygons.
      if (normals) {
        file.NormalPolygons.push_back(q % 3 == 0 ? SIds(4, kAbsent) : SIds(4, 0));
      }
    }
    vertices += 4;
  }
  file.Text = text.str();
  return file;
}

TEST_F(ObjFileTest, LargeFileReadInPiecesMatchesAFrontToBackRead) {
  const SLargeFile file = MakeLargeFile(6000);
  // At least 12 * 2^20 = 12,582,912 bytes. If the generator is changed to make less, this fails
  // here instead of quietly turning the test into one of a small file.
  ASSERT_GT(file.Text.size(), std::size_t{12} << 20);
  CMeshIO record;
  ASSERT_EQ(Read(file.Text, record), 0);
  EXPECT_EQ(ToCoords(record.Positions), ToCoords(file.Positions));
  EXPECT_EQ(ToCoords(record.UVSets[0].UVW), ToCoords(file.UVW));
  EXPECT_EQ(ToIdLists(record.Polygons), file.Polygons);
  EXPECT_EQ(ToIdLists(record.UVSets[0].UVPolygons), file.UVPolygons);
  EXPECT_EQ(ToIdLists(record.NormalPolygons), file.NormalPolygons);
  EXPECT_EQ(record.Materials, file.Materials);
  EXPECT_EQ(record.Groups, file.Groups);
}

TEST_F(ObjFileTest, LargeFileStopsAtItsFirstBadFaceWithWhatCameBefore) {
  SLargeFile file = MakeLargeFile(6000);
  // A bad texture index three quarters in and a bad vertex index after it:
  // the first one decides.
  const std::size_t badTexture = file.Text.find("\nf ", file.Text.size() * 3 / 4) + 1;
  const std::size_t badVertex = file.Text.find("\nf ", file.Text.size() * 7 / 8) + 1;
  // The later line goes in first: inserting at the front one would move the text behind it and
  // make badVertex point to the wrong place.
  file.Text.insert(badVertex, "f 1 2 99999999\n");
  file.Text.insert(badTexture, "f 1/1 2/2 3/99999999\n");
  // The added line feed makes the first line of the file count like the others, as the loop looks
  // at the two characters behind each line feed. This gives faces, positions and textures in front
  // of the bad line without using the reader. A view shorter than two characters at the very end
  // matches nothing.
  const std::string before = "\n" + file.Text.substr(0, badTexture);
  std::size_t faces = 0, positions = 0, textures = 0;
  for (std::size_t at = 0; (at = before.find('\n', at)) != std::string::npos; ++at) {
    const std::string_view next(before.data() + at + 1,
                                std::min<std::size_t>(2, before.size() - at - 1));
    faces += next == "f ";
    positions += next == "v ";
    textures += next == "vt";
  }
  CMeshIO record;
  // The texture code, not the vertex code 2 of the line further down, even if another thread has
  // already met that one.
  ASSERT_EQ(Read(file.Text, record), 3);
  EXPECT_EQ(record.Positions.size(), positions);
  EXPECT_EQ(record.UVSets[0].UVW.size(), textures);
  // The bad face's polygon is there, its UV polygon only as far as it was read.
  ASSERT_EQ(record.Polygons.size(), faces + 1);
  ASSERT_EQ(record.UVSets[0].UVPolygons.size(), faces + 1);
  EXPECT_EQ(ToIds(record.Polygons.back()), (SIds{0, 1, 2}));
  EXPECT_EQ(ToIds(record.UVSets[0].UVPolygons.back()), (SIds{0, 1, kAbsent}));
  // Compares with the start of the expected list, as long as what was read; the length itself is
  // checked just below.
  EXPECT_EQ(ToIdLists(record.NormalPolygons),
            std::vector<SIds>(file.NormalPolygons.begin(),
                              file.NormalPolygons.begin() + (record.NormalPolygons.size())));
  // Faces before the "vn" line in the middle have no normal polygon, and the
  // bad face stopped before its own.
  EXPECT_EQ(record.NormalPolygons.size() + file.Polygons.size() / 2, faces);
}

// ---- Shared meshes ----------------------------------------------------------------

// Every OBJ file of the shared folder.
std::vector<fs::path> SharedObjFiles() {
  std::vector<fs::path> files;
  for (const std::string& name : NTZRTest::MeshFileNames(".obj")) {
    files.push_back(NTZRTest::MeshPath(name));
  }
  return files;
}

TEST_F(ObjFileTest, SharedMeshesSurviveWriteAndReadUnchanged) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const std::vector<fs::path> files = SharedObjFiles();
  // Keeps the loop from passing by having next to nothing to go over.
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    CMeshIO first;
    const int code = ReadOBJ(first, path);
    ASSERT_TRUE(code == 0 || code == 7) << code;
    ASSERT_FALSE(first.Polygons.empty());
    ASSERT_EQ(WriteOBJ(first, m_folder / "copy.obj", 0), 0);
    CMeshIO second;
    // The first read may give 7 because the UVs were replaced. The copy has these UVs written out
    // as "vt" lines, so reading it must give a plain 0.
    ASSERT_EQ(ReadOBJ(second, m_folder / "copy.obj"), 0);
    // Exactly the same doubles: the writer loses no precision.
    EXPECT_EQ(ToCoords(second.Positions), ToCoords(first.Positions));
    EXPECT_EQ(ToCoords(second.Normals), ToCoords(first.Normals));
    EXPECT_EQ(ToIdLists(second.Polygons), ToIdLists(first.Polygons));
    EXPECT_EQ(ToIdLists(second.NormalPolygons), ToIdLists(first.NormalPolygons));
    EXPECT_EQ(ToCoords(second.UVSets[0].UVW), ToCoords(first.UVSets[0].UVW));
    EXPECT_EQ(ToIdLists(second.UVSets[0].UVPolygons), ToIdLists(first.UVSets[0].UVPolygons));
    EXPECT_EQ(second.Materials, first.Materials);
    EXPECT_EQ(second.Groups, first.Groups);
    EXPECT_EQ(second.Objects, first.Objects);
    EXPECT_EQ(second.SmoothingGroups, first.SmoothingGroups);
    EXPECT_EQ(second.MaterialLibrary, first.MaterialLibrary);
  }
}

TEST_F(ObjFileTest, DamagedSharedMeshesNeverCrashTheReader) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Every file cut short at several places, and with bytes flipped: the
  // reader must return a code, never read out of bounds.
  std::mt19937 random(7);
  for (const fs::path& path : SharedObjFiles()) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = ReadText(path);
    for (int cut = 1; cut <= 3; ++cut) {
      // Keeps a quarter, a half and three quarters of the file. Each mesh needs at least four
      // bytes, because the length of the cut text is the divisor for choosing a place below.
      std::string damaged = text.substr(0, text.size() * cut / 4);
      for (int flip = 0; flip < 20; ++flip) {
        const std::size_t at = random() % damaged.size();
        // The literal has ten characters and its closing zero byte, so % 11 can choose that zero
        // too. The others are characters that mean something to the parser: slashes, line ends, a
        // minus, a backslash, digits.
        damaged[at] = "0-/\\ \n\r9f."[random() % 11];
      }
      CMeshIO record;
      const int code = Read(damaged, record);
      EXPECT_TRUE((code >= 0 && code <= 7 && code != 6) || code == NTZR::IMPORT_NO_POLYGON) << code;
      for (const auto& polygon : record.Polygons) {
        for (std::uint32_t j = 0; j < polygon.size(); ++j) {
          // Just the codes 0 and 7 promise a complete record. After a stop the last polygon can
          // hold absent ids, which lie beyond the positions by design.
          if (code == 0 || code == 7) {
            ASSERT_LT(polygon[j], record.Positions.size());
          }
        }
      }
    }
  }
}

// ---- Writing ----------------------------------------------------------------------

CMeshIO MakeTriangleRecord() {
  // Two polygons over the same three vertices in opposite order. The UVs are half the positions,
  // so a writer that mixed up the two lists would be noticed. No library, material or normals are
  // set; tests add what they need.
  CMeshIO record;
  record.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  record.Polygons.resize(2);
  for (const std::uint32_t id : {0u, 1u, 2u}) record.Polygons[0].Append(id);
  for (const std::uint32_t id : {2u, 1u, 0u}) record.Polygons[1].Append(id);
  record.UVSets.emplace_back();
  record.UVSets[0].Name = "Default";
  record.UVSets[0].UVW = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
  record.UVSets[0].UVPolygons.resize(2);
  for (const std::uint32_t id : {0u, 1u, 2u}) record.UVSets[0].UVPolygons[0].Append(id);
  // The second polygon's UVs have another corner count: it is left out.
  for (const std::uint32_t id : {0u, 1u}) record.UVSets[0].UVPolygons[1].Append(id);
  return record;
}

TEST_F(ObjFileTest, WriterLayoutForATriangleWithUVs) {
  CMeshIO record = MakeTriangleRecord();
  record.Materials[0] = "red";
  record.Groups[1] = "";
  ASSERT_EQ(WriteOBJ(record, m_folder / "t.obj", 0), 0);
  const std::vector<std::string> lines = ReadLines(m_folder / "t.obj");
  ASSERT_GE(lines.size(), 10u);
  // The rest of the first line depends on the build, so only its start is compared, and the exact
  // comparison begins at the second line.
  EXPECT_EQ(lines[0].rfind("#File written by LIBTESSORA. Compilation :", 0), 0u);
  // The face count is that of the record's polygons, 2, although one face line is written. The
  // empty group name for polygon 1 leaves no "g" line. With a material but no library name in the
  // record, the library is named after the target, t.mtl.
  const std::vector<std::string> expected = {
      "mtllib t.mtl",
      "#begin vertices",
      "v 0 0 0",
      "v 1 0 0",
      "v 0 1 0",
      "#end vertices",
      "",
      "#begin 3 textures vertices ",
      "vt 0 0 0",
      "vt 0.5 0 0",
      "vt 0 0.5 0",
      "#end 3 textures vertices ",
      "",
      "#begin 0 normals ",
      "#end 0 normals ",
      "",
      "#begin 2 faces",
      "usemtl red",
      "f 1/1 2/2 3/3 ",
      "#end 2 faces",
      "",
      "#begin 0 fatal error vertex (that Tessora cannot handle)",
      "#end 0 fatal error vertex (that Tessora cannot handle)",
      "",
      "#begin 0 error vertex",
      "#end 0 error vertex"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  // The material goes into a library of the file's name beside it.
  EXPECT_EQ(Files(), (std::vector<std::string>{"t.mtl", "t.obj"}));
}

TEST_F(ObjFileTest, WriterFaceFormsAndErrorVertices) {
  CMeshIO record = MakeTriangleRecord();
  record.Polygons.resize(1);
  record.UVSets[0].UVPolygons.clear();
  record.Normals = {{0, 0, 1}};
  record.NormalPolygons.resize(1);
  for (int j = 0; j < 3; ++j) record.NormalPolygons[0].Append(0);
  // Error vertices are written with the record's own index, from 0, while face lines count from 1:
  // vertex 0 appears as "ID 0" here and as 1 in a face.
  record.FatalErrorVerts = {2, 0};
  record.ErrorVerts = {1};
  ASSERT_EQ(WriteOBJ(record, m_folder / "n.obj", 0), 0);
  std::vector<std::string> lines = ReadLines(m_folder / "n.obj");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1//1 2//1 3//1 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#TZR FatalErrorVertex ID 0"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#TZR ErrorVertex ID 1"), lines.end());

  // Clearing the normal polygons is enough to lose the "//" form; the normal itself is still in
  // the record.
  record.NormalPolygons.clear();
  ASSERT_EQ(WriteOBJ(record, m_folder / "n.obj", 0), 0);
  lines = ReadLines(m_folder / "n.obj");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1 2 3 "), lines.end());

  // A normal index 0 makes other readers refuse the file: a face with a
  // corner without a normal is written without normals, the others keep
  // theirs.
  record.Polygons = {record.Polygons[0], record.Polygons[0]};
  record.NormalPolygons.resize(2);
  for (int j = 0; j < 3; ++j) record.NormalPolygons[0].Append(0);
  // Adding 1 to the absent id wraps round to 0 in 32 bits, which is how the forbidden index would
  // come about. Both polygons are otherwise alike, so the two expected lines differ just by this
  // one corner.
  for (const std::uint32_t id : {0u, kAbsent, 0u}) record.NormalPolygons[1].Append(id);
  record.UVSets[0].UVPolygons = {record.Polygons[0], record.Polygons[0]};
  ASSERT_EQ(WriteOBJ(record, m_folder / "n.obj", 0), 0);
  lines = ReadLines(m_folder / "n.obj");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1/1/1 2/2/1 3/3/1 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1/1 2/2 3/3 "), lines.end());

  // The other calls in these tests pass 0 as the last argument. A 1 is answered by an exception,
  // not by a code, and no file may be left at the target.
  EXPECT_THROW(WriteOBJ(record, m_folder / "bad.obj", 1), NTZR::CCodeEx);
  EXPECT_FALSE(fs::exists(m_folder / "bad.obj"));
}

TEST_F(ObjFileTest, PropertiesBlockRoundTrips) {
  CMeshIO record = MakeTriangleRecord();
  record.Polygons.resize(1);
  record.UVSets[0].UVPolygons.resize(1);
  NTZR::CRef properties = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // 0.015625 is 1/64 and exact in binary. Together with a list, quotes and backslashes it tries
  // the kinds of value whose text form could go wrong.
  properties->Add("Pack.MarginSize", NTZR::NewVal(0.015625));
  properties->Add("Islands.Hidden", NTZR::NewVal(std::vector<int>{3, 5, 8}));
  properties->Add("Name", NTZR::NewVal("a \"quoted\" name"));
  // Backslashes in strings: the property line is never taken as continued.
  properties->Add("Texture", NTZR::NewVal("C:\\maps\\wood.png"));
  record.UVSets[0].Properties = properties;
  ASSERT_EQ(WriteOBJ(record, m_folder / "p.obj", 0), 0);
  CMeshIO read;
  ASSERT_EQ(ReadOBJ(read, m_folder / "p.obj"), 0);
  ASSERT_TRUE(read.UVSets[0].Properties->IsTable());
  // Compares the tables themselves, not the references, which point to different objects.
  EXPECT_TRUE(*read.UVSets[0].Properties == *properties);
  // And once more through a file that this reader wrote.
  ASSERT_EQ(WriteOBJ(read, m_folder / "q.obj", 0), 0);
  // Byte for byte, so the properties also have to come out in the same order after having been
  // read.
  EXPECT_EQ(ReadText(m_folder / "q.obj"), ReadText(m_folder / "p.obj"));

  // A property value that cannot be read lets the value tree's error through.
  EXPECT_THROW(Read(kTriangle + std::string("#TZRPROPERTIES_02 nosuchtype 1\n"), read), NTZR::CEx);
}

TEST_F(ObjFileTest, UVLayoutAsModelWithFrame) {
  CMeshIO record = MakeTriangleRecord();
  record.UVSets[0].UVW.push_back({0.25, 0.25, 0});
  record.UVSets[0].UVPolygons[1].Append(3);
  // Gives polygon 1 four corners, as many as the UV polygon built for it below. Its vertex ids do
  // not appear in the output, which is made from the UV polygons.
  record.Polygons[1].Append(0);
  record.UVSets[0].UVPolygons[1] = record.UVSets[0].UVPolygons[0];
  record.UVSets[0].UVPolygons[1].Append(3);
  ASSERT_EQ(WriteOBJUVWAsXYZ(record, m_folder / "uv.obj", NTZR::CBox2D(0, 1, 0, 1), 0), 0);
  std::vector<std::string> lines = ReadLines(m_folder / "uv.obj");
  // The four UV vertices come first, then the frame's corners, so the frame is the face 5 6 7 8.
  // It is not included in the count of 2 faces. The comparison skips the two lines in front of the
  // vertices.
  const std::vector<std::string> expected = {"#begin vertices",
                                             "v 0 0 0",
                                             "v 0.5 0 0",
                                             "v 0 0.5 0",
                                             "v 0.25 0.25 0",
                                             "v 0 0 0",
                                             "v 1 0 0",
                                             "v 1 1 0",
                                             "v 0 1 0",
                                             "#end vertices",
                                             "#begin 0 normals ",
                                             "#end 0 normals ",
                                             "",
                                             "#begin 2 faces",
                                             "f 1 2 3 ",
                                             "f 1 2 3 4 ",
                                             "f 5 6 7 8",
                                             "#end 2 faces"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);

  // A frame with a bound that is not a number is left out: four vertex lines remain instead of
  // eight, and the last face is the second UV polygon. Looking at l[0] is allowed for the blank
  // lines, since an empty std::string gives a zero character there.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(WriteOBJUVWAsXYZ(record, m_folder / "uv.obj", NTZR::CBox2D(nan, 1, 0, 1), 0), 0);
  lines = ReadLines(m_folder / "uv.obj");
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'v'; }),
      4);
  EXPECT_EQ(lines[lines.size() - 2], "f 1 2 3 4 ");

  // Twenty digits: nothing is lost.
  record.UVSets[0].UVW[0] = {0.1, 1.0 / 3.0, 0};
  ASSERT_EQ(WriteOBJUVWAsXYZ(record, m_folder / "uv.obj", NTZR::CBox2D(nan, 1, 0, 1), 0), 0);
  lines = ReadLines(m_folder / "uv.obj");
  // Longer than the text WriteOBJ gives the same numbers: that one uses the shortest text that
  // reads back, here 20 significant digits are written.
  EXPECT_EQ(lines[3], "v 0.10000000000000000555 0.33333333333333331483 0");
}

TEST_F(ObjFileTest, UVLayoutFrameTakesItsOwnNormal) {
  CMeshIO record = MakeTriangleRecord();
  record.UVSets[0].UVPolygons.resize(1);
  record.Polygons.resize(1);
  // The frame's direction, (0, 0, 1), is already the first normal, so finding the "vn" line proves
  // little. The indices do: the polygon uses the second normal and the frame a third one added
  // behind the record's two.
  record.Normals = {{0, 0, 1}, {0, 1, 0}};
  record.NormalPolygons.resize(1);
  for (int j = 0; j < 3; ++j) record.NormalPolygons[0].Append(1);
  ASSERT_EQ(WriteOBJUVWAsXYZ(record, m_folder / "uv.obj", NTZR::CBox2D(0, 2, 0, 1), 0), 0);
  const std::vector<std::string> lines = ReadLines(m_folder / "uv.obj");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "vn 0 0 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 1//2 2//2 3//2 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "f 4//3 5//3 6//3 7//3"), lines.end());
}

// ---- Failed writes keep the previous file -----------------------------------------

TEST_F(ObjFileTest, FailedWriteKeepsThePreviousFile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CMeshIO record;
  ASSERT_EQ(ReadOBJ(record, NTZRTest::MeshPath("armadillo.obj")), 0);
  const fs::path target = m_folder / "keep.obj";
  // A small good file has to be there first; the rest of the test is about it surviving.
  ASSERT_EQ(WriteOBJ(MakeTriangleRecord(), target, 0), 0);
  const std::string good = ReadText(target);

  // The file system refuses everything past 64 kB: the write fails half way.
  int code = 0;
  // 64 * 1024 = 65,536 bytes. The mesh's text has to be longer than that, or the write would
  // succeed and the test would fail on the code.
  NTZRTest::WithFileSizeLimit(64 * 1024, [&] { code = WriteOBJ(record, target, 0); });

  // The system's "no room" error is told apart from a file that cannot be made.
  EXPECT_EQ(code, 13);
  EXPECT_EQ(ReadText(target), good);
  // The temporary must go as well: a half-written file beside the target would otherwise stay
  // after each failed save.
  EXPECT_EQ(Files(), (std::vector<std::string>{"keep.obj"}));

  // A folder that does not exist and an empty path both give 3, since no file can be made there; a
  // target that is itself a folder has its own code, 15.
  EXPECT_EQ(WriteOBJ(record, m_folder / "no" / "such" / "folder.obj", 0), 3);
  EXPECT_EQ(WriteOBJ(record, m_folder, 0), 15);
  EXPECT_EQ(WriteOBJ(record, "", 0), 3);
}

// Saving over a link writes the file it leads to, through a chain of
// relative and absolute links, and keeps the links; a link to a missing file
// makes that file. A read-only file is refused and kept as it was.
TEST_F(ObjFileTest, WritingThroughLinksAndOverReadOnlyFiles) {
  const CMeshIO record = MakeTriangleRecord();
  const fs::path real = Write("real.obj", "old");
  fs::create_directory(m_folder / "links");
  // A relative link counts from the folder it lies in, so "../real.obj" leads out of "links".
  // Resolving it from the chain's start or the working directory would miss the file.
  fs::create_symlink("../real.obj", m_folder / "links" / "relative.obj");
  fs::create_symlink(m_folder / "links" / "relative.obj", m_folder / "chain.obj");
  ASSERT_EQ(WriteOBJ(record, m_folder / "chain.obj", 0), 0);
  EXPECT_TRUE(fs::is_symlink(m_folder / "chain.obj"));
  EXPECT_TRUE(fs::is_symlink(m_folder / "links" / "relative.obj"));
  const std::string written = ReadText(real);
  EXPECT_EQ(0u, written.rfind("#File written by LIBTESSORA", 0));

  fs::create_symlink("made.obj", m_folder / "dangling.obj");
  ASSERT_EQ(WriteOBJ(record, m_folder / "dangling.obj", 0), 0);
  EXPECT_TRUE(fs::is_symlink(m_folder / "dangling.obj"));
  // Equal to the text written through the chain, so the output does not depend on the name it was
  // saved under.
  EXPECT_EQ(ReadText(m_folder / "made.obj"), written);

  const fs::path locked = Write("locked.obj", "old");
  fs::permissions(locked, fs::perms::owner_read);
  // Replacing a file by a rename asks for rights on the folder, not on the file, so the file's own
  // read-only mode has to be looked at separately. The second call reaches the same file through a
  // link and must find the same mode.
  EXPECT_EQ(WriteOBJ(record, locked, 0), 14);
  fs::create_symlink(locked, m_folder / "tolocked.obj");
  EXPECT_EQ(WriteOBJUVWAsXYZ(record, m_folder / "tolocked.obj", NTZR::CBox2D(), 0), 14);
  EXPECT_EQ(ReadText(locked), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"chain.obj", "dangling.obj", "links", "locked.obj",
                                               "made.obj", "real.obj", "tolocked.obj"}));
}

TEST_F(ObjFileTest, AtomicWriterReplacesOnlyOnCommit) {
  const fs::path target = Write("a.txt", "old");
  // Sets a mode of its own, 0640, so that the check at the end can tell whether the replaced file
  // took over the target's permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    NTZR::CAtomicFileWriter writer(target);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("new text"));
    EXPECT_EQ(ReadText(target), "old");
    // The target and the temporary lie side by side in one folder; a rename replaces a file in one
    // step only within one file system.
    EXPECT_EQ(Files().size(), 2u);
    // Dropped without Commit.
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt"}));

  NTZR::CAtomicFileWriter writer(target);
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.HandOver());
  // Another library writes the temporary by its name.
  std::ofstream(writer.GetTemporaryPath(), std::ios::binary) << "handed over";
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadText(target), "handed over");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt"}));
}

// The question asked before overwriting: what Open would refuse is refused,
// and asking touches nothing.
TEST_F(ObjFileTest, AtomicWriterCanReplaceAsksWithoutTouchingTheDisk) {
  const fs::path plain = Write("plain.txt", "old");
  const fs::path locked = Write("locked.txt", "old");
  fs::permissions(locked, fs::perms::owner_read);
  fs::create_directory(m_folder / "folder.txt");
  fs::create_symlink("plain.txt", m_folder / "link.txt");
  fs::create_symlink("folder.txt", m_folder / "tofolder.txt");
  // Together with the file list and the text this shows that neither the question nor an abandoned
  // Open changed the file.
  const fs::file_time_type stamp = fs::last_write_time(plain);
  const std::vector<std::string> before = Files();
  struct SCase {
    const char* name;
    fs::path target;
    bool replaceable;
  };
  const SCase cases[] = {
      {"an existing file", plain, true},
      {"a new file in the folder", m_folder / "new.txt", true},
      {"a link to a file", m_folder / "link.txt", true},
      {"a folder", m_folder / "folder.txt", false},
      {"a link to a folder", m_folder / "tofolder.txt", false},
      {"a read-only file", locked, false},
      {"a missing folder", m_folder / "missing" / "new.txt", false},
      {"no file name", m_folder / "", false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(NTZR::CAtomicFileWriter::CanReplace(c.target), c.replaceable) << c.name;
    // Opens a writer on each target and drops it without Commit at the end of the round. The two
    // answers must agree, or a caller could be told yes and then fail; what Open makes for the
    // accepted targets has to be gone by the check below.
    NTZR::CAtomicFileWriter writer(c.target);
    EXPECT_EQ(writer.Open(), c.replaceable) << c.name << ": as Open answers";
  }
  EXPECT_EQ(Files(), before) << "nothing made, nothing left";
  EXPECT_EQ(ReadText(plain), "old");
  EXPECT_EQ(fs::last_write_time(plain), stamp);
}

// A pipe, a device or a socket at the target is not the file to replace: it
// is refused with its own problem and stays what it was.
TEST_F(ObjFileTest, AtomicWriterLeavesPipesDevicesAndSocketsAlone) {
  const fs::path pipe = m_folder / "pipe.obj";
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
  const fs::path socketPath = m_folder / "socket.obj";
  // The leading "::" is needed because the variable's name already hides the function within its
  // own initialiser.
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short array of fixed size. Strictly less leaves room for the closing zero that
  // strcpy writes, so a long temporary folder stops the test here instead of writing past the
  // array.
  ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(0, ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  fs::create_directory(m_folder / "folder.obj");
  struct SCase {
    fs::path target;
    NTZR::EWriteProblem problem;
  };
  const SCase cases[] = {{pipe, NTZR::EWriteProblem::NotRegular},
                         {socketPath, NTZR::EWriteProblem::NotRegular},
                         {"/dev/null", NTZR::EWriteProblem::NotRegular},
                         {m_folder / "folder.obj", NTZR::EWriteProblem::Folder}};
  const std::vector<std::string> before = Files();
  for (const SCase& c : cases) {
    EXPECT_FALSE(NTZR::CAtomicFileWriter::CanReplace(c.target)) << c.target;
    // The refusal has to come before an ordinary open for writing: on a pipe without a reader that
    // would wait for one and the test would hang.
    NTZR::CAtomicFileWriter writer(c.target);
    EXPECT_FALSE(writer.Open()) << c.target;
    EXPECT_EQ(writer.GetProblem(), c.problem) << c.target;
    EXPECT_NE(writer.DescribeProblem().find(c.target.string()), std::string::npos);
  }
  ::close(socket);
  // Closing the descriptor does not remove the socket's name from the folder, so the check that it
  // is still a socket holds.
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Files(), before);
}

// A save killed before its rename leaves a temporary beside the target; the
// next save of that target removes it, and nothing else of the folder.
TEST_F(ObjFileTest, NextSaveRemovesTheTemporaryOfAKilledSave) {
  const fs::path target = Write("mesh.obj", "old");
  // Leftovers have the target's full name, ".tmp" and twelve hexadecimal digits.
  for (const char* name : {"mesh.obj.tmp0001deadbeef", "mesh.obj.tmp00a2c0ffee00"}) {
    Write(name, "half a file");
  }
  // Near misses, one rule each: eleven digits, a thirteenth character, letters that are not
  // hexadecimal, and another target's name. Files like these may belong to someone else and must
  // stay.
  const char* kept[] = {"mesh.obj.tmp0001deadbee", "mesh.obj.tmp0001deadbeefX",
                        "mesh.obj.tmpzzzzdeadbeef", "other.obj.tmp0001deadbeef"};
  for (const char* name : kept) Write(name, "not ours");
  // The name fits the pattern but it is a link, not a regular file, so it is kept as well.
  fs::create_symlink("mesh.obj", m_folder / "mesh.obj.tmp0003deadbeef");
  ASSERT_EQ(WriteOBJ(MakeTriangleRecord(), target, 0), 0);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"mesh.obj", "mesh.obj.tmp0001deadbee",
                                      "mesh.obj.tmp0001deadbeefX", "mesh.obj.tmp0003deadbeef",
                                      "mesh.obj.tmpzzzzdeadbeef", "other.obj.tmp0001deadbeef"}));
}

// ---- Number text ------------------------------------------------------------------

// strtod in the test process's "C" locale; denormals read without throwing.
double ParseDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string Format(double value) {
  char text[40];
  // The extent of the text comes from what FormatOBJNumber returns, so no closing zero is relied
  // on.
  return std::string(text, NTZR::FormatOBJNumber(text, value));
}

std::string PrintfG(double value, int precision) {
  // Room for the longest "%g" text of a double at any precision.
  char text[400];
  std::snprintf(text, sizeof(text), "%.*g", precision, value);
  return text;
}

TEST(ObjNumberText, IdenticalToSevenDigitsWhereTheyWereExact) {
  const double table[] = {0.0,   -0.0,      1.0,       -1.5,       0.1,  0.0001,
                          1e-5,  1234567.0, 1e7,       12345670.0, 0.5,  3.25e-12,
                          1e100, -2.5e-300, 9999999.0, 0.3333333,  100.0};
  // Up to seven digits the layout is that of "%.7g": 1234567 stays as it is, 1e7 becomes "1e+07"
  // and 12345670 becomes "1.234567e+07".
  for (const double value : table) EXPECT_EQ(Format(value), PrintfG(value, 7)) << value;
  // Every double that is the nearest to a decimal of at most 7 digits.
  std::mt19937_64 random(11);
  for (int i = 0; i < 200000; ++i) {
    // Mantissas from -10,000,000 to 9,999,999 have at most seven significant digits, as the one
    // with eight ends in zeros. Exponents run from -30 to 29.
    const long mantissa = static_cast<long>(random() % 20000000) - 10000000;
    const int exponent = static_cast<int>(random() % 60) - 30;
    const double value = ParseDouble(std::to_string(mantissa) + "e" + std::to_string(exponent));
    // Checks the premise first: seven digits do read back as this value. Only then must Format
    // give exactly that text.
    ASSERT_EQ(ParseDouble(PrintfG(value, 7)), value);
    ASSERT_EQ(Format(value), PrintfG(value, 7)) << value;
  }
}

TEST(ObjNumberText, ShortestTextThatReadsBackExactly) {
  EXPECT_EQ(Format(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(Format(1.0 / 3.0), "0.3333333333333333");
  // Eight digits: "%.7g" would give 1.234568e+07 and lose the last one, so the text grows just as
  // far as needed.
  EXPECT_EQ(Format(12345678.0), "12345678");
  EXPECT_EQ(Format(123456789012.0), "123456789012");
  EXPECT_EQ(Format(1.0 / 3.0 * 1e-7), "3.333333333333333e-08");
  EXPECT_EQ(Format(std::numeric_limits<double>::denorm_min()), "5e-324");
  EXPECT_EQ(Format(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(Format(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(Format(std::nan("")), "nan");
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    double value;
    // Random bits rather than random numbers, so that all exponents occur, very small and very
    // large ones included. memcpy turns them into a double without reading an integer through a
    // pointer of another type; infinities and NaN are skipped.
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof(value));
    if (!std::isfinite(value)) continue;
    const std::string text = Format(value);
    ASSERT_EQ(ParseDouble(text), value) << text;
    // The shortest: one digit fewer never reads back.
    const std::string mantissa = text.substr(0, text.find('e'));
    std::string digits;
    // Counts the significant digits: "3.25e-08" is cut at the e and leaves 325, three digits.
    // Zeros in front do not count, so 0.00325 gives three as well. Zeros at the end are removed
    // just when there is no point, where they merely hold the places of a whole number.
    for (const char c : mantissa) {
      if (c >= '0' && c <= '9') digits += c;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (mantissa.find('.') == std::string::npos) {
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    const int significant = static_cast<int>(digits.size());
    // "%g" gives the nearest decimal of the asked length, so if that one does not read back, no
    // text with one digit fewer would.
    ASSERT_NE(ParseDouble(PrintfG(value, std::max(significant - 1, 1))), value) << text;
    // The layout is that of "%g" with at least seven digits. With the bare count 100000 would need
    // one digit and turn into "1e+05"; with seven it stays "100000".
    ASSERT_EQ(text, PrintfG(value, std::max(7, significant))) << text;
  }
}

}  // namespace
