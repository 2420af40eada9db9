/*
 * Exercises the parameter table of a selection task, from construction to its typed accessors. The
 * tests build a CTaskSelectParams from the flag mask, from a given table or from four option
 * declarations, then compare keys, values or the exception thrown. Results are read back both
 * through the class's accessors and through generic lookups by dotted path, so a change in the
 * stored form shows up even when getter and setter still agree with each other. The tests share
 * only the helpers at the top; each creates its own tables and can run in any order.
 */
#include "engine/selectparams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "value/paramschema.h"

namespace {

using NTZR::CRef;
using NTZR::CTaskSelectParams;
using NTZR::CVal;
namespace NParamSchema = NTZR::NParamSchema;

constexpr std::uint32_t kAddDefault = CVal::FLAG_ADD_DEFAULT;
// The same bits as a signed -1. GetID also returns it for an index past the end, so a stored -1
// and a missing entry look alike; only GetIDsNB tells them apart.
constexpr std::uint32_t kNoID = 0xFFFFFFFFu;

CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Keys come back in iteration order, so comparing the vector checks the order as well as the
// presence of entries.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

TEST(SelectParams, DeselectIsSpelledWithACapitalS) {
  CRef misspelled = EmptyTable();
  misspelled->Add("Deselect", NTZR::NewVal(true));
  try {
    CTaskSelectParams params(*misspelled);
    // FAIL records the failure and returns from the test, so the catch below handles only what the
    // constructor throws.
    FAIL() << "\"Deselect\" was accepted";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The parameter 'Deselect' is not recognized.");
  }

  CRef given = EmptyTable();
  given->Add(NParamSchema::NSelect::kDeSelect, NTZR::NewVal(true));
  const CTaskSelectParams params(*given);
  // PrimType leads although it was not given: defaults come first, and given keys without a
  // default follow.
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"PrimType", "DeSelect"}));
  EXPECT_TRUE(params.IsEnabled(NParamSchema::NSelect::kDeSelect));
}

TEST(SelectParams, OnlyTopLevelKeysAreValidated) {
  CRef given = EmptyTable();
  // A dotted key is a path: this creates the table Auto and puts HandleCutter inside it, which is
  // why the last check of the test finds "Auto" as the key.
  given->Add("Auto.HandleCutter", NTZR::NewVal(true));
  given->Add("Loop", EmptyTable());
  const CTaskSelectParams params(*given);
  EXPECT_TRUE(params.GetBoolByPath(NParamSchema::NSelect::kAuto_HandleCutter));
  // Loop holds no defaults until a caller enables them from their declarations.
  EXPECT_TRUE(params.GetTableByPath(NParamSchema::NSelect::kLoop).IsEmpty());
  EXPECT_FALSE(params.Exists(NParamSchema::NSelect::kLoop_MaxNum));
  // The given table is the caller's and stays as it was.
  EXPECT_EQ(Keys(*given), (std::vector<std::string>{"Auto", "Loop"}));
}

TEST(SelectParams, EnablingADeclarationAddsItsDefault) {
  CTaskSelectParams params(kAddDefault);
  // Neither call enables the table Loop first. Each default arrives with its declared type: 9999
  // reads as an int, 180.0 as a double.
  params.Enable(NParamSchema::NSelect::kLoop_MaxNum);
  params.Enable(NParamSchema::NSelect::kLoop_MaxAngle);
  EXPECT_EQ(params.GetIntByPath(NParamSchema::NSelect::kLoop_MaxNum), 9999);
  EXPECT_DOUBLE_EQ(params.GetDoubleByPath(NParamSchema::NSelect::kLoop_MaxAngle), 180.0);
}

TEST(SelectParams, GivenValuesConvertOnlyWhereADefaultIsDeclared) {
  CRef given = EmptyTable();
  given->Add("PrimType", NTZR::NewVal(2));  // an int cannot become the declared string
  // Conversion happens in the constructor, so the bad type surfaces there and not at the first
  // read.
  EXPECT_THROW(CTaskSelectParams params(*given), CVal::CExBadType);

  // Without a default the given value keeps its own type.
  CRef ints = EmptyTable();
  ints->Add("Objects", NTZR::NewVal(std::vector<int>{1, 2}));
  const CTaskSelectParams params(*ints);
  EXPECT_EQ(params.GetNode("Objects")->GetType(), CVal::TYPE_INTS);
}

