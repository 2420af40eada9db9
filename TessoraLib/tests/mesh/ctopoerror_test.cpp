/*
 * Exercises topology error records and the list that collects them on hand-built values, without
 * importing a mesh. The record tests fix the key order, the stored ids and the message text, which
 * is read again after fields change because it follows the record's current content. The list
 * tests build on that text: they add records, compare the joined message with the single texts,
 * and then throw, clone and damage the list. Expected strings are compared whole, so a change of
 * wording, spacing or line ends in the message shows up here.
 */
#include "mesh/ctopoerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NTZR::CRef;
using NTZR::CTopoError;
using NTZR::CTopoErrors;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;

// These sentences go in as custom messages, and the text tests spell them out again in their
// expected literals, so changing a constant alone makes those tests fail.
const std::string kMoreThanTwo = "The edge is connected to more than two polygons";
const std::string kNotConnected = "The edge is not connected to any polygons";
const std::string kTError = "Tessora couldn't repair the topological error of that mesh (t-error)";
// Must match the end of the list's message byte for byte, including the closing newline.
const std::string kFatalTrailer =
    "***The mesh contains some topology error than Tesora cannot handle, please correct these "
    "errors and try again***\n";

// Takes the base class so that it also reads a clone held through a CRef, where the static type is
// no longer the record's.
std::string TextOf(const CVal& record) { return record.GetStringByPath("Msg"); }

// Returns a vector rather than a set, so comparisons check the order of the keys as well as their
// names.
std::vector<std::string> KeysOf(const NTZR::CTable& table) {
  std::vector<std::string> keys;
  for (auto it = table.begin(); it != table.end(); ++it) keys.push_back(it.Key());
  return keys;
}

TEST(CTopoError, ConstructorsFillTheRecordInItsOrder) {
  // One case: a record with the ids and the primitive type its constructor should have stored.
  struct Made {
    CTopoError record;
    std::vector<int> vertIDs;
    int primType;
  };
  // The constructor chosen sets the primitive type: three ids make a triangle, two an edge, one a
  // vertex and a vector a polygon. The type of the third argument separates the vertex id 7u,
  // which is stored as an id, from a primitive kind, which leaves the id list empty.
  const Made made[] = {
      {CTopoError(8, "t", 1u, 2u, 3u, true), {1, 2, 3}, NTZR::PRIMTYPE_TRIANGLE},
      {CTopoError(0, "e", 4u, 9u, false), {4, 9}, NTZR::PRIMTYPE_EDGE},
      {CTopoError(2, "v", 7u, false), {7}, NTZR::PRIMTYPE_VERTEX},
      {CTopoError(3, "p", std::vector<int>{5, 6, 7, 8}, false),
       {5, 6, 7, 8},
       NTZR::PRIMTYPE_POLYGON},
      {CTopoError(7, "k", NTZR::PRIMTYPE_VERTEX, false), {}, NTZR::PRIMTYPE_VERTEX},
      // An id of "none" keeps its bit pattern.
      {CTopoError(0, "e", 0xFFFFFFFFu, 2u, false), {-1, 2}, NTZR::PRIMTYPE_EDGE},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.record.GetStringByPath("CustomMsg"));
    EXPECT_EQ(KeysOf(m.record.GetTable()),
              (std::vector<std::string>{"VertIDs", "ImportedVertIDs", "Code", "Fatal", "PrimType",
                                        "CustomMsg", "Msg"}));
    EXPECT_EQ(m.record.GetIntsByPath("VertIDs"), m.vertIDs);
    // The key is present from the start, though the array stays empty until an import fills it.
    EXPECT_TRUE(m.record.GetIntsByPath("ImportedVertIDs").empty());
    EXPECT_EQ(m.record.GetIntByPath("PrimType"), m.primType);
  }
  const CTopoError fatal(6, kNotConnected, 1u, 2u, true);
  EXPECT_EQ(fatal.GetIntByPath("Code"), 6);
  EXPECT_TRUE(fatal.GetBoolByPath("Fatal"));
  EXPECT_EQ(fatal.GetStringByPath("CustomMsg"), kNotConnected);
}

TEST(CTopoError, WarningTextHasTheSentenceTheIdsAndAnEmptyLine) {
  const CTopoError record(0, kMoreThanTwo, 4u, 9u, false);
  // No line for imported ids appears while that array is empty. The closing blank line keeps
  // records apart when the list joins their texts.
  EXPECT_EQ(TextOf(record),
            "Topology warning: The edge is connected to more than two polygons\n"
            "Involved vertex ID(s) of the corrected polygons topology (0-based): { 4 9 }\n"
            "\n");
}

