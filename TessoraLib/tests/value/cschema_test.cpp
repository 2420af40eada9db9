/*
 * Checks how a one-line declaration such as "#Size int 1" becomes a typed, flagged value in a
 * table. AddFormatted reads a name after the sharp sign, then a type, an optional default and
 * optional flag words, and stores the result under the name, making nested tables for dotted
 * names. Most rules are rows of one list run by a single loop, with Describe turning each value
 * into text for comparison. The later tests cover what depends on several declarations in order,
 * on the target, or on the shared user type factory.
 */
#include "value/cschema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/valuedescription.h"
#include "value/cval.h"

namespace {

using NTZR::CEx;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Describe;

// One declaration and what it must give: the declared value's key, type,
// flags and content (as Describe shows it), or the error it must raise.
struct DeclarationCase {
  const char* text;
  const char* key;
  int type;
  // Given as plain numbers so that the sum of the bits is visible; the last test lists the word
  // behind each bit.
  std::uint32_t flags;
  const char* content;
  const char* error;  // the whole message; null when the declaration is valid
};

// Without a default the flags are 2, and with one they are 4, even when the default cannot be
// parsed. Flag words add their bits to that: discreet gives 4 + 8 = 12, none gives 4 + 2 = 6, and
// discreet, alwaysUpdate and noProp together give 4 + 8 + 16 + 1 = 29.
const DeclarationCase kDeclarations[] = {
    {"#Size int 1", "Size", CVal::TYPE_INT, 4, "1", nullptr},
    {"#Size int", "Size", CVal::TYPE_INT, 2, "0", nullptr},
    // Trailing white space is no default.
    {"#Size int \t\r\n", "Size", CVal::TYPE_INT, 2, "0", nullptr},
    {"#Mode string \"All\"", "Mode", CVal::TYPE_STRING, 4, "\"All\"", nullptr},
    // An unquoted string default reads as the empty string.
    {"#Mode string All", "Mode", CVal::TYPE_STRING, 4, "\"\"", nullptr},
    {"#PrintResolutionUnit string \"px/cm\"", "PrintResolutionUnit", CVal::TYPE_STRING, 4,
     "\"px/cm\"", nullptr},
    {"#X double 1.0 discreet", "X", CVal::TYPE_DOUBLE, 12, "1d", nullptr},
    {"#X double 1.0 none", "X", CVal::TYPE_DOUBLE, 6, "1d", nullptr},
    {"#X double 1.0 addDefault", "X", CVal::TYPE_DOUBLE, 4, "1d", nullptr},
    {"#X double 1.0 discreet|alwaysUpdate|noProp", "X", CVal::TYPE_DOUBLE, 29, "1d", nullptr},
    // Flag words are case-sensitive; unknown words add nothing.
    {"#X double 1.0 Discreet|bogus", "X", CVal::TYPE_DOUBLE, 4, "1d", nullptr},
    {"#MinAngle double 0.00001", "MinAngle", CVal::TYPE_DOUBLE, 4, "1e-05d", nullptr},
    {"#On bool true", "On", CVal::TYPE_BOOL, 4, "true", nullptr},
    {"#On bool TRUE", "On", CVal::TYPE_BOOL, 4, "false", nullptr},
    // A default that does not parse leaves the type's default data.
    {"#N int x", "N", CVal::TYPE_INT, 4, "0", nullptr},
    {"#Rotate table {}", "Rotate", CVal::TYPE_TABLE, 4, "{}", nullptr},
    {"#Rotate table {a int 1 }", "Rotate", CVal::TYPE_TABLE, 4, "{a=1}", nullptr},
    {"#Data.Maps table", "Data.Maps", CVal::TYPE_TABLE, 2, "{}", nullptr},
    {"", nullptr, 0, 0, nullptr,
     "Error adding variable: Cannot add a variable with an empty name."},
    {"#", nullptr, 0, 0, nullptr,
     "Error adding variable: Cannot add a variable with an empty name."},
    {"Size int 1", nullptr, 0, 0, nullptr,
     "Error adding variable in formated mode: Size int 1. The string definition should start with "
     "a sharp character: #. Or maybe you are using Add without giving any value or TYPE?"},
    {"#Size integer 1", nullptr, 0, 0, nullptr,
     "Error adding variable in formated mode: #Size integer 1. Unknown type name: 'integer'."},
    {"#Size", nullptr, 0, 0, nullptr,
     "Error adding variable in formated mode: #Size. Unknown type name: ''."},
};

TEST(AddFormatted, DeclarationsGiveTheirValueOrTheirError) {
  for (const DeclarationCase& c : kDeclarations) {
    // Puts the declaration text into every failure message, since all rows share the same checks.
    SCOPED_TRACE(c.text);
    CRef table = NewValOfType(CVal::TYPE_TABLE);
    if (c.error != nullptr) {
      try {
        CVal::AddFormatted(*table, c.text);
        // Records the failure without leaving the test, so the remaining rows still run.
        ADD_FAILURE() << "no error";
      } catch (const CEx& ex) {
        EXPECT_EQ(ex.GetMessage(), c.error);
      }
      // A rejected declaration must leave nothing behind, not even an entry with a default value.
      EXPECT_TRUE(table->GetTable().IsEmpty());
      continue;
    }
    CVal::AddFormatted(*table, c.text);
    // Stops the test if the key is missing, because the next line dereferences the entry.
    ASSERT_TRUE(table->Exists(c.key));
    const CVal& value = *table->Get(c.key);
    EXPECT_EQ(value.GetType(), c.type);
    EXPECT_EQ(value.GetFlags(), c.flags);
    EXPECT_EQ(Describe(value), c.content);
  }
}

TEST(AddFormatted, ArrayAndGeometryDefaultsUseTheTextForm) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  // In the list "r 2 2" stands for two entries of 2, which gives 1, 2, 2, 3.
  CVal::AddFormatted(*table, "#IDs ints { 1 r 2 2 3 }");
  CVal::AddFormatted(*table, "#Apex vector3d 1 2.5 -3");
  EXPECT_EQ(table->GetIntsByPath("IDs"), (std::vector<int>{1, 2, 2, 3}));
  const NTZR::CVector3 apex = table->GetVector3dByPath("Apex");
  EXPECT_NEAR(apex.x, 1.0, 1e-12);
  EXPECT_NEAR(apex.y, 2.5, 1e-12);
  EXPECT_NEAR(apex.z, -3.0, 1e-12);
  EXPECT_EQ(table->GetNode("Apex")->GetFlags(), 4u);
}

