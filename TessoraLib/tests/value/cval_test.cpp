/*
 * Exercises the reference-counted handle CRef and the variant value CVal that it holds. The handle
 * tests watch counts and destructions; the value tests cover type tags, construction, copying,
 * conversion, equality, the parent links between a table and its children, and creation by type
 * name. The last group compares exception texts word for word, so changing a message means
 * changing it here too. One piece of state is process-wide, the user type factory hook, and the
 * test that replaces it puts the old one back.
 */
#include "value/cval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "testsupport/thrownmessage.h"
#include "testsupport/valuedescription.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Describe;

// A value class of its own, to see which class the parent walks find.
class CNamedTable : public CVal {
 public:
  // The tag says table, so the value works as one, while its C++ class is distinct. Tag checks
  // therefore treat it like any other table, and only a cast tells it apart.
  CNamedTable() : CVal(TYPE_TABLE) {}
};

// Counts destructions, to see that the last handle frees the value once.
class CCountedVal : public CVal {
 public:
  // The counter belongs to the caller and must outlive the value, because the destructor writes to
  // it.
  explicit CCountedVal(int* destroyed) : CVal(1), m_destroyed(destroyed) {}
  ~CCountedVal() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

// Serves as a compute callback. Since each run adds one, the number shows how often it ran.
void Increment(CVal& value) { ++value.GetIntRef(); }

TEST(CRef, NullPointerHandleHasASharedCount) {
  // A handle built from a null pointer still owns a count, which copies share. A
  // default-constructed handle has none and reports 0. Both are empty, so the count alone does not
  // tell whether there is a value.
  CRef empty(nullptr);
  EXPECT_EQ(empty.GetCount(), 1);
  {
    CRef copy = empty;
    EXPECT_EQ(empty.GetCount(), 2);
    EXPECT_TRUE(copy.IsEmpty());
  }
  EXPECT_EQ(empty.GetCount(), 1);
  EXPECT_EQ(CRef().GetCount(), 0);
}

TEST(CRef, SelfAndSameCountAssignmentKeepTheValue) {
  int destroyed = 0;
  CRef handle(new CCountedVal(&destroyed));
  CRef& alias = handle;
  // With a count of 1, releasing the old value before taking the new one would destroy the very
  // object being assigned. The count has to come out unchanged.
  handle = alias;
  EXPECT_EQ(handle.GetCount(), 1);
  CRef sharer = handle;
  // Both handles already share one count, so assigning in either direction must leave it at 2.
  sharer = handle;
  handle = sharer;
  EXPECT_EQ(handle.GetCount(), 2);
  EXPECT_EQ(destroyed, 0);
  sharer = CRef();
  // The sharer has let go by now, so this drops the last reference. The counter reaches 1 here and
  // not earlier.
  handle = NewVal(2);
  EXPECT_EQ(destroyed, 1);
}

TEST(CRef, AssigningAHandleFromInsideTheOldValueKeepsItAlive) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("child", NewVal(7));
  // The only handle to the table is replaced by a handle held in the table.
  table = table->Get("child");
  EXPECT_EQ(table->GetInt(), 7);
  // The table was destroyed by the assignment and gave up its own handle to the child, which
  // leaves one. This only works if the new reference is taken before the old value is released.
  EXPECT_EQ(table.GetCount(), 1);
}

TEST(CVal, TypeNamesAreWholeAndCaseSensitive) {
  EXPECT_STREQ(CVal::TypeName(CVal::TYPE_MATRIX3D), "matrix3d");
  EXPECT_EQ(CVal::TypeFromName("box2d"), CVal::TYPE_BOX2D);
  // A name that differs in case or has a trailing blank is reported as TYPE_UNKNOWN and does not
  // throw.
  EXPECT_EQ(CVal::TypeFromName("Int"), CVal::TYPE_UNKNOWN);
  EXPECT_EQ(CVal::TypeFromName("int "), CVal::TYPE_UNKNOWN);
  EXPECT_EQ(CVal::TypeFromName(""), CVal::TYPE_UNKNOWN);
  // TYPE_UNKNOWN closes the range of tags. A type added below it is picked up by this loop and
  // needs both a unique name and a way to be created.
  for (std::int32_t type = 0; type < CVal::TYPE_UNKNOWN; ++type) {
    EXPECT_EQ(CVal::TypeFromName(CVal::TypeName(type)), type);
    EXPECT_EQ(NewValOfType(type)->GetType(), type);
  }
}

