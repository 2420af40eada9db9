// Tree flags, filtering, fallback lookup, merge policies and schema completion.
#include <gtest/gtest.h>

#include "testsupport/valuedescription.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Describe;
using NTZR::NValueTest::IntTable;

// {x 1, y 2} merged with {y 5, <bKey> 7} under each policy word in use.
TEST(CValMerge, PolicyTable) {
  enum EResult { kA, kB, kNew };
  enum EOnlyB { kShared, kCloned, kAbsent };
  struct SRow {
    std::uint32_t policy;
    const char* bKey;
    const char* notFound;  // the key of the expected CExNotFound, or null
    EResult result;
    const char* resultText;
    const char* aAfter;
    const char* bAfter;
    EOnlyB onlyB;
  };
  const SRow rows[] = {
      // The text reader: read values assigned into existing ones, new keys shared.
      {0x2022, "z", nullptr, kA, "{x=1, y=5, z=7}", "{x=1, y=5, z=7}", "{y=5, z=7}", kShared},
      // Preferences over defaults: keys only in the file are dropped.
      {0xA012, "z", nullptr, kA, "{x=1, y=5}", "{x=1, y=5}", "{y=5, z=7}", kAbsent},
      // Data-tree change: unknown keys rejected, "__" keys dropped. The value
      // assigned before the failure stays assigned.
      {0x2042, "z", "z", kA, "", "{x=1, y=5}", "{y=5, z=7}", kAbsent},
      {0x2042, "__z", nullptr, kA, "{x=1, y=5}", "{x=1, y=5}", "{y=5, __z=7}", kAbsent},
      // Import property transfer: keys only in b are cloned into a.
      {0x2082, "z", nullptr, kA, "{x=1, y=5, z=7}", "{x=1, y=5, z=7}", "{y=5, z=7}", kCloned},
      // Schema validation: nothing is merged, b's unknown keys rejected.
      {0x40, "__z", nullptr, kNew, "{}", "{x=1, y=2}", "{y=5, __z=7}", kAbsent},
      {0x40, "z", "z", kNew, "", "{x=1, y=2}", "{y=5, z=7}", kAbsent},
      // Schema completion: everything cloned or assigned into a.
      {0x2088, "z", nullptr, kA, "{x=1, y=5, z=7}", "{x=1, y=5, z=7}", "{y=5, z=7}", kCloned},
      // Only b's own keys, shared, in a new table; keys in both are dropped.
      {0x20, "z", nullptr, kNew, "{z=7}", "{x=1, y=2}", "{y=5, z=7}", kShared},
      // a into b, placed into b: a's values win, keys of one side only vanish.
      {0x4000, "z", nullptr, kB, "{y=2}", "{x=1, y=2}", "{y=2}", kAbsent},
      // Condition bit: keys in both are merged only when b's entry is a table.
      {0x80000 | 0x2022, "z", nullptr, kA, "{x=1, z=7}", "{x=1, z=7}", "{y=5, z=7}", kShared},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "policy 0x" << std::hex << row.policy << " key " << row.bKey);
    CRef a = IntTable({{"x", 1}, {"y", 2}});
    CRef b = NewValOfType(CVal::TYPE_TABLE);
    b->Add("y", NewVal(5));
    b->Add(row.bKey, NewVal(7));
    const CVal* bOnly = b->GetNode(row.bKey);
    CRef result;
    if (row.notFound != nullptr) {
      try {
        CVal::Merge(a, b, row.policy, "", "");
        ADD_FAILURE() << "no exception";
      } catch (const CVal::CExNotFound& error) {
        EXPECT_EQ(error.GetName(), row.notFound);
      }
    } else {
      result = CVal::Merge(a, b, row.policy, "", "");
      EXPECT_EQ(Describe(result), row.resultText);
      const CVal* expected = row.result == kA ? a.Get() : row.result == kB ? b.Get() : nullptr;
      if (expected != nullptr) {
        EXPECT_EQ(result.Get(), expected);
      } else {
        EXPECT_NE(result.Get(), a.Get());
        EXPECT_NE(result.Get(), b.Get());
      }
    }
    EXPECT_EQ(Describe(a), row.aAfter);
    EXPECT_EQ(Describe(b), row.bAfter);
    if (result && result->Exists(row.bKey)) {
      const CVal* found = result->GetNode(row.bKey);
      EXPECT_EQ(row.onlyB, found == bOnly ? kShared : kCloned);
      // Whatever a or b now holds has that table as its parent.
      if (row.result != kNew) {
        EXPECT_EQ(found->GetParent(), result.Get());
      }
    } else {
      EXPECT_EQ(row.onlyB, kAbsent);
    }
  }
}

