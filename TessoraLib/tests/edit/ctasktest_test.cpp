/*
 * Runs the engine's interval-set self-test as a task and checks the one debug message it sends,
 * the empty result and the untouched undo history.
 */
#include "edit/ctasktest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "value/cval.h"

namespace {

// Kept at namespace scope because the message callback captures nothing.
std::vector<std::pair<std::string, std::uint32_t>> g_messages;

TEST(CTaskTest, LogsTheTwoIntervalSetsAndFilesNothingForUndo) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  g_messages.clear();
  NTZR::CTessora::Callbacks callbacks;
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    g_messages.emplace_back(text, level);
  };
  lib.SetCallbacks(callbacks);

  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Anything", NTZR::NewVal(1));
  NTZR::CRef task(new NTZR::CTaskTest(params));
  EXPECT_FALSE(static_cast<NTZR::CTask&>(*task).IsUndoAble());
  EXPECT_EQ(static_cast<NTZR::CTask&>(*task).GetName(), "Tests");
  NTZR::CDataRepport report;
  const NTZR::CRef result = lib.Do(task, report);

  ASSERT_EQ(g_messages.size(), 1u);
  // The text in the message channel's storage form: in quotes.
  EXPECT_EQ(g_messages[0].first, "\"{[1,3)[6,8.5)[10,13)}\n{[0,2.99)}\"");
  EXPECT_EQ(g_messages[0].second, NTZR::CTessora::MESSAGE_DEBUG);
  // The order matters: a null result must be caught before GetType, and GetTable is reached only
  // for other types.
  EXPECT_TRUE(!result || result->GetType() == NTZR::CVal::TYPE_NONE ||
              result->GetTable().Size() == 0);
  // Position -1 goes with an empty history.
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  EXPECT_EQ(lib.GetUndoTaskName(), "none");

  // Without a message callback the self-test still runs and says nothing.
  NTZR::CTessora quiet;
  // Called directly, with a null parameter reference, the text comes back without the quotes.
  EXPECT_EQ(quiet.TestIntervalSets(NTZR::CRef()), "{[1,3)[6,8.5)[10,13)}\n{[0,2.99)}");
}

}  // namespace
