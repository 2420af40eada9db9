#pragma once

#include <atomic>
#include <memory>

namespace NTZR {

// Receives the overall progress of a chain whenever a level of it changes.
// The library object is the sink of its own chain and hands the value on to
// the application. Runs on the worker (the thread that writes the chain).
class IProgressSink {
 public:
  virtual void SetProgress(double overall) = 0;

 protected:
  ~IProgressSink() = default;
};

// One level of a progress chain. A level holds its own fraction and lends a
// share (its span) of its range to one child level, which a sub-operation
// fills in; the root passes every change of the overall value to its sink.
//
// An operation working through n items calls SubProgress(1.0 / n) before each
// item, hands the child to the item's work (which reports through the child's
// SetValue), and calls SetValue(finished / n) on its own level after each item.
//
// Threads: the worker writes the chain (SetValue, SubProgress, ResetChain);
// the GUI thread may call GetValue on the root at any time to paint its
// progress bar. Value and span are atomic, and a child is published only once
// it is complete. Children are kept until their level is destroyed, so a
// reader never meets a freed level while the chain's owner lives.
class CProgress {
 public:
  // A root level: value 0, span 0, no child. sink (not owned, may be null)
  // receives the overall value on every SetValue anywhere in the chain.
  explicit CProgress(IProgressSink* sink = nullptr);
  // A new root with the value and span of source, no child, and the given sink
  // (for the copy of an object that owns a chain).
  CProgress(const CProgress& source, IProgressSink* sink);
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;
  virtual ~CProgress();

  // This level's total: value + span * (child's total clamped to [0, 1]) when
  // there is a child, else value. Any thread.
  double GetValue() const;

  // Sets this level's value and drops the child's share (span 0), then sends
  // the root's total to the root's sink when there is one. No allocation: it
  // runs in inner loops. Worker only.
  void SetValue(double value);

  // The top level of the chain.
  CProgress& GetRoot();
  const CProgress& GetRoot() const;

  // Gives span of this level's range to the child and returns the child, set
  // to 0 with all its descendants. The child is created on first use and then
  // reused. Worker only.
  CProgress& SubProgress(double span);

  // Sets the value of this level and of every level below it to 0; spans stay.
  // Worker only.
  void ResetChain();

 private:
  explicit CProgress(CProgress* parent);

  std::atomic<double> m_value{0.0};
  std::atomic<double> m_span{0.0};
  // Owner of the child; written by the worker only.
  std::unique_ptr<CProgress> m_ownedChild;
  // The published child link, read by the GUI thread as well.
  std::atomic<CProgress*> m_child{nullptr};
  CProgress* m_parent = nullptr;
  IProgressSink* m_sink = nullptr;
};

}  // namespace NTZR
