/*
 * Reads errors and warnings out of task results through the NTaskResult helpers. A result is a
 * table that may hold an Error and a Warning entry, each with a Msg and a Code below it. The Has
 * functions look for the entry alone, while the message getters go on to its text, so a malformed
 * entry can be reported as present and still throw when read.
 */
#include "engine/ntaskresult.h"

#include <gtest/gtest.h>

#include <string>

#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
namespace NTaskResult = NTZR::NTaskResult;

CRef NewTable() { return NewValOfType(CVal::TYPE_TABLE); }

// The dot in the path creates the table named by key, so both values end up side by side in it.
void AddEntry(const CRef& result, const std::string& key, const std::string& msg, int code) {
  result->Add(key + ".Msg", NewVal(msg));
  result->Add(key + ".Code", NewVal(code));
}

TEST(NTaskResult, ErrorWithCodeZeroIsStillAnError) {
  CRef result = NewTable();
  AddEntry(result, "Error", "UVSet not found: Second", 0);
  EXPECT_TRUE(NTaskResult::HasError(result));
  EXPECT_EQ(NTaskResult::GetErrorMsg(result), "UVSet not found: Second");
  EXPECT_FALSE(NTaskResult::HasWarning(result));
  EXPECT_EQ(NTaskResult::GetWarningMsg(result), "");
}

TEST(NTaskResult, BothEntriesAreReadApart) {
  CRef result = NewTable();
  // The warning goes in first, so finding the error cannot depend on its being the first entry.
  AddEntry(result, "Warning", "UVs replaced by positions", 7);
  AddEntry(result, "Error", "File not found: /nowhere.obj", 1);
  EXPECT_TRUE(NTaskResult::HasError(result));
  EXPECT_TRUE(NTaskResult::HasWarning(result));
  EXPECT_EQ(NTaskResult::GetErrorMsg(result), "File not found: /nowhere.obj");
  EXPECT_EQ(NTaskResult::GetWarningMsg(result), "UVs replaced by positions");
}

TEST(NTaskResult, ASecondWriteReplacesTheMessage) {
  CRef result = NewTable();
  AddEntry(result, "Error", "first", 2);
  // Writing to the same path again overwrites the text and does not add a second entry.
  AddEntry(result, "Error", "second", 3);
  EXPECT_EQ(NTaskResult::GetErrorMsg(result), "second");
}

TEST(NTaskResult, ResultsWithoutEntriesGiveFalseAndEmptyTexts) {
  CRef topoOnly = NewTable();
  topoOnly->Add("Topo3D.Msg", NewVal(std::string("not an entry")));
  // In turn: an empty table, a reference to nothing, an int, a string that merely reads Error, and
  // a table whose Msg sits under another key.
  const CRef cases[] = {NewTable(), CRef(), NewVal(5), NewVal(std::string("Error")), topoOnly};
  for (const CRef& result : cases) {
    EXPECT_FALSE(NTaskResult::HasError(result));
    EXPECT_FALSE(NTaskResult::HasWarning(result));
    EXPECT_EQ(NTaskResult::GetErrorMsg(result), "");
    EXPECT_EQ(NTaskResult::GetWarningMsg(result), "");
  }
}

TEST(NTaskResult, MalformedEntriesLetThePathErrorThrough) {
  CRef plainString = NewTable();
  plainString->Add("Error", NewVal(std::string("no table")));
  EXPECT_TRUE(NTaskResult::HasError(plainString));
  // The entry is a string, so there is no Msg to reach below it.
  EXPECT_THROW(NTaskResult::GetErrorMsg(plainString), NTZR::CEx);

  CRef noMsg = NewTable();
  noMsg->Add("Warning.Code", NewVal(4));
  EXPECT_TRUE(NTaskResult::HasWarning(noMsg));
  EXPECT_THROW(NTaskResult::GetWarningMsg(noMsg), NTZR::CEx);

  CRef intMsg = NewTable();
  intMsg->Add("Error.Msg", NewVal(12));
  // An int message is refused and not turned into the text 12.
  EXPECT_THROW(NTaskResult::GetErrorMsg(intMsg), NTZR::CEx);
}

}  // namespace
