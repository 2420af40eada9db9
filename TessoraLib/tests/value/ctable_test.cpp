/*
 * Exercises the ordered table behind table values, both directly and through the path calls of the
 * value that owns it. Paths split at dots and walk from table to table, and the tests pin down
 * where such a walk creates tables, returns false or throws. They also follow the state that a
 * change touches: parent pointers, reference counts and the owner's version stamp.
 */
#include "value/ctable.h"

#include <gtest/gtest.h>

#include "testsupport/thrownmessage.h"
#include "testsupport/valuedescription.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CTable;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Describe;
using NTZR::NValueTest::IntTable;
using NTZRTest::ThrownMessage;

CRef NewTable() { return NewValOfType(CVal::TYPE_TABLE); }

// The hash starts at 255, adds the key's bytes and keeps the low eight bits as a signed byte. For
// "a" that is 255 + 97 = 352, and 352 modulo 256 is 96.
TEST(CTable, KeyHashIsTheByteSumFrom255) {
  EXPECT_EQ(CTable::HashKey(""), -1);  // 0xFF: recomputed at every search
  EXPECT_EQ(CTable::HashKey("a"), static_cast<std::int8_t>((255 + 'a') % 256));
  // "ab" and "ba" share a hash: the key comparison must still tell them apart.
  CRef table = IntTable({{"ab", 1}, {"ba", 2}, {"", 3}});
  const CTable& entries = table->GetTable();
  EXPECT_EQ(entries.Find("ba"), 1);
  EXPECT_EQ(entries.Find(""), 2);
  EXPECT_EQ(entries.Find("b"), -1);
}

TEST(CTable, AddThroughAPathMakesTablesAndAlwaysSetsTheParent) {
  CRef root = NewTable();
  CRef value = NewVal(1);
  // The value gets its new table as parent here even though the last argument is false. With a
  // single key, false leaves a value that belongs elsewhere with its old parent, which the clone
  // test relies on.
  EXPECT_TRUE(root->Add("a.b.c", value, false));
  CVal* a = root->GetNode("a");
  CVal* b = root->GetNode("a.b");
  ASSERT_TRUE(a->IsTable() && b->IsTable());
  EXPECT_EQ(a->GetParent(), root.Get());
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_EQ(value->GetParent(), b);
  EXPECT_EQ(root->GetIntByPath("a.b.c"), 1);

  // A path ending with "." adds the empty key.
  EXPECT_TRUE(root->Add("a.", NewVal(2)));
  // Index 1, because "b" was already at index 0.
  EXPECT_EQ(a->GetTable().Find(""), 1);

  root->Add("x", NewVal(3));
  EXPECT_THROW(root->Add("x.y", NewVal(4)), CVal::CExBadType);
  // Walking through an int by path is a bad type, but adding directly to an int value reports that
  // it is not a table.
  EXPECT_EQ(ThrownMessage<CVal::CExNotATable>([&] { root->GetNode("x")->Add("y", NewVal(4)); }),
            "Error: The variable: '?' is not a TABLE. The type is: int");
}

TEST(CTable, AddOfAnExistingKeyReplacesAndReleasesTheOldValue) {
  CRef root = NewTable();
  CRef old = NewVal(1);
  root->Add("k", old);
  // One reference is held by the local variable and one by the table.
  EXPECT_EQ(old.GetCount(), 2);
  const std::uint32_t ownerStamp = root->GetVersion();
  // Asking for the writable table already stamps the owner, before anything changes. The stamp
  // taken after this call is therefore the baseline for the checks below.
  CTable& table = root->GetTableRef();
  const std::uint32_t afterWriteAccess = root->GetVersion();
  EXPECT_NE(afterWriteAccess, ownerStamp);
  EXPECT_FALSE(table.Add("k", NewVal(2), true));
  EXPECT_EQ(root->GetVersion(), afterWriteAccess);  // a replacement does not stamp the owner
  EXPECT_EQ(old.GetCount(), 1);
  EXPECT_EQ(root->GetIntByPath("k"), 2);
  EXPECT_TRUE(table.Add("j", NewVal(3), true));
  EXPECT_NE(root->GetVersion(), afterWriteAccess);  // an append does
}

