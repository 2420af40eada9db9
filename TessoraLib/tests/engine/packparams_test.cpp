/*
 * Checks how the pack and move parameters merge given values with their defaults. Each
 * construction starts from a new schema, takes the entries that have a default, and then applies
 * the caller's table, replacing defaults and appending the rest. Values are read back by path, and
 * key lists are compared in order because the merge fixes that order.
 */
#include "engine/packparams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "value/paramschema.h"

namespace {

using NTZR::CRef;
using NTZR::CTaskMoveParams;
using NTZR::CTaskPackParams;
using NTZR::CVal;
namespace NParamSchema = NTZR::NParamSchema;

CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Top-level keys in iteration order; nested keys need a call of their own.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

TEST(PackParams, GivenScalingReplacesTheEmptyDefault) {
  CRef given = EmptyTable();
  // The path has two levels, so this gives a Scaling table holding only Mode.
  given->Add(NParamSchema::NPack::kScaling_Mode, NTZR::NewVal(2));
  given->Add(NParamSchema::NPack::kMarginSize, NTZR::NewVal(0.01));
  const CTaskPackParams params(*given);
  // The five defaults keep their place, Scaling included although it was given. MarginSize has no
  // default and is appended.
  EXPECT_EQ(Keys(params),
            (std::vector<std::string>{"ProcessTileSelection", "RecursionDepth", "RootGroup",
                                      "Scaling", "Rotate", "MarginSize"}));
  EXPECT_EQ(Keys(*params.GetNode("Scaling")), std::vector<std::string>{"Mode"});
  EXPECT_EQ(params.GetIntByPath(NParamSchema::NPack::kScaling_Mode), 2);
  // Giving Scaling leaves its sibling Rotate at the empty default.
  EXPECT_TRUE(params.GetTableByPath("Rotate").IsEmpty());
  EXPECT_DOUBLE_EQ(params.GetDoubleByPath(NParamSchema::NPack::kMarginSize), 0.01);
}

TEST(PackParams, StepSizeIsDeclaredWithoutDefault) {
  const CRef schema = CTaskPackParams::MakeSchema();
  // The schema does hold a value, 32, but it is not copied into the parameters unless the caller
  // gives StepSize.
  EXPECT_EQ(schema->GetIntByPath("StepSize"), 32);
  EXPECT_FALSE(CTaskPackParams(CVal::FLAG_ADD_DEFAULT).Exists("StepSize"));

  CRef given = EmptyTable();
  given->Add("StepSize", NTZR::NewVal(16));
  EXPECT_EQ(CTaskPackParams(*given).GetIntByPath("StepSize"), 16);
}

TEST(PackParams, RootTableFlagsComeFromTheCaller) {
  // The argument sets the flags of the root table itself.
  EXPECT_EQ(CTaskPackParams::MakeSchema(CVal::FLAG_NOPROP)->GetFlags(),
            static_cast<std::uint32_t>(CVal::FLAG_NOPROP));
}

TEST(PackParams, GivenValuesAreConvertedToTheDeclaredTypes) {
  CRef given = EmptyTable();
  given->Add(NParamSchema::NPack::kRecursionDepth,
             NTZR::NewVal(2.0));  // double does not become int
  // Even 2.0, which an int could hold exactly, is refused.
  EXPECT_THROW(CTaskPackParams params(*given), CVal::CExBadType);

  CRef root = EmptyTable();
  // The dots here are in the value, not in the key, so the text is kept whole and no nested table
  // is made.
  root->Add(NParamSchema::NPack::kRootGroup, NTZR::NewVal(std::string("RootGroup.Children.G0")));
  root->Add(NParamSchema::NPack::kRecursionDepth, NTZR::NewVal(3));
  const CTaskPackParams params(*root);
  EXPECT_EQ(params.GetStringByPath(NParamSchema::NPack::kRootGroup), "RootGroup.Children.G0");
  EXPECT_EQ(params.GetIntByPath(NParamSchema::NPack::kRecursionDepth), 3);
}

TEST(PackParams, EachConstructionStartsFromAFreshSchema) {
  CRef given = EmptyTable();
  given->Add(NParamSchema::NPack::kRecursionDepth, NTZR::NewVal(4));
  // A nested value is given as well, so a leak into a shared Rotate table would show up in the
  // second object.
  given->Add(NParamSchema::NPack::kRotate_Step, NTZR::NewVal(90.0));
  const CTaskPackParams first(*given);
  const CTaskPackParams second(*EmptyTable());
  EXPECT_EQ(first.GetIntByPath(NParamSchema::NPack::kRecursionDepth), 4);
  // If the first construction had written into a common schema, this would read 4 and not 1.
  EXPECT_EQ(second.GetIntByPath(NParamSchema::NPack::kRecursionDepth), 1);
  EXPECT_TRUE(second.GetTableByPath("Rotate").IsEmpty());
  EXPECT_EQ(CTaskPackParams::MakeSchema()->GetIntByPath(NParamSchema::NPack::kRecursionDepth), 1);
  // The caller's value is not touched either.
  EXPECT_EQ(given->GetNode(NParamSchema::NPack::kRecursionDepth)->GetParent(), given.Get());
}

TEST(MoveParams, PrimTypeHasNoDefault) {
  const CTaskMoveParams defaults(CVal::FLAG_ADD_DEFAULT);
  // The schema declares PrimType, but without a default the entry is absent until it is given.
  EXPECT_FALSE(defaults.Exists("PrimType"));

  CRef given = EmptyTable();
  given->Add("PrimType", NTZR::NewVal(std::string("Island")));
  given->Add("Mode", NTZR::NewVal(std::string("Transform")));
  given->Add("UseIslandSelection", NTZR::NewVal(false));
  const CTaskMoveParams params(*given);
  // UseIslandSelection was given last but comes first, because it replaces a default in place. The
  // other two follow in the order given.
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"UseIslandSelection", "PrimType", "Mode"}));
  EXPECT_FALSE(params.GetBoolByPath("UseIslandSelection"));
}

}  // namespace