TEST(CValMerge, LeafRules) {
  struct SRow {
    std::uint32_t policy;
    const char* result;  // "a", "b", "clone a", "clone b", or the expected error
  };
  // a is int 3, b is double 2.5. Errors: (name, expected, present).
  const SRow rows[] = {
      {0x200, "a"},       {0x8200, "n double int"}, {0x400, "m int double"},
      {0x800, "clone a"}, {0x1000, "m int double"}, {0x2000, "m int double"},
      {0x4000, "b"},      {0xA000, "m int double"},  // strict does not touch the assigning rules
      {0x0, "empty"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "policy 0x" << std::hex << row.policy);
    CRef a = NewVal(3);
    CRef b = NewVal(2.5);
    std::string outcome;
    try {
      CRef result = CVal::Merge(a, b, row.policy, "n", "m");
      if (result.IsEmpty())
        outcome = "empty";
      else if (result.Get() == a.Get())
        outcome = "a";
      else if (result.Get() == b.Get())
        outcome = "b";
      else
        outcome = result->GetType() == CVal::TYPE_INT ? "clone a" : "clone b";
    } catch (const CVal::CExBadType& error) {
      outcome = error.GetName() + " " + CVal::TypeName(error.GetExpected()) + " " +
                CVal::TypeName(error.GetPresent());
    }
    EXPECT_EQ(outcome, row.result);
  }

  CRef a = NewVal(3);
  CRef b = NewVal(2.5);
  CVal::Merge(a, b, 0x4000, "", "");
  EXPECT_EQ(b->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(b->GetDouble(), 3.0);

  EXPECT_THROW(CVal::Merge(a, CRef(), 0x2000, "", ""), NTZR::CEx);
}

TEST(CValMerge, TablesMergeRecursively) {
  CRef a = NewValOfType(CVal::TYPE_TABLE);
  a->Add("Pack.Margin", NewVal(0.1));
  a->Add("Pack.Rotate", NewVal(true));
  CRef b = NewValOfType(CVal::TYPE_TABLE);
  b->Add("Pack.Margin", NewVal(2));
  b->Add("Pack.Extra", NewVal(1));
  CVal* packBefore = a->GetNode("Pack");
  CVal::Merge(a, b, 0x2022, "", "");
  EXPECT_EQ(Describe(a), "{Pack={Margin=2d, Rotate=true, Extra=1}}");
  EXPECT_EQ(a->GetNode("Pack"), packBefore);  // merged in place, class and parent kept

  // A value of another type fails and names the key.
  b->Add("Pack.Rotate", NewVal(std::string("yes")));
  try {
    CVal::Merge(a, b, 0x2022, "", "");
    FAIL() << "no exception";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "Rotate");
    EXPECT_EQ(error.GetExpected(), CVal::TYPE_BOOL);
    EXPECT_EQ(error.GetPresent(), CVal::TYPE_STRING);
  }
}

// A schema as the parameter classes declare it: entries with a default carry
// addDefault, those without carry none.
CRef SizeModeSchema() {
  CRef schema = NewValOfType(CVal::TYPE_TABLE);
  schema->Add("Size", NewVal(1, CVal::FLAG_ADD_DEFAULT));
  schema->Add("Mode", NewVal(std::string(), CVal::FLAG_NONE));
  schema->Add("Scale", NewVal(1.0, CVal::FLAG_ADD_DEFAULT));
  return schema;
}

TEST(CValApplySchema, CompletesConvertsAndRejects) {
  CRef schema = SizeModeSchema();
  CRef result = CVal::ApplySchema(schema, IntTable({{"Size", 4}, {"Scale", 3}}));
  EXPECT_EQ(Describe(result), "{Size=4, Scale=3d}");
  EXPECT_EQ(result->GetNode("Size")->GetParent(), result.Get());

  result = CVal::ApplySchema(schema, IntTable({{"Size", 4}, {"__Colour", 1}}));
  EXPECT_EQ(Describe(result), "{Size=4, Scale=1d, __Colour=1}");

  CRef given = NewValOfType(CVal::TYPE_TABLE);
  given->Add("Size", NewVal(4.0));
  try {
    CVal::ApplySchema(schema, given);
    FAIL() << "no exception";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "Size");
    EXPECT_EQ(error.GetExpected(), CVal::TYPE_INT);
    EXPECT_EQ(error.GetPresent(), CVal::TYPE_DOUBLE);
  }

  try {
    CVal::ApplySchema(schema, IntTable({{"Size", 4}, {"Colour", 1}}));
    FAIL() << "no exception";
  } catch (const CVal::CExNotFound& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The parameter 'Colour' is not recognized.");
    EXPECT_EQ(error.GetName(), "Colour");
  }

  EXPECT_THROW(CVal::ApplySchema(schema, NewVal(3)), CVal::CExBadType);
  // A schema without defaults that is not a table gives what was given.
  CRef plain = NewVal(1);
  EXPECT_EQ(CVal::ApplySchema(plain, plain).Get(), plain.Get());
}