TEST(CTable, PathErrors) {
  CRef root = NewTable();
  root->Add("a.b", NewVal(1));
  root->Add("x", NewVal(2));

  EXPECT_EQ(ThrownMessage<CVal::CExMisformedPath>([&] { root->Get("a."); }),
            "Error: The path cannot end with '.': 'a.'");
  // The message holds only the part of the path still to be walked: "a" is already consumed, so
  // 'b.' remains.
  EXPECT_EQ(ThrownMessage<CVal::CExMisformedPath>([&] { root->Get("a.b."); }),
            "Error: The path cannot end with '.': 'b.'");
  EXPECT_THROW(root->Exists("a."), CVal::CExMisformedPath);
  EXPECT_EQ(ThrownMessage<CVal::CExNotFound>([&] { root->Get("a.c"); }),
            "Error: The variable is not found: 'c'");
  EXPECT_EQ(ThrownMessage<CVal::CExNotFound>([&] { root->Get("q.c"); }),
            "Error: The variable is not found: 'q'");

  // Exists answers false when a path runs through a value that is not a table, where Get throws.
  // Only the trailing dot is an error for both.
  EXPECT_FALSE(root->Exists("x.y"));
  EXPECT_FALSE(root->Exists("q.y"));
  EXPECT_FALSE(root->GetNode("x")->Exists("y"));
  EXPECT_EQ(ThrownMessage<CVal::CExBadType>([&] { root->Get("x.y"); }),
            "Error: Bad type (or not convertible) for variable: 'x' expected variable type is: "
            "table. But present type is: int");
  EXPECT_THROW(root->GetNode("x.y"), CVal::CExBadType);
  EXPECT_THROW(root->GetNode("x")->Get("y"), CVal::CExBadType);
  EXPECT_THROW(root->GetNode("x")->GetNode("y"), CVal::CExNotATable);
  EXPECT_THROW(root->GetForWrite("a.c"), CVal::CExNotFound);
  EXPECT_FALSE(root->Exists("a.c"));  // the write walk created nothing
}

TEST(CTable, RemoveAlongAPathDemandsEveryComponent) {
  CRef root = NewTable();
  root->Add("a.c", NewVal(1));
  // A missing last component throws when it is reached through a path, even with false as the
  // second argument. For a single key, that argument decides between a false result and an
  // exception.
  EXPECT_EQ(ThrownMessage<CVal::CExNotFound>([&] { root->Remove("a.b", false); }),
            "Error: The variable is not found: 'b'");
  EXPECT_FALSE(root->Remove("b", false));
  EXPECT_THROW(root->Remove("b", true), CVal::CExNotFound);

  const std::uint32_t stamp = root->GetVersion();
  EXPECT_FALSE(root->Remove("b", false));
  EXPECT_NE(root->GetVersion(), stamp);  // stamped even when nothing goes

  // This reference keeps the value alive after its removal, so that its parent pointer can still
  // be examined.
  CRef removed = root->Get("a.c");
  EXPECT_TRUE(root->Remove("a.c", false));
  EXPECT_FALSE(root->Exists("a.c"));
  EXPECT_EQ(removed->GetParent(), root->GetNode("a"));  // the parent pointer stays
  EXPECT_THROW(NewVal(1)->Remove("a", false), CVal::CExBadType);
}