TEST(AddFormatted, DottedNamesNestAndALaterTableDeclarationWipesItsMembers) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  CVal::AddFormatted(*table, "#Auto.Open bool");
  // Auto was never declared itself. It is created on the way to Open, with the flags of a
  // declaration that has no default. The pointer is used only before Auto is declared again, since
  // that replaces the value.
  const CVal* autoTable = table->GetNode("Auto");
  EXPECT_EQ(autoTable->GetType(), CVal::TYPE_TABLE);
  EXPECT_EQ(autoTable->GetFlags(), 2u);
  EXPECT_EQ(table->GetNode("Auto.Open")->GetParent(), autoTable);
  EXPECT_EQ(Describe(*table), "{Auto={Open=false}}");

  // Declared after its member, the table replaces it by an empty one.
  CVal::AddFormatted(*table, "#Auto table");
  EXPECT_EQ(Describe(*table), "{Auto={}}");

  // Declared first, the table keeps the members declared after it.
  CRef ordered = NewValOfType(CVal::TYPE_TABLE);
  // The order matters: a table has to be declared before its members, or its own declaration
  // empties it as shown above.
  CVal::AddFormatted(*ordered, "#Auto table");
  CVal::AddFormatted(*ordered, "#Auto.Open bool");
  CVal::AddFormatted(*ordered, "#Auto.ReWeld.Threshold double 0.5");
  EXPECT_EQ(Describe(*ordered), "{Auto={Open=false, ReWeld={Threshold=0.5d}}}");
}

TEST(AddFormatted, RedeclaringAKeyReplacesItsValueInPlace) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  CVal::AddFormatted(*table, "#Size int 1");
  CVal::AddFormatted(*table, "#Mix double 1.0");
  CVal::AddFormatted(*table, "#Size double 2.5");
  // Size was declared last but stays in front of Mix, so a new declaration changes the type and
  // content without moving the key.
  EXPECT_EQ(Describe(*table), "{Size=2.5d, Mix=1d}");
}

TEST(AddFormatted, TargetErrorsAreThoseOfAdd) {
  CRef number = NewVal(3);
  EXPECT_THROW(CVal::AddFormatted(*number, "#Size int 1"), CVal::CExNotATable);

  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("Size", NewVal(1));
  // Size already holds an int, which cannot take a member, so the path stops there with an error
  // instead of replacing the number by a table.
  EXPECT_THROW(CVal::AddFormatted(*table, "#Size.Inner int 1"), CVal::CExBadType);
}

// An empty handle tells the caller that the name is unknown, which then ends in the usual
// declaration error. A known name gives a table that is already linked to its parent.
CRef MakeTestGroup(std::string_view typeName, CVal* parent) {
  if (typeName != "CTestGroup") return CRef();
  CRef group = NewValOfType(CVal::TYPE_TABLE);
  group->SetParent(parent);
  return group;
}

TEST(AddFormatted, TypeNamesOfTheUserTypeFactoryAreDeclarable) {
  // The factory is shared by the whole program, so the previous one is kept and put back before
  // the final checks; otherwise later tests would accept CTestGroup too.
  const CVal::UserTypeFactoryFunction previous = CVal::UserTypeFactory;
  CVal::UserTypeFactory = &MakeTestGroup;
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  // The default is read into the table the factory made, so a user type takes the same text form
  // as a plain table.
  CVal::AddFormatted(*table, "#Group CTestGroup {a int 1 }");
  EXPECT_THROW(CVal::AddFormatted(*table, "#Other COtherGroup"), CEx);
  CVal::UserTypeFactory = previous;

  EXPECT_EQ(Describe(*table), "{Group={a=1}}");
  EXPECT_EQ(table->GetNode("Group")->GetFlags(), 4u);
}

TEST(FlagFromName, KnowsTheFiveWordsOnly) {
  EXPECT_EQ(NTZR::FlagFromName("noProp"), 1u);
  // The word none is a bit of its own and not zero, so it can be told apart from an unknown word.
  EXPECT_EQ(NTZR::FlagFromName("none"), 2u);
  EXPECT_EQ(NTZR::FlagFromName("addDefault"), 4u);
  EXPECT_EQ(NTZR::FlagFromName("discreet"), 8u);
  EXPECT_EQ(NTZR::FlagFromName("alwaysUpdate"), 16u);
  // The name must match exactly: a trailing blank is not trimmed, and an unknown or empty word
  // gives no bits instead of an error.
  EXPECT_EQ(NTZR::FlagFromName("discreet "), 0u);
  EXPECT_EQ(NTZR::FlagFromName(""), 0u);
}

}  // namespace