TEST(SelectParams, FourOptionConstructor) {
  const CTaskSelectParams select(NParamSchema::NSelect::kSelect, NParamSchema::NSelect::kNull,
                                 NParamSchema::NSelect::kNull, NParamSchema::NSelect::kNull);
  EXPECT_EQ(Keys(select), (std::vector<std::string>{"PrimType", "Select"}));
  EXPECT_TRUE(select.GetBoolByPath("Select"));

  const CTaskSelectParams loop(NParamSchema::NSelect::kHighlight, NParamSchema::NSelect::kLoop,
                               NParamSchema::NSelect::kNull, NParamSchema::NSelect::kNull);
  EXPECT_EQ(Keys(loop), (std::vector<std::string>{"PrimType", "Highlight", "Loop"}));
  EXPECT_TRUE(loop.GetBoolByPath("Highlight"));
  // Loop declares a table, so the option appears as an empty table and not as a bool that is true.
  EXPECT_TRUE(loop.GetTableByPath("Loop").IsEmpty());

  // The third option lies below the second, so a parent is enabled ahead of its member, and the
  // options on either side must survive that.
  const CTaskSelectParams nested(
      NParamSchema::NSelect::kDeSelect, NParamSchema::NSelect::kAuto_QuasiDevelopable,
      NParamSchema::NSelect::kAuto_QuasiDevelopable_FitCones, NParamSchema::NSelect::kMirror);
  EXPECT_TRUE(nested.GetBoolByPath("DeSelect"));
  EXPECT_TRUE(nested.GetBoolByPath("Auto.QuasiDevelopable.FitCones"));
  EXPECT_TRUE(nested.GetBoolByPath("Mirror"));

  // The placeholder is skipped only after the first option.
  const CTaskSelectParams null(NParamSchema::NSelect::kNull, NParamSchema::NSelect::kNull,
                               NParamSchema::NSelect::kNull, NParamSchema::NSelect::kNull);
  EXPECT_EQ(Keys(null), (std::vector<std::string>{"PrimType", "Null"}));
}

TEST(SelectParams, PrimTypeAccessors) {
  CTaskSelectParams params(kAddDefault);
  EXPECT_EQ(params.GetPrimType(), NTZR::PRIMTYPE_DEFAULT);
  params.SetPrimType(NTZR::PRIMTYPE_POLYGON);
  EXPECT_EQ(params.GetStringByPath("PrimType"), "Polygon");
  EXPECT_EQ(params.GetPrimType(), NTZR::PRIMTYPE_POLYGON);
  // Writing through the reference bypasses SetPrimType. The text "Faces" then reads as
  // PRIMTYPE_DEFAULT instead of throwing.
  params.GetStringRefByPath("PrimType") = "Faces";
  EXPECT_EQ(params.GetPrimType(), NTZR::PRIMTYPE_DEFAULT);

  params.Remove("PrimType");
  EXPECT_THROW(params.GetPrimType(), CVal::CExNotFound);
  // This setter only changes an existing entry, unlike SetWorkingSetPrimType, which adds a missing
  // one.
  EXPECT_THROW(params.SetPrimType(NTZR::PRIMTYPE_EDGE), CVal::CExNotFound);
  EXPECT_FALSE(params.Exists("PrimType"));
}

TEST(SelectParams, WorkingSetPrimType) {
  CTaskSelectParams params(kAddDefault);
  EXPECT_EQ(params.GetWorkingSetPrimType(), NTZR::PRIMTYPE_DEFAULT);
  // Reading must not create the entry; the getter answers the default for an absent key.
  EXPECT_FALSE(params.Exists(NParamSchema::NSelect::kWorkingSetPrimType));
  params.SetWorkingSetPrimType(NTZR::PRIMTYPE_ISLAND);
  EXPECT_EQ(params.GetStringByPath(NParamSchema::NSelect::kWorkingSetPrimType), "Island");
  EXPECT_EQ(params.GetNode(NParamSchema::NSelect::kWorkingSetPrimType)->GetFlags(), kAddDefault);
  EXPECT_EQ(params.GetWorkingSetPrimType(), NTZR::PRIMTYPE_ISLAND);

  // The int takes the place of the string, and both accessors refuse it instead of converting or
  // overwriting it.
  params.Add(NParamSchema::NSelect::kWorkingSetPrimType, NTZR::NewVal(3));
  EXPECT_THROW(params.GetWorkingSetPrimType(), CVal::CExBadType);
  EXPECT_THROW(params.SetWorkingSetPrimType(NTZR::PRIMTYPE_EDGE), CVal::CExBadType);
}

