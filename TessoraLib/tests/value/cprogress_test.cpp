/*
 * Checks a chain of progress levels in which a child's range from 0 to 1 fills a chosen share of
 * its parent, and the root sends the combined total to a sink. SubProgress opens the share at the
 * parent's current value, and writes to the child then move every level above it. Setting a
 * level's own value closes the share of the level below, so a loop alternates SubProgress, child
 * writes and a write to the parent. The last test reads the root on one thread while another
 * writes.
 */
#include "value/cprogress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double kTolerance = 1e-12;

// Stands in for the library object: keeps every overall value it is sent.
class CRecordingSink final : public NTZR::IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

TEST(CProgress, ChildFillsItsShareOfTheParentsRange) {
  // Declared before the root that sends to it, so it is destroyed after the root.
  CRecordingSink sink;
  NTZR::CProgress root(&sink);
  root.SetValue(0.25);
  NTZR::CProgress& child = root.SubProgress(0.5);
  // The child's share starts at 0.25 and is 0.5 wide, so 0.4 gives 0.25 + 0.5 * 0.4 = 0.45.
  child.SetValue(0.4);
  EXPECT_NEAR(root.GetValue(), 0.45, kTolerance);
  // Two reports for two SetValue calls: opening a share sends nothing by itself.
  EXPECT_THAT(sink.values, ElementsAre(DoubleNear(0.25, kTolerance), DoubleNear(0.45, kTolerance)));
  EXPECT_EQ(&child.GetRoot(), &root);
}

TEST(CProgress, ChildOutsideZeroToOneCountsAsItsBound) {
  const struct {
    double childValue, expected;
  } cases[] = {{1.7, 0.75}, {1.0, 0.75}, {-0.3, 0.25}, {0.0, 0.25}};
  for (const auto& c : cases) {
    NTZR::CProgress root;
    root.SetValue(0.25);
    // A value outside the range must not spill over the share: 1.7 counts as 1 and gives 0.25 +
    // 0.5 = 0.75, and -0.3 counts as 0.
    root.SubProgress(0.5).SetValue(c.childValue);
    EXPECT_NEAR(root.GetValue(), c.expected, kTolerance) << c.childValue;
  }
}

TEST(CProgress, DeepLevelSendsTheRootTotalToTheSink) {
  CRecordingSink sink;
  NTZR::CProgress root(&sink);
  NTZR::CProgress& child = root.SubProgress(0.5);
  NTZR::CProgress& grandchild = child.SubProgress(0.5);
  grandchild.SetValue(3.0);  // clamped to 1 at each level
  EXPECT_EQ(&grandchild.GetRoot(), &root);
  // 0.5 * 0.5 * 1 = 0.25. One write deep in the chain gives one report, and it carries the root's
  // total, not the value of the level that changed.
  EXPECT_THAT(sink.values, ElementsAre(DoubleNear(0.25, kTolerance)));
  child.SetValue(0.5);  // the grandchild's share is dropped
  // Had the grandchild's share still counted, the child would stand at 1 and the root at 0.5.
  EXPECT_THAT(sink.values.back(), DoubleNear(0.25, kTolerance));
}

TEST(CProgress, WithoutASinkOnlyValueAndSpanChange) {
  NTZR::CProgress root;
  NTZR::CProgress& child = root.SubProgress(0.5);
  child.SetValue(0.4);
  EXPECT_NEAR(root.GetValue(), 0.2, kTolerance);
  // Replaces the whole total, including the 0.2 that came from the child. The child keeps its own
  // 0.4 but no longer adds to the root.
  root.SetValue(0.3);
  EXPECT_NEAR(root.GetValue(), 0.3, kTolerance);
  EXPECT_NEAR(child.GetValue(), 0.4, kTolerance);
}

TEST(CProgress, SetValueDropsTheChildUntilItGetsASpanAgain) {
  CRecordingSink sink;
  NTZR::CProgress root(&sink);
  NTZR::CProgress& child = root.SubProgress(0.5);
  child.SetValue(1.0);
  root.SetValue(0.2);
  // The child has no share at this point, so the write changes only the child.
  child.SetValue(0.8);
  EXPECT_NEAR(root.GetValue(), 0.2, kTolerance);
  // The same object is handed out again, so a reference kept from an earlier call stays usable.
  EXPECT_EQ(&root.SubProgress(0.5), &child);
  EXPECT_NEAR(root.GetValue(), 0.2, kTolerance);  // the child starts again from 0
  child.SetValue(0.8);
  EXPECT_NEAR(root.GetValue(), 0.6, kTolerance);
  EXPECT_NEAR(sink.values.back(), 0.6, kTolerance);
}