TEST(CVal, UnknownTagCannotBeCreated) {
  try {
    NewValOfType(CVal::TYPE_UNKNOWN);
    // Reached only if no exception was thrown.
    FAIL() << "no exception";
  } catch (const CVal::CExUnknownType& error) {
    EXPECT_EQ(error.GetMessage(), "Error: The type of that variable is unknown: ''");
  }
}

TEST(CVal, TypedConstructorsStoreTheirData) {
  // Unsigned elements are stored as int, so 0xFFFFFFFF comes back as -1. A set arrives in
  // ascending order, as the next check shows.
  EXPECT_EQ(NewVal(std::vector<std::uint32_t>{0xFFFFFFFFu, 3u})->GetInts(),
            (std::vector<int>{-1, 3}));
  EXPECT_EQ(NewVal(std::set<std::uint32_t>{9u, 2u, 5u})->GetInts(), (std::vector<int>{2, 5, 9}));
  // A string literal must end up as a string. C++ would otherwise prefer to convert the pointer to
  // bool.
  EXPECT_EQ(NewVal("px/cm")->GetString(), "px/cm");
  EXPECT_EQ(CVal(0.5f).GetType(), CVal::TYPE_FLOAT);
  EXPECT_FALSE(NewValOfType(CVal::TYPE_BOX3D)->GetBox3d().IsValid());
  EXPECT_EQ(NewValOfType(CVal::TYPE_MATRIX3D)->GetMatrix3d(), NTZR::CMatrix3());

  CRef source = NewValOfType(CVal::TYPE_TABLE);
  source->Add("a", NewVal(1));
  // Building a value from a table copies the children too. Each child has a single parent link, so
  // the copies point to the new table while the originals stay with the source.
  CRef fromTable = NewVal(source->GetTable());
  EXPECT_EQ(Describe(fromTable), "{a=1}");
  EXPECT_EQ(fromTable->Get("a")->GetParent(), fromTable.Get());
  EXPECT_NE(fromTable->Get("a").Get(), source->Get("a").Get());
}

TEST(CVal, CloneCopyAndAssignmentTreatParentStampAndCallbackApart) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  CRef child = NewVal(5);
  table->Add("child", child);
  child->SetComputeCallback(&Increment);
  // Sets the number with the callback already in place. The 6 found at the end then means that
  // Increment ran once after this line.
  child->GetIntRef() = 5;
  const std::uint32_t stamp = child->GetVersion();

  // Clone keeps the stamp and the callback but has no parent. The copy constructor below keeps the
  // stamp and the parent but loses the callback.
  CRef clone(child->Clone());
  EXPECT_EQ(clone->GetVersion(), stamp);
  EXPECT_EQ(clone->GetParent(), nullptr);
  EXPECT_EQ(clone->GetComputeCallback(), &Increment);

  CVal copy(*child);
  EXPECT_EQ(copy.GetVersion(), stamp);
  EXPECT_EQ(copy.GetParent(), table.Get());  // although the table does not hold it
  EXPECT_EQ(copy.GetComputeCallback(), nullptr);

  CRef otherTable = NewValOfType(CVal::TYPE_TABLE);
  CRef assigned = NewVal(std::string("text"));
  otherTable->Add("x", assigned);
  *assigned = *child;  // refreshes the source: a plain value with a callback computes
  // Assignment takes over the type, here from string to int, and the callback. The target keeps
  // its own parent, because it still sits in its own table.
  EXPECT_EQ(assigned->GetType(), CVal::TYPE_INT);
  EXPECT_EQ(assigned->GetParent(), otherTable.Get());
  EXPECT_EQ(assigned->GetComputeCallback(), &Increment);
  EXPECT_EQ(child->GetIntRef(), 6);
}

TEST(CVal, AssigningATableOneOfItsOwnChildrenIsSafe) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  // The source of the assignment below is owned by its target. Its contents must survive while the
  // target's old children are dropped, or x and y would be read from a freed value.
  table->Add("inner", NTZR::NValueTest::IntTable({{"x", 1}, {"y", 2}}));
  CRef outerTable = NewValOfType(CVal::TYPE_TABLE);
  outerTable->Add("t", table);
  *table = *table->GetNode("inner");
  EXPECT_EQ(Describe(table), "{x=1, y=2}");
  EXPECT_EQ(table->Get("x")->GetParent(), table.Get());
  // The assigned table stays where it was in the tree; only its contents change.
  EXPECT_EQ(table->GetParent(), outerTable.Get());
}