TEST(SelectParams, ShortestPathIDs) {
  CTaskSelectParams params(kAddDefault);
  // Each end is looked up on its own, with -1 for one that is absent, so adding the start below
  // leaves the end at -1.
  EXPECT_EQ(params.GetShortestPathStartID(), -1);
  EXPECT_EQ(params.GetShortestPathEndID(), -1);
  params.Add("ShortestPath.StartID", NTZR::NewVal(12));
  EXPECT_EQ(params.GetShortestPathStartID(), 12);
  EXPECT_EQ(params.GetShortestPathEndID(), -1);
  params.Add("ShortestPath.EndID", NTZR::NewVal(2.5));
  EXPECT_THROW(params.GetShortestPathEndID(), CVal::CExBadType);
}

TEST(SelectParams, IDAccessors) {
  CTaskSelectParams params(kAddDefault);
  std::vector<std::uint32_t> copied = {7, 8};
  EXPECT_EQ(params.GetIDsNB(), 0u);
  EXPECT_EQ(params.GetID(0), kNoID);
  EXPECT_TRUE(params.GetIDs().empty());
  // The output vector is emptied even when there is nothing to copy, so 7 and 8 must not survive.
  params.CopyIDs(copied);
  EXPECT_TRUE(copied.empty());

  params.AddID(5);
  EXPECT_EQ(params.GetIntsByPath("IDs"), std::vector<int>{5});
  params.AddID(-1);
  params.AddID(42);
  EXPECT_EQ(params.GetIDsNB(), 3u);
  EXPECT_EQ(params.GetID(0), 5u);
  EXPECT_EQ(params.GetID(1), kNoID);
  EXPECT_EQ(params.GetID(2), 42u);
  EXPECT_EQ(params.GetID(3), kNoID);  // index == count
  EXPECT_EQ(params.GetIDs(), (std::vector<std::int32_t>{5, -1, 42}));
  params.CopyIDs(copied);
  EXPECT_EQ(copied, (std::vector<std::uint32_t>{5, kNoID, 42}));

  const std::uint32_t stamp = params.GetVersion();
  params.AddID(6);
  // Only inequality is checked; how far the stamp moves is not fixed.
  EXPECT_NE(params.GetVersion(), stamp);

  // Enabling again starts over: the four IDs stored so far are dropped.
  params.EnableIDs();
  EXPECT_EQ(params.GetIDsNB(), 0u);
  EXPECT_EQ(params.GetNode("IDs")->GetFlags(), CVal::FLAG_NONE);

  // An array of doubles is refused even though 1.0 is a whole number, and AddID refuses it too
  // instead of replacing it.
  params.Add("IDs", NTZR::NewVal(std::vector<double>{1.0}));
  EXPECT_THROW(params.GetIDsNB(), CVal::CExBadType);
  EXPECT_THROW(params.GetID(0), CVal::CExBadType);
  EXPECT_THROW(params.GetIDs(), CVal::CExBadType);
  EXPECT_THROW(params.CopyIDs(copied), CVal::CExBadType);
  EXPECT_THROW(params.AddID(1), CVal::CExBadType);
}

TEST(SelectParams, CopyAndCloneAreIndependent) {
  CTaskSelectParams params(kAddDefault);
  params.AddID(1);
  // Copy and clone are both taken between the two AddID calls. Storage shared with the original
  // would show {1, 2} in them.
  const CTaskSelectParams copy(params);
  const CRef clone(params.Clone());
  params.AddID(2);
  EXPECT_EQ(copy.GetIDs(), std::vector<std::int32_t>{1});
  // static_cast does no check at run time, so this relies on Clone keeping the class.
  EXPECT_EQ(static_cast<const CTaskSelectParams&>(*clone).GetIDs(), std::vector<std::int32_t>{1});
}

}  // namespace