TEST(CProgress, SubProgressReusesAndResetsTheWholeChainBelow) {
  NTZR::CProgress root;
  NTZR::CProgress& child = root.SubProgress(0.5);
  NTZR::CProgress& grandchild = child.SubProgress(0.2);
  grandchild.SetValue(0.9);
  child.SubProgress(0.2);  // gives the grandchild its span back, reset
  grandchild.SetValue(0.9);
  // 0.2 * 0.9 = 0.18 and not twice that: the share filled before the second SubProgress call is
  // not added to the child's own value.
  EXPECT_NEAR(child.GetValue(), 0.18, kTolerance);

  EXPECT_EQ(&root.SubProgress(0.3), &child);
  EXPECT_EQ(child.GetValue(), 0.0);
  EXPECT_EQ(grandchild.GetValue(), 0.0);
  // Spans below stay: the grandchild still counts for 0.2 of the child.
  grandchild.SetValue(1.0);
  EXPECT_NEAR(child.GetValue(), 0.2, kTolerance);
  EXPECT_NEAR(root.GetValue(), 0.06, kTolerance);
}

TEST(CProgress, ResetChainZeroesValuesAndKeepsSpans) {
  CRecordingSink sink;
  NTZR::CProgress root(&sink);
  root.SetValue(0.5);
  NTZR::CProgress& child = root.SubProgress(0.4);
  child.SetValue(0.5);
  // Earlier reports are removed so that the list shows only what ResetChain sends, which is
  // nothing.
  sink.values.clear();
  root.ResetChain();
  EXPECT_EQ(root.GetValue(), 0.0);
  EXPECT_THAT(sink.values, IsEmpty());
  child.SetValue(0.5);
  // 0 + 0.4 * 0.5: the root starts from 0 again, but the child's share is still 0.4 wide.
  EXPECT_NEAR(root.GetValue(), 0.2, kTolerance);
}

TEST(CProgress, ListOfItemsWithSubStepsAdvancesSteadilyToOne) {
  CRecordingSink sink;
  NTZR::CProgress root(&sink);
  const int items = 4;
  const int steps = 3;
  for (int item = 0; item < items; ++item) {
    NTZR::CProgress& itemProgress = root.SubProgress(1.0 / items);
    for (int step = 1; step <= steps; ++step) itemProgress.SetValue(double(step) / steps);
    // Moves the finished item into the root's own value. Without it the next SubProgress would
    // start from the same place and the total would fall back.
    root.SetValue(double(item + 1) / items);
  }
  ASSERT_EQ(sink.values.size(), std::size_t(items * (steps + 1)));
  for (std::size_t i = 1; i < sink.values.size(); ++i) {
    // The last step of an item and the root's own write give the same total, so equal neighbours
    // are allowed, with room for rounding.
    EXPECT_GE(sink.values[i], sink.values[i - 1] - kTolerance) << "report " << i;
  }
  // The first of 3 steps in the first of 4 items is 1/3 of 1/4.
  EXPECT_NEAR(sink.values[0], 1.0 / 12, kTolerance);
  EXPECT_NEAR(sink.values.back(), 1.0, kTolerance);
}

TEST(CProgress, CopiedRootTakesValueAndSpanButNoChild) {
  NTZR::CProgress source;
  source.SetValue(0.25);
  source.SubProgress(0.5).SetValue(0.4);
  CRecordingSink sink;
  NTZR::CProgress copy(source, &sink);
  // The copy takes the root's own 0.25, not the 0.45 that includes the child's part.
  EXPECT_NEAR(copy.GetValue(), 0.25, kTolerance);
  // The span came along: a new child fills the same share.
  copy.SubProgress(0.5).SetValue(1.0);
  EXPECT_NEAR(copy.GetValue(), 0.75, kTolerance);
  EXPECT_THAT(sink.values, ElementsAre(DoubleNear(0.75, kTolerance)));
  EXPECT_NEAR(source.GetValue(), 0.45, kTolerance);
}

TEST(CProgress, GuiThreadReadsWhileTheWorkerWrites) {
  NTZR::CProgress root;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    const int items = 2000;
    for (int item = 0; item < items; ++item) {
      NTZR::CProgress& itemProgress = root.SubProgress(1.0 / items);
      for (int step = 1; step <= 20; ++step) {
        NTZR::CProgress& stepProgress = itemProgress.SubProgress(1.0 / 20);
        stepProgress.SetValue(1.0);
        itemProgress.SetValue(step / 20.0);
      }
      root.SetValue(double(item + 1) / items);
    }
    // Set after the last write, so the reading loop runs while updates are still being made.
    done = true;
  });
  // A reader may meet a level between its span and its child's reset, but the
  // total never leaves [0, 1].
  while (!done) {
    const double value = root.GetValue();
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0 + kTolerance);
  }
  // The worker uses root and done by reference, so it has to end before they go out of scope, and
  // before the final total is read.
  worker.join();
  EXPECT_NEAR(root.GetValue(), 1.0, kTolerance);
}

}  // namespace