TEST(CTopoError, FatalTextStartsWithTheUnrepairableLine) {
  const CTopoError record(6, kNotConnected, 1u, 2u, true);
  // For a fatal record a full line of its own replaces the "Topology warning: " prefix, and the
  // custom message moves to the next line.
  EXPECT_EQ(TextOf(record),
            "UNREPAIRABLE MESH TOPOLOGY ERROR. The Model needs to be cleaned externally.\n"
            "The edge is not connected to any polygons\n"
            "Involved vertex ID(s) of the corrected polygons topology (0-based): { 1 2 }\n"
            "\n");
}

TEST(CTopoError, TextFollowsTheRecordAsTheImportCompletesIt) {
  CTopoError record(0, kMoreThanTwo, 4u, 9u, false);
  // Filling this array is what adds the "imported" line, which comes before the corrected ids.
  record.GetIntsRefByPath("ImportedVertIDs") = {40, 90};
  record.AddVert(NTZR::CVector3(1, 2, 3));
  record.AddVert(NTZR::CVector3(0.5, 0, -1));

  // AddVert numbers its entries from 0, so the second vertex is found at "Verts.1" below.
  EXPECT_EQ(KeysOf(record.GetTableByPath("Verts")), (std::vector<std::string>{"0", "1"}));
  const NTZR::CVector3 second = record.GetVector3dByPath("Verts.1");
  EXPECT_NEAR(second.x, 0.5, 1e-12);
  EXPECT_NEAR(second.z, -1.0, 1e-12);

  const std::string text = TextOf(record);
  // The two spaces after "imported" belong to the expected text.
  const std::string head =
      "Topology warning: The edge is connected to more than two polygons\n"
      "Involved vertex ID(s) of the imported  polygons topology (0-based): { 40 90 }\n"
      "Involved vertex ID(s) of the corrected polygons topology (0-based): { 4 9 }\n"
      "Involved coordinates: ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The coordinates are compared with the node's own ToString, so this test does not fix a number
  // format.
  EXPECT_EQ(text.substr(head.size()), record.GetNode("Verts")->ToString() + "\n\n");
}

TEST(CTopoError, KindRecordKeepsTheCorrectedIdsLineWithAnEmptyArray) {
  // Unlike the imported ids, whose line is dropped when empty, the corrected ids keep their line
  // and print "{ }". The space at the end of the custom message also survives, just before the
  // newline.
  const CTopoError record(8, "Something goes wrong with mesh topology (ERROR P1) ",
                          NTZR::PRIMTYPE_POLYGON, true);
  EXPECT_EQ(record.GetIntByPath("PrimType"), NTZR::PRIMTYPE_POLYGON);
  EXPECT_EQ(TextOf(record),
            "UNREPAIRABLE MESH TOPOLOGY ERROR. The Model needs to be cleaned externally.\n"
            "Something goes wrong with mesh topology (ERROR P1) \n"
            "Involved vertex ID(s) of the corrected polygons topology (0-based): { }\n"
            "\n");
}

TEST(CTopoError, CloneKeepsTheClassAndTheTextWithoutAParent) {
  CTopoErrors list;
  list.AddError(CTopoError(0, kMoreThanTwo, 4u, 9u, false));
  // Cloning the list's own copy matters here: it has a parent, so the check for a null parent on
  // the clone proves that Clone detaches it.
  const CTopoError* inList = list.GetError(0);
  ASSERT_NE(inList, nullptr);
  ASSERT_NE(inList->GetParent(), nullptr);

  CRef clone(inList->Clone());
  ASSERT_NE(dynamic_cast<CTopoError*>(clone.Get()), nullptr);
  EXPECT_EQ(clone->GetParent(), nullptr);
  EXPECT_EQ(clone->GetVersion(), inList->GetVersion());
  EXPECT_EQ(TextOf(*clone), TextOf(*inList));
  EXPECT_TRUE(*clone == *inList);
}

TEST(CTopoErrors, EmptyList) {
  CTopoErrors list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetErrorsNB(), 0u);
  EXPECT_FALSE(list.HasCode(0));
  EXPECT_FALSE(list.HasFatal());
  EXPECT_EQ(list.GetMsg(), "");
  // An index past the end throws; a null result is kept for an entry that exists but is not a
  // record, as AccessorErrors shows.
  EXPECT_THROW(list.GetError(0), CVal::CExBadArrayIndex);
}

