/*
 * Covers what the editing parameter classes do with given values: which spellings and types they
 * accept, how a given value takes the place of a default, and what SetPrimType may change. Most
 * tests build a small table, construct a parameter class from it and read the result back by path.
 * Failures are expected at construction, or at the SetPrimType call, as typed exceptions.
 */
#include "engine/editingparams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "value/paramschema.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

CRef TableWith(const std::string& key, const CRef& value) {
  CRef table = EmptyTable();
  table->Add(key, value);
  return table;
}

// Lists the top-level keys in iteration order, so a comparison checks order as well as presence.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

// TParams must be constructible from a table. Only CExNotFound is caught, so an exception of an
// unrelated type escapes and fails the test.
template <class TParams>
void ExpectRejected(const std::string& key) {
  try {
    TParams params(*TableWith(key, NTZR::NewVal(true)));
    ADD_FAILURE() << key << " was accepted";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The parameter '" + key + "' is not recognized.");
  }
}

TEST(EditingParams, HideAndIslandGroupSpellDeselectWithASmallS) {
  ExpectRejected<NTZR::CTaskHideParams>("DeSelect");
  ExpectRejected<NTZR::CTaskIslandGroupParams>("DeSelect");

  const NTZR::CTaskHideParams hide(*TableWith("Deselect", NTZR::NewVal(true)));
  EXPECT_TRUE(hide.IsEnabled(NTZR::NParamSchema::NHide::kDeselect));
  const NTZR::CTaskIslandGroupParams group(*TableWith("Deselect", NTZR::NewVal(true)));
  EXPECT_TRUE(group.IsEnabled(NTZR::NParamSchema::NIslandGroup::kDeselect));
}

TEST(EditingParams, CutAndWeldSetPrimType) {
  NTZR::CTaskCutParams cut(CVal::FLAG_ADD_DEFAULT);
  cut.SetPrimType(NTZR::PRIMTYPE_POLYGON);
  EXPECT_EQ(cut.GetStringByPath("PrimType"), "Polygon");
  // A value of 7 is written as the text Default and does not throw.
  cut.SetPrimType(static_cast<NTZR::PRIMTYPES>(7));
  EXPECT_EQ(cut.GetStringByPath("PrimType"), "Default");

  NTZR::CTaskWeldParams weld(CVal::FLAG_ADD_DEFAULT);
  weld.SetPrimType(NTZR::PRIMTYPE_VERTEX);
  EXPECT_EQ(weld.GetStringByPath("PrimType"), "Vertex");
  // The default mode is untouched by the change of PrimType.
  EXPECT_EQ(weld.GetStringByPath("Mode"), "All");

  // SetPrimType never creates the entry, and wants a string.
  weld.Remove("PrimType");
  EXPECT_THROW(weld.SetPrimType(NTZR::PRIMTYPE_EDGE), CVal::CExNotFound);
  EXPECT_FALSE(weld.Exists("PrimType"));
  // Adding under an existing key replaces the string with an int, which sets up the wrong type for
  // the next call.
  cut.Add("PrimType", NTZR::NewVal(2));
  EXPECT_THROW(cut.SetPrimType(NTZR::PRIMTYPE_EDGE), CVal::CExBadType);
}

TEST(EditingParams, MergingPolicyIsAnIntThatCallersMayReplace) {
  // 0x2022 is 8226, so the check cannot pass by reading the default, 8322.
  const NTZR::CTaskIslandPropertiesParams given(*TableWith("MergingPolicy", NTZR::NewVal(0x2022)));
  EXPECT_EQ(given.GetIntByPath(NTZR::NParamSchema::NIslandProperties::kMergingPolicy), 0x2022);
  EXPECT_EQ(NTZR::kDefaultPropertiesMergingPolicy, 8322);

  // The double holds a whole number that an int could store, yet it is refused: the type decides,
  // not the value.
  EXPECT_THROW(
      NTZR::CTaskIslandGroupParams params(*TableWith("MergingPolicy", NTZR::NewVal(8322.0))),
      CVal::CExBadType);
}

TEST(EditingParams, PropertyTablesPassThroughUnvalidated) {
  CRef properties = EmptyTable();
  // The dot makes a nested table, Pack with MarginSize inside, which is why the value is later
  // read as Properties.Pack.MarginSize.
  properties->Add("Pack.MarginSize", NTZR::NewVal(0.02));
  properties->Add("AnyKey", NTZR::NewVal(1));
  CRef given = TableWith("Properties", properties);
  given->Add("IslandIDs", NTZR::NewVal(std::vector<int>{3, 1}));
  const NTZR::CTaskIslandPropertiesParams params(*given);
  // Entries with a default come first, then the others in the order they were given, so
  // MergingPolicy leads although it was not given.
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"MergingPolicy", "Properties", "IslandIDs"}));
  EXPECT_DOUBLE_EQ(params.GetDoubleByPath("Properties.Pack.MarginSize"), 0.02);
  EXPECT_EQ(params.GetIntsByPath(NTZR::NParamSchema::NIslandProperties::kIslandIDs),
            (std::vector<int>{3, 1}));
  // The parameters hold a copy: the caller's table stays its own.
  properties->Add("AnyKey", NTZR::NewVal(2));
  EXPECT_EQ(params.GetIntByPath("Properties.AnyKey"), 1);
}

TEST(EditingParams, GivenStringsReplaceStringDefaults) {
  const NTZR::CTaskUVSetParams uvSet(*TableWith("Mode", NTZR::NewVal(std::string("Rename"))));
  EXPECT_EQ(uvSet.GetStringByPath(NTZR::NParamSchema::NUVSet::kMode), "Rename");
  // An int is not turned into text to fit a string default.
  EXPECT_THROW(NTZR::CTaskConstrainParams params(*TableWith("Mode", NTZR::NewVal(1))),
               CVal::CExBadType);
}

}  // namespace
