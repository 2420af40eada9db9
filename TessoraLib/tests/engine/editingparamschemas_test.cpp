// The schemas and defaults of the selection, pack, move and editing parameter
// classes, each compared whole: key spelling, order, type, flags and value.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/editingparams.h"
#include "engine/packparams.h"
#include "engine/selectparams.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Handed to a class's constructor in place of a table, to build the parameters from their defaults
// alone.
constexpr std::uint32_t kAddDefault = CVal::FLAG_ADD_DEFAULT;

// One line "path type flags" per entry, in pre-order, so that order, nesting,
// spelling, types and the presence of a default all show in one list.
void DescribeSchema(const CVal& table, const std::string& prefix, std::vector<std::string>& lines) {
  const NTZR::CTable& entries = table.GetTable();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The first star gives the CRef stored in the table, the second the value it refers to.
    const CVal& value = **it;
    const std::string path = prefix + it.Key();
    // Gives lines such as "Loop.MaxNum int 4". The number is the raw flags of the entry itself,
    // not those of its parent.
    lines.push_back(path + " " + CVal::TypeName(value.GetType()) + " " +
                    std::to_string(value.GetFlags()));
    // Recursing after the table's own line puts a parent ahead of its children. An empty table,
    // such as Arc, adds just its own line.
    if (value.IsTable()) DescribeSchema(value, path + ".", lines);
  }
}

// Starts with an empty prefix, so top-level paths have no leading dot. The root table gets no line
// of its own, and its flags need a separate check.
std::vector<std::string> DescribeSchema(const CRef& schema) {
  std::vector<std::string> lines;
  DescribeSchema(*schema, "", lines);
  return lines;
}

// Returns the top-level keys in iteration order and does not descend into nested tables.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

// Entries are kept in a vector of pairs and not in a map, because the order of the defaults is
// part of what is tested.
struct CEntry {
  std::string key;
  CRef value;
};

// Adds the entries in the order listed, so the key order of the result is that of the vector. An
// empty vector gives an empty table, the expected result for classes without defaults.
CRef MakeTable(const std::vector<CEntry>& entries) {
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (const CEntry& entry : entries) table->Add(entry.key, entry.value);
  return table;
}

// Makes a new value on each call, so the expected Scaling and Rotate tables are two separate
// objects.
CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// One parameter class together with what is expected of it. The functions hide the concrete type,
// so that classes of different types fit in one vector and every test can loop over them.
struct CParamClass {
  // Used for SCOPED_TRACE, so that a failure inside a loop tells which class it concerns.
  std::string name;
  std::function<CRef()> makeSchema;
  // Builds the parameters from the flag mask, with no table given.
  std::function<CRef()> makeDefaults;
  // Builds the parameters from a caller's table and throws when the class rejects a key.
  std::function<CRef(const CVal&)> makeFromGiven;
  // Expected output of DescribeSchema, in pre-order, nested entries included.
  std::vector<std::string> schema;
  // Expected default table, top level only and in order.
  std::vector<CEntry> defaults;
};

// Binds the class T to its expectations. T needs a static MakeSchema that can be called without
// arguments, a constructor taking a flag mask and one taking a given table. The lambdas capture
// nothing, as T is fixed at compile time, and each call makes a new object that goes straight into
// a CRef.
template <class T>
CParamClass Describe(std::string name, std::vector<std::string> schema,
                     std::vector<CEntry> defaults) {
  return {std::move(name),
          [] { return T::MakeSchema(); },
          [] { return CRef(new T(kAddDefault)); },
          [](const CVal& given) { return CRef(new T(given)); },
          std::move(schema),
          std::move(defaults)};
}

