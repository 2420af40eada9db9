/*
 * Checks the parameter classes of the tasks, together with the data map, for their defaults, their
 * schemas and the way a caller's table is completed against a schema. Defaults and schemas are
 * driven by case lists: each row holds functions that build a value plus the expected entries, and
 * one parameterised test runs per row. The tests after them take one behaviour at a time, covering
 * rejected keys, conversion, independence from the given table, cloning, typed accessors and
 * lookup by declaration. Expected and actual values are rendered by the same code, so failure
 * messages show type and value side by side.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "value/cbrush.h"
#include "mesh/cdatamap.h"
#include "value/ctaskparams.h"
#include "engine/deformpaintparams.h"
#include "edit/ctaskdeform.h"
#include "io/postscriptexport.h"
#include "engine/ioparams.h"
#include "engine/unfoldparams.h"
#include "value/paramschema.h"

namespace NTZR {
namespace {

// Doubles in expectations are compared to this relative tolerance: defaults
// come from declaration texts, so only the last bit may differ.
constexpr double kRelativeTolerance = 1e-12;

// The tolerance scales with the expected value b but never falls below 1e-12 itself. For 512.0 it
// allows 5.12e-10; for 1e-5 the max picks 1.0, so the allowed difference stays 1e-12. A NaN on
// either side compares false.
bool NearlyEqual(double a, double b) {
  return std::fabs(a - b) <= kRelativeTolerance * std::max(1.0, std::fabs(b));
}

CRef EmptyTable() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

// ---- Expected entries -----------------------------------------------------------

struct SEmptyTable {};
using ExpectedValue = std::variant<SEmptyTable, int, double, std::string, bool, CBox2D, CVector3>;

// The alternative held in value fixes the type as well as the number: 1 demands an int entry and
// 1.0 a double, so literals in the case lists must be written in the declared type.
struct SExpectedEntry {
  std::string key;
  ExpectedValue value;
};

// The type name comes before the value, which lets Matches compare by text: "int 1" and "double 1"
// differ although the numbers are equal.
std::string DescribeExpected(const ExpectedValue& value) {
  std::ostringstream text;
  // The classic locale keeps the decimal point and leaves digits ungrouped, whatever the global
  // locale is.
  text.imbue(std::locale::classic());
  text.precision(17);
  std::visit(
      [&text](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SEmptyTable>) {
          text << "table {}";
        } else if constexpr (std::is_same_v<T, int>) {
          text << "int " << v;
        } else if constexpr (std::is_same_v<T, double>) {
          text << "double " << v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          text << "string \"" << v << '"';
        } else if constexpr (std::is_same_v<T, bool>) {
          text << "bool " << (v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, CBox2D>) {
          text << "box2d " << v.GetXMin() << ' ' << v.GetXMax() << ' ' << v.GetYMin() << ' '
               << v.GetYMax() << (v.IsValid() ? " valid" : " invalid");
        } else {
          // CVector3 is the one alternative left for this branch. Another alternative in
          // ExpectedValue needs a branch of its own, or it ends up here and must have x, y and z
          // to compile.
          text << "vector3d " << v.x << ' ' << v.y << ' ' << v.z;
        }
      },
      value);
  return text.str();
}

// The entry's value as the expectation would spell it, or its type name for a
// type the expectations never use.
std::string DescribeActual(const CVal& value) {
  switch (value.GetType()) {
    case CVal::TYPE_TABLE:
      // An empty table is the only one an expectation can express. A filled table is described by
      // its size, which can never equal "table {}", so Matches fails on it.
      if (value.GetTable().IsEmpty()) return DescribeExpected(SEmptyTable{});
      return "table with " + std::to_string(value.GetTable().Size()) + " entries";
    case CVal::TYPE_INT:
      return DescribeExpected(value.GetInt());
    case CVal::TYPE_DOUBLE:
      return DescribeExpected(value.GetDouble());
    case CVal::TYPE_STRING:
      return DescribeExpected(value.GetString());
    case CVal::TYPE_BOOL:
      return DescribeExpected(value.GetBool());
    case CVal::TYPE_BOX2D:
      return DescribeExpected(value.GetBox2d());
    case CVal::TYPE_VECTOR3D:
      return DescribeExpected(value.GetVector3d());
    // A bare name such as "ints" equals none of the expected spellings, because each of those has
    // a value after the type, so an entry of such a type cannot match.
    default:
      return CVal::TypeName(value.GetType());
  }
}

// Values made of doubles need the exact type and then get the tolerance. The others are compared
// as text, where the leading type name does the type check.
bool Matches(const CVal& actual, const ExpectedValue& expected) {
  if (const double* number = std::get_if<double>(&expected)) {
    return actual.GetType() == CVal::TYPE_DOUBLE && NearlyEqual(actual.GetDouble(), *number);
  }
  if (const CVector3* vector = std::get_if<CVector3>(&expected)) {
    if (actual.GetType() != CVal::TYPE_VECTOR3D) return false;
    const CVector3 v = actual.GetVector3d();
    return NearlyEqual(v.x, vector->x) && NearlyEqual(v.y, vector->y) &&
           NearlyEqual(v.z, vector->z);
  }
  if (const CBox2D* box = std::get_if<CBox2D>(&expected)) {
    if (actual.GetType() != CVal::TYPE_BOX2D) return false;
    const CBox2D b = actual.GetBox2d();
    // Validity is compared besides the bounds, so boxes with equal bounds still differ if only one
    // of them is valid.
    return b.IsValid() == box->IsValid() && NearlyEqual(b.GetXMin(), box->GetXMin()) &&
           NearlyEqual(b.GetXMax(), box->GetXMax()) && NearlyEqual(b.GetYMin(), box->GetYMin()) &&
           NearlyEqual(b.GetYMax(), box->GetYMax());
  }
  return DescribeActual(actual) == DescribeExpected(expected);
}

// Checks the whole table: the same keys in the same order, each value of the
// expected type and value, and every leaf flagged as a default (filtering
// makes new tables, which carry the plain flag).
void ExpectTable(const CVal& actual, const std::vector<SExpectedEntry>& expected) {
  // A failed ASSERT leaves this function but not the calling test, so the test goes on to its next
  // block.
  ASSERT_EQ(actual.GetType(), CVal::TYPE_TABLE);
  const CTable& table = actual.GetTable();
  std::vector<std::string> actualKeys;
  for (auto it = table.begin(); it != table.end(); ++it) actualKeys.push_back(it.Key());
  std::vector<std::string> expectedKeys;
  for (const SExpectedEntry& entry : expected) expectedKeys.push_back(entry.key);
  // The loop below uses one index for both lists, so the keys must agree first; with a shorter
  // table, At(i) would run past its end.
  ASSERT_EQ(actualKeys, expectedKeys);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CVal& value = *table.At(i);
    EXPECT_TRUE(Matches(value, expected[i].value))
        << expected[i].key << ": " << DescribeActual(value) << " instead of "
        << DescribeExpected(expected[i].value);
    if (!value.IsTable()) {
      EXPECT_EQ(value.GetFlags(), CVal::FLAG_ADD_DEFAULT) << expected[i].key;
    }
    // An entry still attached to the schema or to the given table would have another parent, so
    // this catches values that were shared instead of taken over.
    EXPECT_EQ(value.GetParent(), &actual) << expected[i].key;
  }
}

// ---- Defaults of every class ------------------------------------------------------

struct SDefaultsCase {
  // Also used as the suffix of the generated test name, where gtest accepts only letters, digits
  // and underscores and needs each name to be unique.
  std::string name;
  // The value the class builds from its defaults (flag-mask constructor).
  std::function<CRef()> fromMask;
  // The value it builds from an empty given table; empty for a class that
  // only has the flag-mask constructor.
  std::function<CRef()> fromEmpty;
  std::vector<SExpectedEntry> expected;
};

// gtest finds this overload through the argument's namespace and prints the name in place of the
// object's raw bytes.
void PrintTo(const SDefaultsCase& testCase, std::ostream* stream) { *stream << testCase.name; }

// The constructors run inside the lambdas, when the test calls them. The case list is built while
// tests are being registered, so a constructor that throws fails its own test and not the whole
// program.
template <class TParams>
SDefaultsCase MakeDefaultsCase(std::string name, std::vector<SExpectedEntry> expected) {
  // The temporary given table is destroyed at the end of the full expression, so the parameters
  // must not depend on it once constructed.
  return {std::move(name), [] { return CRef(new TParams(CVal::FLAG_ADD_DEFAULT)); },
          [] { return CRef(new TParams(*EmptyTable())); }, std::move(expected)};
}

std::vector<SDefaultsCase> DefaultsCases() {
  // Written out by hand because the template's second lambda would not compile for a class that
  // cannot be constructed from a table.
  SDefaultsCase exportCase{
      "Export", [] { return CRef(new CTaskExportParams(CVal::FLAG_ADD_DEFAULT)); }, {}, {}};
  // Strings are wrapped in std::string on purpose: under the older std::variant rules a bare
  // literal converts to bool rather than to std::string.
  return {
      MakeDefaultsCase<CDataMap>("DataMap", {{"PrimType", std::string("Vertex")},
                                             {"Size", 1},
                                             {"DefaultValue", 0.0},
                                             {"ScaleType", std::string("Normalized")}}),
      MakeDefaultsCase<CTaskUnfoldParams>("Unfold", {{"PrimType", std::string("Island")},
                                                     {"MinAngle", 1e-5},
                                                     {"Mix", 1.0},
                                                     {"Iterations", 1},
                                                     {"PreIterations", 5},
                                                     {"StopIfOutOFDomain", false},
                                                     {"RoomSpace", 0.0}}),
      MakeDefaultsCase<CTaskOptimizeParams>("Optimize", {{"PrimType", std::string("Island")},
                                                         {"Iterations", 2},
                                                         {"Mix", 1.0},
                                                         {"AngleDistanceMix", 1.0},
                                                         {"RoomSpace", 0.001},
                                                         {"MinAngle", 1e-5}}),
      MakeDefaultsCase<CTaskImportParams>("Import", {}),
      exportCase,
      MakeDefaultsCase<CTaskInitParams>("Init", {}),
      MakeDefaultsCase<CTaskRasterExportParams>("RasterExport",
                                                {{"Width", 512.0},
                                                 {"Height", 512.0},
                                                 {"WidthHeightUnit", std::string("px")},
                                                 {"PrintResolution", 72.0},
                                                 {"PrintResolutionUnit", std::string("px/cm")}}),
      MakeDefaultsCase<CTaskDeform::CParams>("Deform", {{"PrimType", std::string("Island")}}),
      MakeDefaultsCase<CTaskPaintParams>(
          "Paint", {{"PaintMode", 0}, {"BrushStroke", SEmptyTable{}}, {"MapName", std::string()}}),
      MakeDefaultsCase<CTaskPSExport::CParams>("PSExport",
                                               {{"FilePath", std::string()},
                                                {"Flags", 3},
                                                {"CropBox", CBox2D(0.0, 1.0, 0.0, 1.0)},
                                                {"SizeX", 100.0},
                                                {"SizeY", 100.0},
                                                {"Offset", 5.0},
                                                {"WidthInside", 1.0},
                                                {"ColFrontier", CVector3(0.5, 0.5, 0.5)}}),
  };
}

class TaskParamsDefaultsTest : public testing::TestWithParam<SDefaultsCase> {};

TEST_P(TaskParamsDefaultsTest, BothConstructorsGiveExactlyTheDefaults) {
  const SDefaultsCase& testCase = GetParam();
  {
    // ExpectTable reports the same source lines for both constructors; the trace tells which one
    // produced the failure.
    SCOPED_TRACE("from the flag mask");
    ExpectTable(*testCase.fromMask(), testCase.expected);
  }
  // Calling an empty std::function throws std::bad_function_call, hence the test before the call.
  if (testCase.fromEmpty) {
    SCOPED_TRACE("from an empty table");
    ExpectTable(*testCase.fromEmpty(), testCase.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, TaskParamsDefaultsTest, testing::ValuesIn(DefaultsCases()),
                         [](const testing::TestParamInfo<SDefaultsCase>& info) {
                           return info.param.name;
                         });

// ---- Schemas: keys, types, flags and order --------------------------------------

// "key type flags" for every entry of the schema, nested keys dotted, a table
// before its members.
void FlattenSchema(const CVal& table, const std::string& prefix, std::vector<std::string>& out) {
  const CTable& entries = table.GetTable();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const CVal& value = **it;
    const std::string key = prefix + it.Key();
    // Only the exact flag value earns the suffix; an entry with further flags set would print as
    // if it were no default.
    out.push_back(key + " " + CVal::TypeName(value.GetType()) +
                  (value.GetFlags() == CVal::FLAG_ADD_DEFAULT ? " default" : ""));
    // The prefix grows with the depth: "File." plus "FBX" gives "File.FBX", whose members are then
    // listed under "File.FBX.". An empty table adds nothing beyond its own line.
    if (value.IsTable()) FlattenSchema(value, key + ".", out);
  }
}

std::vector<std::string> Flatten(const CRef& schema) {
  std::vector<std::string> out;
  FlattenSchema(*schema, "", out);
  return out;
}

// Here build holds the address of a static schema function. It is called in the test, so setting
// up the list builds no schema.
struct SSchemaCase {
  std::string name;
  std::function<CRef()> build;
  std::vector<std::string> expected;
};

// Serves two schemas: Optimize itself with an empty prefix, and Deform, which nests the same
// entries under "Optimize.". A change to the list therefore alters what both are expected to
// declare.
std::vector<std::string> OptimizeSchemaEntries(const std::string& prefix) {
  std::vector<std::string> entries = {"DisplayLevel int",
                                      "PrimType string default",
                                      "ProcessSelection bool",
                                      "ProcessAllIfNoneSelected bool",
                                      "IDs ints",
                                      "BorderIntersection bool",
                                      "TriangleFlips bool",
                                      "ProcessUsingBrushes bool",
                                      "KeepMetric bool",
                                      "ExportVertIDs table",
                                      "ExportVertIDs.UseImportedPolygonUVW bool",
                                      "PinMapName string",
                                      "ProcessJustCut bool",
                                      "Iterations int default",
                                      "Mix double default",
                                      "AngleDistanceMix double default",
                                      "RoomSpace double default",
                                      "MinAngle double default",
                                      "FreeSelectionBorders bool",
                                      "FillHole bool",
                                      "BrushStroke table",
                                      "Start double",
                                      "WantedUVSurface double"};
  // The key stands first in each text, so putting the prefix before the whole string is enough:
  // "Start double" becomes "Optimize.Start double".
  for (std::string& entry : entries) entry = prefix + entry;
  return entries;
}

std::vector<SSchemaCase> SchemaCases() {
  std::vector<std::string> deform = {"PrimType string default",
                                     "ApplyOptimizeOnUpdate bool",
                                     "ElasticMode bool",
                                     "CenterMode string",
                                     "Proportional table",
                                     "Proportional.FallOffDistance double",
                                     "Proportional.FallOffProfileType int",
                                     "Geometrical string",
                                     "PinMapName string",
                                     "BrushStroke table",
                                     "Transform matrix3d",
                                     "IDs ints",
                                     "GridSize vector3d",
                                     "GridOffset vector3d",
                                     "ProcessSelection bool",
                                     "AxisPosition double",
                                     "Optimize table"};
  // These must directly follow "Optimize table", the last entry above, because flattening writes a
  // table's members right after it.
  for (const std::string& entry : OptimizeSchemaEntries("Optimize.")) deform.push_back(entry);
  // The entries marked "default" are what a newly built object holds, so a change here usually
  // needs one in DefaultsCases. A marked member counts only if its table is marked too: Deform's
  // Optimize table is not, so its members stay out and PrimType is the only default. Paint marks
  // the BrushStroke table itself, which is why an empty one appears among its defaults.
  return {
      {"DataMap",
       &CDataMap::MakeSchema,
       {"PrimType string default", "Data doubles", "Size int default",
        "DefaultValue double default", "MaxValue double", "MinValue double",
        "ScaleType string default"}},
      {"Unfold",
       &CTaskUnfoldParams::MakeSchema,
       {"DisplayLevel int",
        "PrimType string default",
        "ProcessSelection bool",
        "IDs ints",
        "ProcessAllIfNoneSelected bool",
        "ProcessNonFlats bool",
        "ProcessJustCut bool",
        "ProcessUsingBrushes bool",
        "BorderIntersections bool",
        "PinMapName string",
        "TriangleFlips bool",
        "ExportVertIDs table",
        "ExportVertIDs.UseImportedPolygonUVW bool",
        "MinAngle double default",
        "Mix double default",
        "FillHole bool",
        "FreeSelectionBorders bool",
        "Iterations int default",
        "PreIterations int default",
        "StopIfOutOFDomain bool default",
        "RoomSpace double default",
        "BrushStroke table"}},
      {"Optimize", &CTaskOptimizeParams::MakeSchema, OptimizeSchemaEntries("")},
      {"Import",
       &CTaskImportParams::MakeSchema,
       {"Data table", "Data.PolySizes ints", "Data.PolyXYZIDs ints", "Data.TriangleXYZIDs ints",
        "Data.CoordsXYZ doubles", "Data.PolyUVWIDs ints", "Data.CoordsUVW doubles",
        "Data.UseImportedUVWPolygons bool", "Data.Maps table", "File table", "File.Path string",
        "File.XYZ bool", "File.XYZUVW bool", "File.UVWProps bool", "File.ImportGroups bool",
        "NormalizeUVW bool", "TriangulationTweaks table"}},
      {"Export",
       &CTaskExportParams::MakeSchema,
       {"File table", "File.Path string", "File.UVWProps bool", "File.UVWInXYZ table",
        "File.UVWInXYZ.CroppingBox box2d", "File.FBX table", "File.FBX.Compatibilty string",
        "Data table", "Data.UseImportedUVWPolygons bool", "ReframeBox box2d", "IndexTable table",
        "IndexTable.VertexIDsToIslandIDs bool", "IndexTable.PolygonIDsToIslandIDs bool"}},
      {"Init", &CTaskInitParams::MakeSchema, {"UndoHistorySize int"}},
      {"RasterExport",
       &CTaskRasterExportParams::MakeSchema,
       {"FilePath string", "Width double default", "Height double default",
        "WidthHeightUnit string default", "PrintResolution double default",
        "PrintResolutionUnit string default", "CroppingBox box2d", "FrontierOnly bool",
        "SelectedIslands bool", "NoExportIfEmpty bool", "LZW bool"}},
      {"Deform", &CTaskDeform::CParams::BuildDefaults, deform},
      {"Paint",
       &CTaskPaintParams::BuildDefaults,
       {"PaintMode int default", "BrushStroke table default", "Occlusion table",
        "MapName string default", "Use3D bool", "UseNormal bool", "UseRayCast bool"}},
  };
}

void PrintTo(const SSchemaCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class TaskParamsSchemaTest : public testing::TestWithParam<SSchemaCase> {};

TEST_P(TaskParamsSchemaTest, DeclaresItsKeysInOrder) {
  const CRef schema = GetParam().build();
  // The root carries no flag; being a default is a property of the entries.
  EXPECT_EQ(schema->GetFlags(), CVal::FLAG_NONE);
  // The comparison goes position by position, so an entry that moved fails just like one that is
  // missing.
  EXPECT_THAT(Flatten(schema), testing::ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(AllClasses, TaskParamsSchemaTest, testing::ValuesIn(SchemaCases()),
                         [](const testing::TestParamInfo<SSchemaCase>& info) {
                           return info.param.name;
                         });

// A plain TEST can use this name beside the fixture because the parameterised suite is registered
// as AllClasses/TaskParamsSchemaTest, which is a different suite to gtest.
TEST(TaskParamsSchemaTest, NonDefaultEntriesHoldTheirSchemaValues) {
  const CRef deform = CTaskDeform::CParams::BuildDefaults();
  // These entries lack the default flag, so constructed parameters leave them out and the defaults
  // tests never see their values. They have to be read from the schema itself.
  EXPECT_EQ(deform->GetStringByPath("CenterMode"), "None");
  EXPECT_EQ(deform->GetIntByPath("Proportional.FallOffProfileType"), 5);
  EXPECT_EQ(deform->GetMatrix3dByPath("Transform"), CMatrix3());
  const CRef paint = CTaskPaintParams::BuildDefaults();
  EXPECT_TRUE(paint->GetBoolByPath("UseNormal"));
  EXPECT_TRUE(paint->GetBoolByPath("UseRayCast"));
  EXPECT_FALSE(paint->GetBoolByPath("Use3D"));
}

TEST(TaskParamsSchemaTest, EveryCallBuildsANewTable) {
  const CRef first = CTaskUnfoldParams::MakeSchema();
  const CRef second = CTaskUnfoldParams::MakeSchema();
  EXPECT_NE(first.Get(), second.Get());
  // The entries must be separate as well as the root. Were the Mix value shared, writing to it in
  // one schema would change the other.
  EXPECT_NE(first->Get("Mix").Get(), second->Get("Mix").Get());
}

// ---- Completing a caller's parameters ------------------------------------------------

TEST(TaskParamsGivenTest, UndeclaredTopLevelKeyIsRejectedByName) {
  struct SCase {
    std::string name;
    std::function<void(const CVal&)> build;
    std::string key;
  };
  // Each key is refused by the class in its row although some are valid elsewhere. Iterations, for
  // instance, is declared for Deform only below Optimize, so at the top level it counts as
  // unknown.
  const std::vector<SCase> cases = {
      // The two classes spell the border switch differently.
      {"Optimize", [](const CVal& given) { CTaskOptimizeParams params(given); },
       "BorderIntersections"},
      {"Unfold", [](const CVal& given) { CTaskUnfoldParams params(given); }, "BorderIntersection"},
      // Only valid inside "Data".
      {"Import", [](const CVal& given) { CTaskImportParams params(given); }, "UnmappedPolyIDs"},
      {"Deform", [](const CVal& given) { CTaskDeform::CParams params(given); }, "Iterations"},
      {"Paint", [](const CVal& given) { CTaskPaintParams params(given); }, "Mix"},
      {"DataMap", [](const CVal& given) { CDataMap params(given); }, "Colour"},
  };
  for (const SCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    CRef given = EmptyTable();
    given->Add(testCase.key, NewVal(true));
    try {
      testCase.build(*given);
      // ADD_FAILURE does not return, so the remaining classes are still tried after one of them
      // accepts its key.
      ADD_FAILURE() << "no error for " << testCase.key;
    } catch (const CVal::CExNotFound& error) {
      EXPECT_EQ(error.GetMessage(),
                "Error: The parameter '" + testCase.key + "' is not recognized.");
      // The error carries the bare key too, so a handler need not parse the message text.
      EXPECT_EQ(error.GetName(), testCase.key);
    }
  }
}

TEST(TaskParamsGivenTest, GivenValuesAreConvertedToTheDeclaredType) {
  CRef unfoldGiven = EmptyTable();
  // An int for an entry declared as double: 1 is widened to 1.0, and the entry's type changes with
  // it.
  unfoldGiven->Add("Mix", NewVal(1));
  const CTaskUnfoldParams unfold(*unfoldGiven);
  ASSERT_EQ(unfold.Get("Mix")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(unfold.GetDoubleByPath("Mix"), 1.0);
  // Converted in place of the default: the schema order is kept.
  EXPECT_EQ(unfold.GetTable().GetEntry(2).key, "Mix");

  CRef rasterGiven = EmptyTable();
  rasterGiven->Add("Width", NewVal(1024));
  const CTaskRasterExportParams raster(*rasterGiven);
  ASSERT_EQ(raster.Get("Width")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(raster.GetDoubleByPath("Width"), 1024.0);

  CRef psGiven = EmptyTable();
  psGiven->Add("SizeX", NewVal(200));
  const CTaskPSExport::CParams ps(*psGiven);
  ASSERT_EQ(ps.Get("SizeX")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(ps.GetDoubleByPath("SizeX"), 200.0);
}

TEST(TaskParamsGivenTest, ValueThatDoesNotConvertIsABadType) {
  CRef unfoldGiven = EmptyTable();
  // The opposite direction is refused even where nothing would be lost: 3.0 does not become 3.
  unfoldGiven->Add("Iterations", NewVal(3.0));
  try {
    CTaskUnfoldParams params(*unfoldGiven);
    ADD_FAILURE() << "a double was accepted for an int";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "Iterations");
    EXPECT_EQ(error.GetExpected(), CVal::TYPE_INT);
    EXPECT_EQ(error.GetPresent(), CVal::TYPE_DOUBLE);
  }

  CRef psGiven = EmptyTable();
  psGiven->Add("Flags", NewVal(3.0));
  EXPECT_THROW(CTaskPSExport::CParams params(*psGiven), CVal::CExBadType);
}

TEST(TaskParamsGivenTest, KeysWithoutDefaultKeepTheirGivenValueAndType) {
  CRef given = EmptyTable();
  given->Add("IDs", NewVal(std::vector<int>{4, 2, 9}));
  // Keys that start with two underscores are exempt from the check against the schema, so callers
  // can carry their own data in the table.
  given->Add("__Private", NewVal(std::string("kept")));
  // Nested keys are not validated.
  given->Add("ExportVertIDs.Unheard", NewVal(3));
  const CTaskUnfoldParams params(*given);
  EXPECT_EQ(params.GetIntsByPath("IDs"), (std::vector<int>{4, 2, 9}));
  EXPECT_EQ(params.GetStringByPath("__Private"), "kept");
  EXPECT_EQ(params.GetIntByPath("ExportVertIDs.Unheard"), 3);
  // The defaults first, then the given keys that have none.
  const CTable& table = params.GetTable();
  // Seven Unfold defaults fill entries 0 to 6 and the three given keys follow in the order they
  // were added. The dotted key counts once, as the table ExportVertIDs.
  ASSERT_EQ(table.Size(), 10u);
  EXPECT_EQ(table.GetEntry(7).key, "IDs");
  EXPECT_EQ(table.GetEntry(8).key, "__Private");
  EXPECT_EQ(table.GetEntry(9).key, "ExportVertIDs");
}

TEST(TaskParamsGivenTest, OnlyDoubleUnderscoreKeysGiveOnlyThoseBesideTheDefaults) {
  CRef given = EmptyTable();
  given->Add("__Caller", NewVal(12));
  const CTaskInitParams params(*given);
  // Init has no default entries, so the one private key makes up the whole table.
  ASSERT_EQ(params.GetTable().Size(), 1u);
  EXPECT_EQ(params.GetIntByPath("__Caller"), 12);
}

TEST(TaskParamsGivenTest, DeformTakesTheGivenOptimizeTableAsItIs) {
  CRef given = EmptyTable();
  given->Add("Optimize.Iterations", NewVal(7));
  given->Add("Optimize.NotAnOptimizeKey", NewVal(true));
  const CTaskDeform::CParams params(*given);
  const CTable& optimize = params.GetTableByPath("Optimize");
  // Optimize is not marked as a default in Deform's schema, so nothing is merged into the given
  // table: it keeps its two keys, without the Mix or RoomSpace that CTaskOptimizeParams would add.
  ASSERT_EQ(optimize.Size(), 2u);
  EXPECT_EQ(params.GetIntByPath("Optimize.Iterations"), 7);
  EXPECT_TRUE(params.GetBoolByPath("Optimize.NotAnOptimizeKey"));
}

TEST(TaskParamsGivenTest, ExportSchemaLetsTheApplicationsNestedKeysThrough) {
  // The export task completes its own given value against the schema.
  CRef given = EmptyTable();
  given->Add(NParamSchema::NExport::kFile_Path, NewVal(std::string("out.obj")));
  given->Add(NParamSchema::NExport::kFile_FBX_DontRecycleUVElements, NewVal(true));
  // The schema step is called directly because CTaskExportParams cannot be built from a table.
  // Below File.FBX the schema declares only Compatibilty, yet the other key passes, since checking
  // stops at the top level.
  const CRef params = NTaskParams::ApplySchemaToCopy(CTaskExportParams::MakeSchema(), *given);
  EXPECT_EQ(params->GetStringByPath("File.Path"), "out.obj");
  EXPECT_TRUE(params->GetBoolByPath("File.FBX.DontRecycleUVElements"));
}

TEST(TaskParamsGivenTest, TheGivenValueIsNeverChanged) {
  CRef given = EmptyTable();
  given->Add("Mix", NewVal(1));
  given->Add("IDs", NewVal(std::vector<int>{1}));
  // Keeps hold of the entry itself, so its identity, type, stamp and parent can be compared after
  // the parameters have been changed.
  const CRef mix = given->Get("Mix");
  const std::uint32_t givenVersion = given->GetVersion();
  const std::uint32_t mixVersion = mix->GetVersion();

  CTaskUnfoldParams params(*given);
  // Mix was converted on the way in, while IDs was taken over unconverted. Writing through both
  // references checks that neither path leaves params sharing storage with the given table.
  params.GetDoubleRefByPath("Mix") = 0.25;
  params.GetIntsRefByPath("IDs").push_back(2);

  // Stamps and pointers are compared as well as values, so replacing an entry by an equal one
  // would be noticed too.
  EXPECT_EQ(given->GetVersion(), givenVersion);
  EXPECT_EQ(given->Get("Mix").Get(), mix.Get());
  EXPECT_EQ(mix->GetType(), CVal::TYPE_INT);
  EXPECT_EQ(mix->GetVersion(), mixVersion);
  EXPECT_EQ(mix->GetParent(), given.Get());
  EXPECT_EQ(given->GetIntsByPath("IDs"), std::vector<int>{1});
}

TEST(TaskParamsGivenTest, EarlierParametersNeverLeakIntoLaterDefaults) {
  CRef given = EmptyTable();
  given->Add("Mix", NewVal(0.5));
  given->Add("Iterations", NewVal(9));
  const CTaskOptimizeParams first(*given);
  EXPECT_DOUBLE_EQ(first.GetDoubleByPath("Mix"), 0.5);

  // If constructors filled in a schema kept from an earlier call, these two would show 0.5 and 9
  // instead of 1.0 and 2.
  const CTaskOptimizeParams fromEmpty(*EmptyTable());
  const CTaskOptimizeParams fromMask(CVal::FLAG_ADD_DEFAULT);
  for (const CVal* params : std::vector<const CVal*>{&fromEmpty, &fromMask}) {
    EXPECT_DOUBLE_EQ(params->GetDoubleByPath("Mix"), 1.0);
    EXPECT_EQ(params->GetIntByPath("Iterations"), 2);
  }
}

// ---- Clone ----------------------------------------------------------------------------

TEST(TaskParamsCloneTest, CloneKeepsTheClassAndIsIndependent) {
  // Placing the original in a holder gives it a parent, without which the check that the clone has
  // none would prove nothing.
  CRef holder = EmptyTable();
  holder->Add("Params", CRef(new CTaskUnfoldParams(CVal::FLAG_ADD_DEFAULT)));
  const CVal& original = *holder->Get("Params");
  ASSERT_EQ(original.GetParent(), holder.Get());

  const CRef clone(original.Clone());
  ASSERT_NE(dynamic_cast<CTaskUnfoldParams*>(clone.Get()), nullptr);
  EXPECT_EQ(clone->GetParent(), nullptr);
  // The clone takes over the stamp of the original instead of starting with a new one.
  EXPECT_EQ(clone->GetVersion(), original.GetVersion());
  EXPECT_EQ(clone->GetFlags(), original.GetFlags());
  EXPECT_TRUE(*clone == original);
  // The clone's entries must point at the clone; a copied pointer would still lead to the
  // original.
  EXPECT_EQ(clone->Get("Mix")->GetParent(), clone.Get());

  clone->GetDoubleRefByPath("Mix") = 0.5;
  EXPECT_DOUBLE_EQ(original.GetDoubleByPath("Mix"), 1.0);
}

// CTaskUnfoldParams is left to the test above. A class without its own Clone would come back as
// one of its bases.
TEST(TaskParamsCloneTest, EveryClassClonesToItself) {
  const std::vector<CRef> values = {
      CRef(new CDataMap(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskOptimizeParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskImportParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskExportParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskInitParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskRasterExportParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskDeform::CParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskPaintParams(CVal::FLAG_ADD_DEFAULT)),
      CRef(new CTaskPSExport::CParams(CVal::FLAG_ADD_DEFAULT)),
  };
  for (const CRef& value : values) {
    const CRef clone(value->Clone());
    // typeid on the dereferenced values yields the dynamic class, and an exact match is stricter
    // than dynamic_cast, which would also accept a derived class.
    EXPECT_EQ(typeid(*clone), typeid(*value)) << CVal::ClassName(typeid(*value));
    EXPECT_TRUE(*clone == *value) << CVal::ClassName(typeid(*value));
  }
}

// ---- Typed accessors --------------------------------------------------------------------

TEST(TaskParamsAccessorTest, PrimTypeReadsAndWritesTheName) {
  CTaskUnfoldParams unfold(CVal::FLAG_ADD_DEFAULT);
  EXPECT_EQ(unfold.GetPrimType(), PRIMTYPE_ISLAND);
  unfold.SetPrimType(PRIMTYPE_EDGE);
  EXPECT_EQ(unfold.GetStringByPath("PrimType"), "Edge");
  EXPECT_EQ(unfold.GetPrimType(), PRIMTYPE_EDGE);

  CTaskOptimizeParams optimize(CVal::FLAG_ADD_DEFAULT);
  EXPECT_EQ(optimize.GetPrimType(), PRIMTYPE_ISLAND);
  const std::uint32_t before = optimize.GetVersion();
  // The value 7 is stored under the name "Default" in place of "Island" and raises no error, and
  // the write still moves the stamp.
  optimize.SetPrimType(static_cast<PRIMTYPES>(7));
  EXPECT_EQ(optimize.GetStringByPath("PrimType"), "Default");
  EXPECT_NE(optimize.GetVersion(), before);

  CRef given = EmptyTable();
  given->Add("PrimType", NewVal(std::string("Hexagon")));
  // Reading is as lenient as writing: a string that names no primitive type passes the
  // constructor, because its type is right, and then reads as PRIMTYPE_DEFAULT.
  EXPECT_EQ(CTaskOptimizeParams(*given).GetPrimType(), PRIMTYPE_DEFAULT);
}

TEST(TaskParamsAccessorTest, PrimTypeNeverCreatesTheEntry) {
  CTaskUnfoldParams params(CVal::FLAG_ADD_DEFAULT);
  params.Remove("PrimType");
  EXPECT_THROW(params.GetPrimType(), CVal::CExNotFound);
  // The setter needs the entry to exist and throws otherwise, so a removed PrimType stays removed.
  EXPECT_THROW(params.SetPrimType(PRIMTYPE_VERTEX), CVal::CExNotFound);
  EXPECT_FALSE(params.Exists("PrimType"));

  CRef given = EmptyTable();
  given->Add("PrimType", NewVal(3));
  EXPECT_THROW(CTaskOptimizeParams params2(*given), CVal::CExBadType);
  CRef wrongType = EmptyTable();
  wrongType->Add("PrimType", NewVal(3));
  // The constructor above already refuses an int, because PrimType has a string default. Calling
  // the shared functions on a plain table is how the accessors' own type check is reached.
  EXPECT_THROW(NTaskParams::GetPrimType(*wrongType), CVal::CExBadType);
  EXPECT_THROW(NTaskParams::SetPrimType(*wrongType, PRIMTYPE_EDGE), CVal::CExBadType);
}

TEST(TaskParamsAccessorTest, StartIsZeroUnlessGiven) {
  // Start is declared without a default, so the new object has no such entry and the 0.0 comes
  // from the getter.
  EXPECT_DOUBLE_EQ(CTaskOptimizeParams(CVal::FLAG_ADD_DEFAULT).GetStart(), 0.0);
  CRef given = EmptyTable();
  given->Add("Start", NewVal(3));
  // For the same reason the constructor leaves the given 3 as an int, and GetStart does the
  // widening to 3.0.
  EXPECT_DOUBLE_EQ(CTaskOptimizeParams(*given).GetStart(), 3.0);
  CRef notANumber = EmptyTable();
  notANumber->Add("Start", NewVal(std::string("soon")));
  // The string passes the constructor, which converts only entries that have a default; the
  // exception comes from GetStart.
  EXPECT_THROW(CTaskOptimizeParams(*notANumber).GetStart(), CVal::CExBadType);
}

TEST(TaskParamsAccessorTest, BrushStrokesAreNumberedClones) {
  CTaskUnfoldParams unfold(CVal::FLAG_ADD_DEFAULT);
  CTaskOptimizeParams optimize(CVal::FLAG_ADD_DEFAULT);
  // Neither Unfold nor Optimize puts BrushStroke among its defaults, so the first AddBrushStroke
  // has to create the table.
  ASSERT_FALSE(unfold.Exists("BrushStroke"));
  const std::vector<double> radii = {1.0, 2.5, 4.0};
  for (double radius : radii) {
    // This brush is a local that ends with each pass of the loop, so the parameters must keep a
    // copy of it and not a reference.
    const CBrush brush(radius, 0.5, CRef());
    unfold.AddBrushStroke(brush);
    optimize.AddBrushStroke(brush);
  }
  for (const CVal* params : std::vector<const CVal*>{&unfold, &optimize}) {
    const CTable& strokes = params->GetTableByPath("BrushStroke");
    ASSERT_EQ(strokes.Size(), radii.size());
    for (std::size_t i = 0; i < radii.size(); ++i) {
      // Numbering starts at 0 and follows the order of the calls: the stroke of radius 2.5 is
      // Brush1.
      EXPECT_EQ(strokes.GetEntry(i).key, "Brush" + std::to_string(i));
      const auto* brush = dynamic_cast<const CBrush*>(strokes.At(i).Get());
      ASSERT_NE(brush, nullptr);
      EXPECT_DOUBLE_EQ(brush->GetRadius(), radii[i]);
    }
  }
  // Clones, not shared: the two parameter values hold separate brushes.
  EXPECT_NE(unfold.Get("BrushStroke.Brush0").Get(), optimize.Get("BrushStroke.Brush0").Get());
  // The strokes survive a clone of the parameters with their class.
  const CRef clone(unfold.Clone());
  EXPECT_NE(dynamic_cast<const CBrush*>(clone->Get("BrushStroke.Brush2").Get()), nullptr);
}

TEST(TaskParamsAccessorTest, BrushStrokesGivenByACallerAreCompleted) {
  // The paint parameters default BrushStroke to an empty table; given strokes
  // are taken over with their class.
  CRef given = EmptyTable();
  // Unlike Deform's Optimize table, BrushStroke has a default here that the given table must
  // replace, and the stroke inside must come through as a CBrush and not as a plain table.
  given->Add("BrushStroke.Brush0", CRef(new CBrush(3.0, 0.25, CRef())));
  const CTaskPaintParams paint(*given);
  const auto* brush = dynamic_cast<const CBrush*>(paint.Get("BrushStroke.Brush0").Get());
  ASSERT_NE(brush, nullptr);
  EXPECT_DOUBLE_EQ(brush->GetRadius(), 3.0);
}

// ---- Declarations ---------------------------------------------------------------------------

TEST(TaskParamDeclTest, DeclarationsAddressTheirKeys) {
  CTaskUnfoldParams unfold(CVal::FLAG_ADD_DEFAULT);
  // Lookup goes by key alone. Optimize and Unfold start Iterations at 2 and 1, yet the Optimize
  // declaration below finds the entry of an Unfold object.
  EXPECT_TRUE(unfold.Exists(NParamSchema::NUnfold::kStopIfOutOFDomain));
  EXPECT_TRUE(
      unfold.Exists(NParamSchema::NOptimize::kIterations));  // the default text plays no part
  EXPECT_FALSE(unfold.Exists(NParamSchema::NUnfold::kBorderIntersections));
  // Enable stores the default from the declaration, which is true for this key, so no value needs
  // to be passed.
  unfold.Enable(NParamSchema::NUnfold::kBorderIntersections);
  EXPECT_TRUE(unfold.GetBoolByPath("BorderIntersections"));
  // A declared table followed by its member, as the builders order them.
  unfold.Enable(NParamSchema::NUnfold::kExportVertIDs);
  unfold.Enable(NParamSchema::NUnfold::kExportVertIDs_UseImportedPolygonUVW);
  EXPECT_TRUE(unfold.GetBoolByPath("ExportVertIDs.UseImportedPolygonUVW"));
}

}  // namespace
}  // namespace NTZR
