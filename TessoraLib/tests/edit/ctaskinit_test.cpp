/*
 * Checks how the init task resets progress and resizes the undo queue. A filed task is put in the
 * queue first, so that keeping or dropping the history can be seen from the undo position and
 * name.
 */
#include "edit/ctaskinit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/ctaskislandproperties.h"
#include "engine/ctessora.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CTaskInit;
using NTZR::CTaskIslandProperties;
using NTZR::CTessora;
using NTZRTest::RunTask;

CRef InitParams(int slots) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("UndoHistorySize", NTZR::NewVal(slots));
  return params;
}

TEST(CTaskInit, ResetsTheProgressAndKeepsTheQueueOnlyForTheSameLength) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}}});  // 8 slots
  CRef properties = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  properties->Add("Properties.Keep", NTZR::NewVal(1));
  properties->Add("IslandIDs", NTZR::NewVal(std::vector<int>{0}));
  RunTask(lib, new CTaskIslandProperties(properties));
  ASSERT_EQ(lib.GetUndoPosition(), 0);

  // A value other than 0 is needed here, or the reset would not be visible.
  lib.GetState().Progress.SetValue(0.5);
  CTaskInit same(InitParams(8));
  same.Do(lib);
  EXPECT_EQ(lib.GetProgressValue(), 0.0);
  EXPECT_EQ(lib.GetUndoPosition(), 0);
  EXPECT_EQ(lib.GetUndoTaskName(), "IslandProperties");

  // Going from 8 slots to 3 rebuilds the queue, so the filed task is lost and the position drops
  // to -1.
  RunTask(lib, new CTaskInit(InitParams(3)));
  EXPECT_EQ(lib.GetTaskQueueSize(), 3u);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  // Never filed itself.
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
  // Without a size only the progress is reset.
  RunTask(lib, new CTaskInit(CRef()));
  EXPECT_EQ(lib.GetTaskQueueSize(), 3u);
}

TEST(CTaskInit, RefusesANegativeOrAbsurdUndoHistorySize) {
  // One value lies just below the allowed range and the other just above it.
  for (const int slots : {-1, CTaskInit::kMaxUndoHistorySize + 1}) {
    CTessora lib;
    // A known length of 5 shows that the refusal came before the queue was resized.
    lib.SetTaskQueueSize(5);
    EXPECT_EQ(NTZRTest::ThrownMessage([&] { RunTask(lib, new CTaskInit(InitParams(slots))); }),
              "Init: UndoHistorySize must be between 0 and 10000, not " + std::to_string(slots));
    EXPECT_EQ(lib.GetTaskQueueSize(), 5u) << slots;
  }
}

}  // namespace