TEST(CTable, IndexAccess) {
  CRef root = NewTable();
  CTable& table = root->GetTableRef();
  // The highest index is the size minus one in unsigned arithmetic. For an empty table 0 - 1 wraps
  // around to 18446744073709551615.
  EXPECT_EQ(ThrownMessage<CVal::CExBadArrayIndex>([&] { table.At(0); }),
            "Error: Bad array index: 0. Max ID allowed: 18446744073709551615");
  EXPECT_THROW(table.RemoveAt(0), CVal::CExBadArrayIndex);

  // Resize only makes room. Each slot then needs its value and its key set separately before a
  // lookup by name can find it.
  table.Resize(2);
  table.At(0) = NewVal(10);
  table.SetKey(0, "p");
  table.At(1) = NewVal(11);
  table.SetKey(1, "q");
  EXPECT_EQ(root->GetIntByPath("q"), 11);
  EXPECT_EQ(table.IndexOf(root->GetNode("q")), 1);
  EXPECT_EQ(table.IndexOf(nullptr), -1);
  EXPECT_EQ(ThrownMessage<CVal::CExBadArrayIndex>([&] { table.At(2); }),
            "Error: Bad array index: 2. Max ID allowed: 1");
  const std::uint32_t stamp = root->GetVersion();
  // Removing by index leaves the owner's stamp alone, unlike Remove by name, which stamps even
  // when nothing is removed.
  table.RemoveAt(0);
  EXPECT_EQ(root->GetVersion(), stamp);
  EXPECT_EQ(Describe(root), "{q=11}");

  int keys = 0;
  for (const CRef& value : table) keys += value->GetInt();
  EXPECT_EQ(keys, 11);
}

TEST(CTable, CloneKeepsOnlyItsOwnChildrenAsChildren) {
  CRef source = NewTable();
  source->Add("own", NewVal(1));
  CRef elsewhere = NewTable();
  CRef shared = NewVal(2);
  elsewhere->Add("shared", shared);
  // The value already belongs to the other table and stays its child. The clone receives a copy,
  // but as the source was not its parent, that copy gets no parent either.
  source->Add("shared", shared, false);

  CRef clone(source->Clone());
  EXPECT_TRUE(*clone == *source);
  EXPECT_EQ(clone->GetNode("own")->GetParent(), clone.Get());
  EXPECT_EQ(clone->GetNode("shared")->GetParent(), nullptr);
  EXPECT_NE(clone->GetNode("own"), source->GetNode("own"));
}

TEST(CTable, HashDeclarationsAddressTheirName) {
  CRef root = NewTable();
  // The name runs from the "#" to the first blank or tab. The type and default after it are not
  // used here: the stored value is 4, not 1.
  root->Add("#Size int 1", NewVal(4));
  EXPECT_EQ(root->GetIntByPath("Size"), 4);
  EXPECT_EQ(root->GetIntByPath("#Size int 1"), 4);
  EXPECT_TRUE(root->Exists("#Size\tint"));
  EXPECT_TRUE(root->Remove("#Size", false));
  EXPECT_FALSE(root->Exists("Size"));
}

TEST(CTable, EnableAndIsEnabled) {
  CRef root = NewTable();
  root->Enable("Flag");
  EXPECT_TRUE(root->GetBoolByPath("Flag"));
  root->Enable("Sub.Flag");
  EXPECT_TRUE(root->GetBoolByPath("Sub.Flag"));

  root->Add("Off", NewVal(false));
  EXPECT_FALSE(root->IsEnabled("Off"));
  EXPECT_FALSE(root->IsEnabled("#Off bool false"));
  root->Enable("#Off bool false");
  EXPECT_TRUE(root->IsEnabled("Off"));
  EXPECT_TRUE(root->IsEnabled("#Off bool false"));

  root->Add("Count", NewVal(0));
  root->Enable("Count");
  // An int of 0 still counts as enabled, so of the cases here only a false bool and a missing
  // entry give false.
  EXPECT_EQ(root->GetIntByPath("Count"), 0);  // other types are left alone
  EXPECT_TRUE(root->IsEnabled("Count"));
  EXPECT_FALSE(root->IsEnabled("Missing"));

  EXPECT_EQ(ThrownMessage<NTZR::CEx>([&] { root->Enable(""); }),
            "Error enabling variable: Cannot add a variable with an empty name.");
}

TEST(CTable, EqualityIsOrderedAndByKey) {
  EXPECT_TRUE(IntTable({{"a", 1}})->GetTable() == IntTable({{"a", 1}})->GetTable());
  EXPECT_TRUE(IntTable({{"a", 1}})->GetTable() != IntTable({{"b", 1}})->GetTable());
  // A matching first entry is not enough: tables of different length are unequal.
  EXPECT_TRUE(IntTable({{"a", 1}})->GetTable() != IntTable({{"a", 1}, {"b", 1}})->GetTable());
}

}  // namespace