TEST(CVal, IsConvertible) {
  struct SCase {
    std::int32_t from, to;
    bool tableToArrays, expected;
  };
  // Scalars widen from int to float or double and from float to double, never back. Arrays are
  // stricter: floats become doubles, but ints do not become floats. Arrays turn into vectors and
  // boxes, while a vector does not turn into an array. A table becomes an array only when the flag
  // allows it, and a vector not even then.
  const SCase cases[] = {
      {CVal::TYPE_INT, CVal::TYPE_DOUBLE, false, true},
      {CVal::TYPE_DOUBLE, CVal::TYPE_INT, false, false},
      {CVal::TYPE_INT, CVal::TYPE_FLOAT, false, true},
      {CVal::TYPE_FLOAT, CVal::TYPE_DOUBLE, false, true},
      {CVal::TYPE_INTS, CVal::TYPE_FLOATS, false, false},
      {CVal::TYPE_FLOATS, CVal::TYPE_DOUBLES, false, true},
      {CVal::TYPE_INTS, CVal::TYPE_VECTOR3D, false, true},
      {CVal::TYPE_DOUBLES, CVal::TYPE_BOX2D, false, true},
      {CVal::TYPE_VECTOR3D, CVal::TYPE_DOUBLES, false, false},
      {CVal::TYPE_TABLE, CVal::TYPE_DOUBLES, true, true},
      {CVal::TYPE_TABLE, CVal::TYPE_DOUBLES, false, false},
      {CVal::TYPE_TABLE, CVal::TYPE_VECTOR3D, true, false},
      {CVal::TYPE_INT, CVal::TYPE_BOOL, false, false},
      {CVal::TYPE_STRING, CVal::TYPE_STRING, false, true},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(CVal::IsConvertible(c.from, c.to, c.tableToArrays), c.expected)
        << c.from << " -> " << c.to << " tableToArrays " << c.tableToArrays;
  }
}

TEST(CVal, Equality) {
  EXPECT_TRUE(CVal() == CVal());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN differs from itself, so a value that holds one is unequal even to its own copy.
  EXPECT_FALSE(CVal(nan) == CVal(nan));
  // The type is part of the comparison, and no conversion takes place: int 2 is not double 2.0.
  EXPECT_TRUE(CVal(2) != CVal(2.0));
  EXPECT_TRUE(CVal(std::vector<int>{1, 2}) == CVal(std::vector<int>{1, 2}));
  EXPECT_FALSE(CVal(std::vector<int>{1, 2}) == CVal(std::vector<int>{1}));
  using NTZR::NValueTest::IntTable;
  EXPECT_TRUE(*IntTable({{"a", 1}, {"b", 2}}) == *IntTable({{"a", 1}, {"b", 2}}));
  // The order of the keys counts, so the same pairs added the other way round make a different
  // table.
  EXPECT_FALSE(*IntTable({{"a", 1}, {"b", 2}}) == *IntTable({{"b", 2}, {"a", 1}}));
  EXPECT_FALSE(*IntTable({{"a", 1}}) == *IntTable({{"a", 2}}));
  // Boxes also compare their validity: an invalid box at 0 is not the valid
  // point box at 0.
  EXPECT_FALSE(CVal(NTZR::CBox2D()) == CVal(NTZR::CBox2D(0, 0, 0, 0)));
}