// The expected schema and defaults of each class. A new parameter, or a changed flag or default,
// has to be entered here at the position where the schema declares it. The list is rebuilt on
// every call, so the tests do not share the expected default values.
std::vector<CParamClass> AllClasses() {
  using namespace NTZR;
  // A top-level line ending in 4 has a matching entry in the defaults, and one ending in 2 has
  // none. In the pack class, for example, RootGroup is "string 4" and appears among the defaults,
  // while StepSize is "int 2" and does not. A 4 below a table marked 2 does not surface:
  // Loop.MaxNum ends in 4, but Loop ends in 2, so the defaults of the select class hold PrimType
  // alone.
  return {
      Describe<CTaskSelectParams>("select",
                                  {"PrimType string 4",
                                   "IDs ints 2",
                                   "Null bool 2",
                                   "All bool 2",
                                   "List bool 2",
                                   "EdgesAsPolyAndPolySideIDs bool 2",
                                   "Names strings 2",
                                   "ShortestPath table 2",
                                   "ShortestPath.StartID int 2",
                                   "ShortestPath.EndID int 2",
                                   "PolyArea table 2",
                                   "PolyArea.AbsoluteAngle double 2",
                                   "PolyArea.RelativeAngle double 2",
                                   "PolyArea.SmoothMix double 2",
                                   "PolyArea.SmoothIterations double 2",
                                   "Loop table 2",
                                   "Loop.MaxNum int 4",
                                   "Loop.MaxAngle double 4",
                                   "Loop.GeometryBased bool 2",
                                   "Select bool 2",
                                   "DeSelect bool 2",
                                   "Mirror bool 2",
                                   "XYZSpace bool 2",
                                   "Highlight bool 2",
                                   "KeepHighlighted bool 2",
                                   "Grow bool 2",
                                   "UnGrow bool 2",
                                   "ResetBefore bool 2",
                                   "ResetBeforeIfUnselected bool 2",
                                   "Highlighted bool 2",
                                   "FilterIslandVisible bool 2",
                                   "FilterIslandSelected bool 2",
                                   "Raycast bool 2",
                                   "AutoHideIslands bool 2",
                                   "Border bool 2",
                                   "Parallel bool 2",
                                   "Selected bool 2",
                                   "Crossing bool 2",
                                   "Arc table 2",
                                   "Objects strings 2",
                                   "PolyGroups strings 2",
                                   "Materials strings 2",
                                   "SmoothingGroups ints 2",
                                   "InterpretIDsUsingOriginalUVWPolys bool 2",
                                   "ExtremitiesFinder table 2",
                                   "Network table 2",
                                   "Segmentation table 2",
                                   "SharpestEdges table 2",
                                   "WorkingSetPrimType string 2",
                                   "PyramidalFrustum table 2",  // made on the way
                                   "PyramidalFrustum.Section doubles 2",
                                   "PyramidalFrustum.SectionNormal vector3d 2",
                                   "PyramidalFrustum.Height double 2",
                                   "PyramidalFrustum.Apex vector3d 2",
                                   "Organic table 2",
                                   "Organic.SegAmount double 2",
                                   "Organic.UsePipesCutter bool 2",
                                   "ProtectMapName string 2",
                                   "ReturnEdgesSel bool 2",
                                   "Auto table 2",
                                   "Auto.ReWeld table 2",  // made on the way
                                   "Auto.ReWeld.Threshold double 2",
                                   "Auto.ReWeld.PolyMax int 2",
                                   "Auto.Skeleton table 2",
                                   "Auto.Skeleton.SegLevels ints 2",
                                   "Auto.Box table 2",  // made on the way
                                   "Auto.Box.ActiveEdges strings 2",
                                   "Auto.QuasiDevelopable table 2",
                                   "Auto.QuasiDevelopable.Developability double 2",
                                   "Auto.QuasiDevelopable.IslandPolyNBMin int 2",
                                   "Auto.QuasiDevelopable.AreaMinRatio double 2",
                                   "Auto.QuasiDevelopable.FitCones bool 2",
                                   "Auto.QuasiDevelopable.Straighten bool 2",
                                   "Auto.QuasiDevelopable.IslandsNB int 2",
                                   "Auto.SharpEdges table 2",  // made on the way
                                   "Auto.SharpEdges.AngleMin double 2",
                                   "Auto.Spectral table 2",  // made on the way
                                   "Auto.Spectral.Vectors int 2"},
                                  {{"PrimType", NewVal(std::string("Default"))}}),
      Describe<CTaskPackParams>("pack",
                                {"DisplayLevel int 2",
                                 "ProcessIslandSelection bool 2",
                                 "PostLayoutScalingProcessIslandSelection bool 2",
                                 "ProcessTileSelection bool 4",
                                 "RecursionDepth int 4",
                                 "RootGroup string 4",
                                 "Translate bool 2",
                                 "LayoutScalingMode int 2",
                                 "Scaling table 4",
                                 "Scaling.Mode int 2",
                                 "Scaling.SpecifiedScale double 2",
                                 "Rotate table 4",
                                 "Rotate.Mode int 2",
                                 "Rotate.Min double 2",
                                 "Rotate.Max double 2",
                                 "Rotate.Step double 2",
                                 "MaxMutations int 2",
                                 "Resolution int 2",
                                 "Accuracy double 2",
                                 "SpacingSize double 2",
                                 "MarginSize double 2",
                                 "StepSize int 2"},
                                {{"ProcessTileSelection", NewVal(false)},
                                 {"RecursionDepth", NewVal(1)},
                                 {"RootGroup", NewVal(std::string("RootGroup"))},
                                 {"Scaling", EmptyTable()},
                                 {"Rotate", EmptyTable()}}),
      Describe<CTaskMoveParams>("move",
                                {"PrimType string 2", "Mode string 2", "Transform matrix3d 2",
                                 "UseIslandSelection bool 4"},
                                {{"UseIslandSelection", NewVal(true)}}),
      Describe<CTaskCutParams>("cut", {"PrimType string 4", "IDs ints 2"},
                               {{"PrimType", NewVal(std::string("Edge"))}}),
      Describe<CTaskWeldParams>(
          "weld", {"PrimType string 4", "Mode string 4", "IDs ints 2"},
          {{"PrimType", NewVal(std::string("Edge"))}, {"Mode", NewVal(std::string("All"))}}),
      Describe<CTaskHideParams>(
          "hide",
          {"PrimType string 4", "Hide bool 2", "Isolate bool 2", "Show bool 2", "UseList ints 2",
           "UseSelection bool 2", "UseAll bool 2", "Deselect bool 2"},
          {{"PrimType", NewVal(std::string("Vertex"))}}),
      Describe<CTaskConstrainParams>(
          "constrain", {"PrimType string 4", "Mode string 4"},
          {{"PrimType", NewVal(std::string("Vertex"))}, {"Mode", NewVal(std::string("Pin"))}}),
      Describe<CTaskIslandGroupParams>(
          "island group",
          {"IslandIDs ints 2", "IslandByPolygonIDs ints 2", "Properties table 2",
           "IDsTransfer bool 2", "AutoDelete bool 2", "Mode string 4", "GroupPath string 2",
           "GroupPaths strings 2", "Deselect bool 2", "TileRows int 2", "TileColumns int 2",
           "UseTileSelection bool 2", "UseIslandSelection bool 2", "UseTileLocks bool 2",
           "UseIslandLocks bool 2", "MergingPolicy int 4"},
          {{"Mode", NewVal(std::string("DefineGroup"))}, {"MergingPolicy", NewVal(8322)}}),
      Describe<CTaskIslandPropertiesParams>("island properties",
                                            {"IslandIDs ints 2", "IslandByPolygonIDs ints 2",
                                             "Properties table 2", "MergingPolicy int 4"},
                                            {{"MergingPolicy", NewVal(8322)}}),
      Describe<CTaskTopoCopyParams>("topology copy", {"Mode string 2", "AreaThreshold double 2"},
                                    {}),
      Describe<CTaskUVSetParams>("UV set", {"Mode string 4", "Name string 2"},
                                 {{"Mode", NewVal(std::string("SetCurrent"))}}),
      Describe<CTaskXYZToUVWParams>("XYZ to UVW", {"UseIslandSelection bool 2", "Rescale bool 2"},
                                    {}),
  };
}