TEST(CTopoErrors, RecordsAreNumberedCopiesAndClearRestartsTheNumbering) {
  CTopoErrors list;
  CTopoError record(0, kMoreThanTwo, 4u, 9u, false);
  list.AddError(record);
  list.AddError(CTopoError(2, "Some polygons attached share noncontinuous borders", 3u, false));
  list.AddError(CTopoError(3, "p", std::vector<int>{1, 2, 3, 4}, false));
  EXPECT_EQ(KeysOf(list.GetTableByPath("Errors")), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(list.GetErrorsNB(), 3u);

  // The list owns copies: later changes to the record do not reach it.
  record.GetIntRefByPath("Code") = 5;
  EXPECT_FALSE(list.HasCode(5));
  EXPECT_TRUE(list.HasCode(2));
  EXPECT_EQ(list.GetError(2)->GetIntsByPath("VertIDs"), (std::vector<int>{1, 2, 3, 4}));

  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetMsg(), "");
  // The record carries code 5 since the change above, so finding code 5 afterwards shows that this
  // add took its current state.
  list.AddError(record);
  EXPECT_EQ(KeysOf(list.GetTableByPath("Errors")), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(list.HasCode(5));
}

TEST(CTopoErrors, TrailerAppearsExactlyWhenARecordIsFatal) {
  const CTopoError warning(0, kMoreThanTwo, 4u, 9u, false);
  const CTopoError unrepaired(9, kTError, 1u, 2u, false);
  const CTopoError fatal(6, kNotConnected, 1u, 2u, true);

  CTopoErrors list;
  list.AddError(warning);
  list.AddError(unrepaired);
  // A code-9 record aborts the operation but is not fatal: no trailer.
  EXPECT_TRUE(list.HasCode(9));
  EXPECT_FALSE(list.HasFatal());
  // The joined message is the plain sequence of record texts in the order they were added, with
  // nothing between them.
  EXPECT_EQ(list.GetMsg(), TextOf(warning) + TextOf(unrepaired));

  list.AddError(fatal);
  EXPECT_TRUE(list.HasFatal());
  // The trailer comes once, after the last record, and not next to the fatal one.
  EXPECT_EQ(list.GetMsg(), TextOf(warning) + TextOf(unrepaired) + TextOf(fatal) + kFatalTrailer);
}

TEST(CTopoErrors, AThrownCopyKeepsItsRecordsAndText) {
  CTopoErrors list;
  list.AddError(CTopoError(6, kNotConnected, 1u, 2u, true));
  const std::string text = list.GetMsg();
  try {
    // Either condition is enough to abort; here the fatal record triggers it. The exception object
    // is a copy, so the records and their text have to survive copy construction.
    if (list.HasFatal() || list.HasCode(9)) throw CTopoErrors(list);
    FAIL() << "not thrown";
  } catch (const CTopoErrors& thrown) {
    EXPECT_EQ(thrown.GetErrorsNB(), 1u);
    EXPECT_EQ(thrown.GetMsg(), text);
  }

  CRef clone(list.Clone());
  ASSERT_NE(dynamic_cast<CTopoErrors*>(clone.Get()), nullptr);
  EXPECT_EQ(clone->GetParent(), nullptr);
  EXPECT_EQ(clone->GetStringByPath("Msg"), text);
  // The reference cast would throw if the clone had lost its class, and a non-null result shows
  // that its entries are still records.
  EXPECT_NE(dynamic_cast<CTopoErrors&>(*clone).GetError(0), nullptr);
}

// The steps damage the same list further and further, so their order matters: first a foreign
// entry, then a wrong value type, then the missing tables.
TEST(CTopoErrors, AccessorErrors) {
  CTopoErrors list;
  list.AddError(CTopoError(0, kMoreThanTwo, 4u, 9u, false));
  // An entry that is not a record gives no record.
  list.GetNodeForWrite("Errors")->Add("1", NewValOfType(CVal::TYPE_TABLE));
  EXPECT_EQ(list.GetError(1), nullptr);
  EXPECT_THROW(list.GetError(2), CVal::CExBadArrayIndex);

  // Puts a string where the integer code was. HasCode must report the bad type, naming the key,
  // rather than treat the record as not matching.
  list.GetError(0)->Add("Code", NewVal(std::string("zero")));
  try {
    list.HasCode(1);
    FAIL() << "no error";
  } catch (const CVal::CExBadType& ex) {
    EXPECT_EQ(ex.GetName(), "Code");
  }

  // A missing table must not pass for an empty list: even IsEmpty throws, and AddError does not
  // create the table again.
  list.Remove("Errors");
  EXPECT_THROW(list.IsEmpty(), CVal::CExNotFound);
  EXPECT_THROW(list.GetErrorsNB(), CVal::CExNotFound);
  EXPECT_THROW(list.HasFatal(), CVal::CExNotFound);
  EXPECT_THROW(list.AddError(CTopoError(0, "e", 1u, 2u, false)), CVal::CExNotFound);
  list.Remove("Msg");
  EXPECT_THROW(list.GetMsg(), CVal::CExNotFound);
}

}  // namespace