TEST(CVal, AssignValueConvertsToItsOwnType) {
  CVal target(1.5);
  // Plain assignment would turn the target into an int. AssignValue keeps the target's type and
  // converts the incoming data, so 3 is stored as 3.0.
  target.AssignValue(CVal(3));
  EXPECT_EQ(target.GetType(), CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(target.GetDouble(), 3.0);

  CVal vector{NTZR::CVector3()};
  vector.AssignValue(CVal(std::vector<double>{1, 2, 3}));
  EXPECT_EQ(vector.GetVector3d(), NTZR::CVector3(1, 2, 3));

  CVal box{NTZR::CBox3D()};
  box.AssignValue(CVal(std::vector<int>{0, 1, 0, 2, 0, 3}));
  // A new box starts out invalid; the six bounds make it valid.
  EXPECT_TRUE(box.GetBox3d().IsValid());

  const std::uint32_t stamp = target.GetVersion();
  target.AssignValue(CVal(3));
  // The number is 3.0 before and after, yet the stamp moves. It records that an assignment
  // happened, not that the value differs.
  EXPECT_NE(target.GetVersion(), stamp);

  CVal number(3);
  try {
    number.AssignValue(CVal(2.5));
    FAIL() << "no exception";
  } catch (const CVal::CExBadType& error) {
    // The question mark stands in for the key, since this value is in no table.
    EXPECT_EQ(error.GetName(), "?");
    EXPECT_EQ(error.GetExpected(), CVal::TYPE_INT);
    EXPECT_EQ(error.GetPresent(), CVal::TYPE_DOUBLE);
  }
  // The type is checked before anything is written, so a refused assignment leaves the old number
  // in place.
  EXPECT_EQ(number.GetInt(), 3);
}

TEST(CVal, ParentLinks) {
  CRef table(new CNamedTable());
  CRef child = NewVal(1);
  table->Add("child", child);
  // Passing null does not clear an existing link.
  child->SetParent(nullptr);
  EXPECT_EQ(child->GetParent(), table.Get());
  EXPECT_EQ(&child->GetParentOwner(), table.Get());
  EXPECT_EQ(&child->GetParentOwner<CNamedTable>(), table.Get());
  EXPECT_EQ(&child->GetParentOwner<CVal>(), table.Get());

  try {
    // The temporary handle lives until the end of the statement, so the pointer is valid during
    // the call. It is refused because an int cannot be a parent.
    child->SetParent(NewVal(2).Get());
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Trying to add parent table which is not a TABLE");
  }

  CRef orphan = NewVal(3);
  try {
    orphan->GetParentOwner();
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(),
              "Trying to get Parent Owner of CVal but the pointer to that parent is not set.");
  }
  try {
    orphan->GetParentOwner<CNamedTable>();
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    // The two overloads have separate messages: this one says set where the one above says get.
    EXPECT_EQ(error.GetMessage(),
              "Trying to set Parent Owner of CVal but the pointer to that parent is not set.");
  }

  CRef plainTable = NewValOfType(CVal::TYPE_TABLE);
  plainTable->Add("child", orphan);
  try {
    orphan->GetParentOwner<CNamedTable>();
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    // The class names are the platform's; only the frame is ours.
    EXPECT_EQ(error.GetMessage().rfind("Bad Cast when try to get a ", 0), 0u);
    EXPECT_NE(error.GetMessage().find(" but actual type is "), std::string::npos);
  }
}

TEST(CVal, GetChildAsCastsOrThrowsTheStandardBadCast) {
  CRef root = NewValOfType(CVal::TYPE_TABLE);
  CRef named(new CNamedTable());
  root->Add("named", named);
  root->Add("plain", NewValOfType(CVal::TYPE_TABLE));
  // The cast looks at the C++ class, not at the tag. Both children are tables, but only one is a
  // CNamedTable. A missing key fails earlier, in the lookup, with its own exception.
  EXPECT_EQ(root->GetChildAs<CNamedTable>("named"), named.Get());
  EXPECT_THROW(root->GetChildAs<CNamedTable>("plain"), std::bad_cast);
  EXPECT_THROW(root->GetChildAs<CNamedTable>("missing"), CVal::CExNotFound);
}

TEST(CVal, DebugPathHasOneLinePerNodeUpToTheRoot) {
  CRef root = NewValOfType(CVal::TYPE_TABLE);
  CRef leaf = NewVal(1);
  // The dotted path creates the table a on the way, so the chain is leaf b, table a, root. The
  // lines are printed in that order, starting at the leaf.
  root->Add("a.b", leaf);
  const std::string path = leaf->GetDebugPath(">");
  std::istringstream lines(path);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].rfind(">(", 0), 0u);
  EXPECT_NE(all[0].find(") b "), std::string::npos);
  EXPECT_NE(all[1].find(") a "), std::string::npos);
  EXPECT_NE(all[2].find(" (NullParent) "), std::string::npos);

  CRef stray = NewVal(2);
  // Sets the link without adding the value to the table. The path can then find no key for it in
  // its supposed parent and says so.
  stray->SetParent(root.Get());
  EXPECT_NE(stray->GetDebugPath("").find("\n(WRONG PARENT) \n"), std::string::npos);
}

TEST(CVal, CheckTreeLinksReportsChildrenThatPointElsewhere) {
  CRef root = NewValOfType(CVal::TYPE_TABLE);
  root->Add("good", NewVal(1));
  // The false argument stores the value without linking it back to the table, so the check below
  // reports it.
  root->Add("stray", NewVal(2), false);
  CRef other = NewValOfType(CVal::TYPE_TABLE);
  root->Add("sub.moved", NewVal(3));
  // The same value now sits in two tables but has one parent link, which the second Add moved
  // here. Seen from the first table it points elsewhere.
  other->Add("moved", root->Get("sub.moved"));
  std::ostringstream report;
  root->CheckTreeLinks(report, "root");
  EXPECT_EQ(report.str(), "CVal::Parent: root.stray\nCVal::Parent: root.sub.moved\n");
}

CRef MakeUserValue(std::string_view typeName, CVal* parent) {
  // An empty handle tells the caller that the name is not known here.
  if (typeName != "CNamedTable") return CRef();
  CRef value(new CNamedTable());
  value->SetParent(parent);
  return value;
}