// Compares the complete list of lines, so a missing, extra, moved, misspelt or retyped entry
// fails, at whatever depth it sits.
TEST(EditingParamSchemas, SchemaHasTheDeclaredEntriesInOrder) {
  for (const CParamClass& paramClass : AllClasses()) {
    SCOPED_TRACE(paramClass.name);
    const CRef schema = paramClass.makeSchema();
    // The listing starts below the root, so the root's flags are checked here.
    EXPECT_EQ(schema->GetFlags(), CVal::FLAG_NONE);
    EXPECT_EQ(DescribeSchema(schema), paramClass.schema);
    // A schema is never shared: completing parameters writes into it.
    EXPECT_NE(paramClass.makeSchema().Get(), schema.Get());
  }
}

// Builds the defaults in two ways, from the flag mask and from an empty given table, and expects
// the same table from both.
TEST(EditingParamSchemas, DefaultsAreTheWholeDefaultTable) {
  for (const CParamClass& paramClass : AllClasses()) {
    SCOPED_TRACE(paramClass.name);
    const CRef expected = MakeTable(paramClass.defaults);
    const CRef fromMask = paramClass.makeDefaults();
    const CRef fromEmpty = paramClass.makeFromGiven(*EmptyTable());
    // Both results go through identical checks, so neither way of construction can drift from the
    // other.
    for (const CRef& defaults : {fromMask, fromEmpty}) {
      // Compared ahead of the values because a mismatch here prints both key lists, whereas the
      // check below reports only that the tables differ.
      EXPECT_EQ(Keys(*defaults), Keys(*expected));
      EXPECT_TRUE(*defaults == *expected);
      // The result carries no flags at its root, even when it was built from the flag mask.
      EXPECT_EQ(defaults->GetFlags(), CVal::FLAG_NONE);
      // The class survives cloning, and the clone is a separate value.
      const CRef clone(defaults->Clone());
      // Looks at the type of the object itself and not of the handle, so a Clone that fell back to
      // a plain table would fail even with equal contents.
      EXPECT_EQ(typeid(*clone), typeid(*defaults));
      EXPECT_TRUE(*clone == *defaults);
      // A clone starts outside any table, without a parent.
      EXPECT_EQ(clone->GetParent(), nullptr);
    }
  }
}