TEST(CValApplySchema, LeavesASharedSchemaUntouched) {
  CRef schema = SizeModeSchema();
  CRef first = CVal::ApplySchema(schema, IntTable({{"Size", 4}}));
  CRef second = CVal::ApplySchema(schema, NewValOfType(CVal::TYPE_TABLE));
  EXPECT_EQ(Describe(schema), "{Size=1, Mode=\"\", Scale=1d}");
  EXPECT_EQ(schema->GetNode("Size")->GetParent(), schema.Get());
  EXPECT_EQ(Describe(first), "{Size=4, Scale=1d}");
  EXPECT_EQ(Describe(second), "{Size=1, Scale=1d}");
  EXPECT_NE(first->GetNode("Size"), second->GetNode("Size"));
}

TEST(CValFlags, SetFlagsRecursiveTouchesLeavesOnly) {
  CRef tree = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NOPROP);
  tree->Add("a", NewVal(1, CVal::FLAG_NONE));
  tree->Add("t.b", NewVal(2, CVal::FLAG_NONE | CVal::FLAG_DISCREET));
  CVal* a = tree->GetNode("a");
  CVal* b = tree->GetNode("t.b");

  EXPECT_EQ(CVal::SetAlwaysUpdate(tree).Get(), tree.Get());
  EXPECT_EQ(a->GetFlags(), 2u | 16u);
  EXPECT_EQ(b->GetFlags(), 2u | 8u | 16u);
  EXPECT_EQ(tree->GetFlags(), CVal::FLAG_NOPROP);
  EXPECT_EQ(tree->GetNode("t")->GetFlags(), CVal::FLAG_NONE);

  CVal::ClearAlwaysUpdate(tree);
  EXPECT_EQ(b->GetFlags(), 2u | 8u);
  CVal::SetFlagsRecursive(tree, 4, 1);
  EXPECT_EQ(a->GetFlags(), 4u);
  CVal::SetFlagsRecursive(tree, 0xFF, 7);
  EXPECT_EQ(a->GetFlags(), 4u);
}

TEST(CValFlags, FilterByFlags) {
  CRef tree = NewValOfType(CVal::TYPE_TABLE);
  tree->Add("d", NewVal(1, CVal::FLAG_ADD_DEFAULT));
  tree->Add("n", NewVal(2, CVal::FLAG_NONE));
  tree->Add("t", NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  tree->Add("t.d", NewVal(3, CVal::FLAG_ADD_DEFAULT | CVal::FLAG_DISCREET));
  tree->Add("u", NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_ADD_DEFAULT));
  tree->Add("u.n", NewVal(4, CVal::FLAG_NONE));

  struct SRow {
    std::uint32_t mask;
    int mode;
    const char* expected;
  };
  const SRow rows[] = {
      {0, 0, "{}"},
      {0, 1, "{d=1, n=2, t={d=3}, u={n=4}}"},
      {4, 0, "{d=1, u={}}"},
      {12, 1, "{}"},
      {4, 2, "{n=2, t={}}"},
      {12, 3, "{d=1, n=2, t={}, u={n=4}}"},
      {4, 9, "{d=1, n=2, t={d=3}, u={n=4}}"},
  };
  for (const SRow& row : rows) {
    CRef filtered = CVal::FilterByFlags(tree, row.mask, row.mode, false);
    EXPECT_EQ(Describe(filtered), row.expected) << row.mask << " mode " << row.mode;
  }

  // Leaves are shared, tables are new; nested tables get the filtered parent.
  CRef copy = CVal::FilterByFlags(tree, 0, 1, true);
  EXPECT_EQ(copy->GetNode("d"), tree->GetNode("d"));
  EXPECT_NE(copy->GetNode("t"), tree->GetNode("t"));
  EXPECT_EQ(copy->GetNode("t")->GetParent(), copy.Get());
  EXPECT_EQ(copy->GetVersion(), 1u);

  CRef leaf = NewVal(1, CVal::FLAG_ADD_DEFAULT);
  EXPECT_EQ(CVal::FilterByFlags(leaf, 4, 0, true).Get(), leaf.Get());
  EXPECT_TRUE(CVal::FilterByFlags(leaf, 4, 2, true).IsEmpty());
}

TEST(CValFlags, LookupFallbackTakesTheFirstTableThatHasTheName) {
  CRef island = IntTable({{"Margin", 1}});
  CRef group = IntTable({{"Margin", 2}, {"Spacing", 3}});
  CRef global = IntTable({{"Margin", 4}, {"Spacing", 5}, {"Rotate", 6}});
  CRef fallback = NewVal(-1);
  auto lookup = [&](const char* name) {
    return CVal::LookupFallback(name, island, group, global, fallback)->GetInt();
  };
  EXPECT_EQ(lookup("Margin"), 1);
  EXPECT_EQ(lookup("Spacing"), 3);
  EXPECT_EQ(lookup("Rotate"), 6);
  EXPECT_EQ(lookup("Other"), -1);
  EXPECT_EQ(CVal::LookupFallback2("Spacing", CRef(), global, fallback)->GetInt(), 5);
  EXPECT_EQ(CVal::LookupFallback2("Margin", NewVal(1), group, fallback)->GetInt(), 2);
}

}  // namespace