TEST(CVal, CreateByTypeNameUsesTheHookForForeignNames) {
  CRef parent = NewValOfType(CVal::TYPE_TABLE);
  // Built-in type names give a value with no flags and its parent link set.
  CRef plain = CVal::CreateByTypeName("doubles", parent.Get());
  EXPECT_EQ(plain->GetType(), CVal::TYPE_DOUBLES);
  EXPECT_EQ(plain->GetFlags(), CVal::FLAG_NONE);
  EXPECT_EQ(plain->GetParent(), parent.Get());

  // The hook is process-wide and the library object installs its own: run
  // without it, then with a test hook, and leave it as it was found.
  const CVal::UserTypeFactoryFunction previousHook = CVal::UserTypeFactory;
  CVal::UserTypeFactory = nullptr;
  EXPECT_TRUE(CVal::CreateByTypeName("CNamedTable", parent.Get()).IsEmpty());
  CVal::UserTypeFactory = &MakeUserValue;
  CRef user = CVal::CreateByTypeName("CNamedTable", parent.Get());
  CRef unknown = CVal::CreateByTypeName("CSubMeshGroup", parent.Get());
  // Restored before the ASSERT below, which leaves the function when it fails and would otherwise
  // leave the test hook installed for later tests.
  CVal::UserTypeFactory = previousHook;
  ASSERT_NE(dynamic_cast<CNamedTable*>(user.Get()), nullptr);
  EXPECT_EQ(user->GetParent(), parent.Get());
  EXPECT_TRUE(unknown.IsEmpty());
}

TEST(CValExceptions, AGetterOfTheWrongTypeNamesTheValuesKey) {
  CRef parameters = NewValOfType(CVal::TYPE_TABLE);
  parameters->Add("MarginSize", NewVal("big"));
  // The value itself does not store its key; the message gets it through the parent table. The
  // loose value in the second check has no parent and shows a question mark.
  EXPECT_EQ(
      NTZRTest::ThrownMessage<CVal::CExBadType>(
          [&] { parameters->GetNode("MarginSize")->GetDouble(); }),
      "Error: Bad type (or not convertible) for variable: 'MarginSize' expected variable type "
      "is: double. But present type is: string");
  EXPECT_EQ(NTZRTest::ThrownMessage<CVal::CExBadType>([] { NewVal("big")->GetInt(); }),
            "Error: Bad type (or not convertible) for variable: '?' expected variable type is: "
            "int. But present type is: string");
}

TEST(CValExceptions, MessagesAreExact) {
  // The numbers are raw type tags, expected type first and present type second: 2 reads as int and
  // 4 as double. Further down 1 is table, 5 string and 6 bool, so renumbering the tags breaks
  // these texts.
  EXPECT_EQ(CVal::CExBadType("Size", 2, 4).GetMessage(),
            "Error: Bad type (or not convertible) for variable: 'Size' expected variable type "
            "is: int. But present type is: double");
  EXPECT_EQ(CVal::CExBadType(1, 6).GetMessage(),
            "Error: Bad type (or not convertible) for variable: '?' expected variable type is: "
            "table. But present type is: bool");
  EXPECT_EQ(CVal::CExNotATable(5).GetMessage(),
            "Error: The variable: '?' is not a TABLE. The type is: string");
  EXPECT_EQ(CVal::CExBadArrayIndex(3, 2).GetMessage(),
            "Error: Bad array index: 3. Max ID allowed: 2");
  EXPECT_EQ(CVal::CExNotFound("Mesh").GetMessage(), "Error: The variable is not found: 'Mesh'");
  EXPECT_EQ(CVal::CExMisformedPath("b.").GetMessage(), "Error: The path cannot end with '.': 'b.'");
  EXPECT_STREQ(CVal::CExUnknownType("x").what(),
               "Error: The type of that variable is unknown: 'x'");
}

TEST(CValExceptions, SetMessageKeepsTheDerivedFields) {
  try {
    try {
      throw CVal::CExNotFound("Colour");
    } catch (CVal::CExNotFound& error) {
      // The exception is caught by reference and rethrown with a bare throw, so the outer handler
      // receives the same object with the new text and the name it was built with.
      error.SetMessage("replaced");
      throw;
    }
  } catch (const CVal::CExNotFound& caught) {
    EXPECT_EQ(caught.GetName(), "Colour");
    const CVal::CExNotFound copy(caught);
    EXPECT_EQ(copy.GetMessage(), "replaced");
    EXPECT_EQ(copy.GetName(), "Colour");
  }
}

}  // namespace