// Uses two keys that differ in the leading double underscore alone, so it is the prefix that
// decides between rejection and acceptance.
TEST(EditingParamSchemas, EveryClassRejectsAnUndeclaredKeyAndPassesPrivateOnes) {
  for (const CParamClass& paramClass : AllClasses()) {
    SCOPED_TRACE(paramClass.name);
    // Colour is in none of the schemas listed above, so a single key serves for all classes.
    const CRef unknown = MakeTable({{"Colour", NTZR::NewVal(1)}});
    try {
      // The result is dropped because the constructor is expected to throw. Reaching the next line
      // is the failure.
      paramClass.makeFromGiven(*unknown);
      ADD_FAILURE() << "an undeclared key was accepted";
    } catch (const CVal::CExNotFound& error) {
      // The message has to name the offending key, since that is what tells a caller which entry
      // to correct.
      EXPECT_EQ(error.GetMessage(), "Error: The parameter 'Colour' is not recognized.");
    }
    const CRef privateKey = MakeTable({{"__Colour", NTZR::NewVal(1)}});
    const CRef params = paramClass.makeFromGiven(*privateKey);
    // The private entry is kept with its value, not silently dropped.
    EXPECT_EQ(params->GetIntByPath("__Colour"), 1);
  }
}

}  // namespace
