#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "value/cval.h"

// Ties a feature to one value of a value tree. The binder is itself a value
// that every read recomputes from the value at its path, so a feature reads
// it like any value. With a reference value it is a comparison: it reads as
// whether the value at the path equals the reference, and writing through it
// writes the reference.
//
// On the application tree (root = the application feature) a write never
// touches the tree: it runs the SET command, so every change made through the
// interface is an undoable data-tree change on the worker. On any other root
// (a panel's own table) the entry is written directly.
//
// GUI thread.
class CBinder : public NTZR::CVal {
 public:
  // A binder on any table; root is not owned.
  CBinder(NTZR::CVal* root, std::string path, const NTZR::CVal& reference, bool notify);
  // A binder on the application tree.
  CBinder(std::string path, const NTZR::CVal& reference);
  ~CBinder() override;

  void Compute() override;
  // Writes value (or the reference, when there is one). On the application
  // tree the path is not resolved here: the SET command reports a bad path.
  // On another root a missing entry throws the not-found exception.
  virtual void Set(const NTZR::CVal& value);

  const std::string& GetPath() const { return m_path; }
  const NTZR::CVal& GetReference() const { return m_reference; }
  bool HasReference() const { return m_reference.GetType() != NTZR::CVal::TYPE_NONE; }

 protected:
  bool IsOnApplicationTree() const;
  NTZR::CVal& ResolveRoot() const;

  bool m_notify = false;
  std::string m_path;
  NTZR::CVal m_reference;
  NTZR::CVal* m_root = nullptr;  // null: the application feature
};

// Bound to one component (0, 1, 2) of a 3D vector or one element of a bool
// array on the application tree. With a reference value it reads and writes
// nothing. Its own errors are plain text exceptions (std::runtime_error):
// "A vector 3D has only 3 values.", "val needs to be a double.",
// "val needs to be a bool.", "Unrecognized vector type".
class CBinderVector : public CBinder {
 public:
  CBinderVector(std::string path, int index, const NTZR::CVal& reference);

  void Compute() override;
  // An index past the end of a bool array writes nothing and logs an error.
  void Set(const NTZR::CVal& value) override;

  int GetIndex() const { return m_index; }

 private:
  int m_index = 0;
};

// A binder whose reading and writing are function objects of the
// application; either may be empty, and then reads or writes nothing.
class CCustomBinder : public CBinder {
 public:
  using Getter = std::function<void(CCustomBinder&)>;
  using Setter = std::function<void(CCustomBinder&, const NTZR::CVal&)>;

  CCustomBinder(NTZR::CVal::TYPES type, Getter getter, Setter setter);
  ~CCustomBinder() override;

  void Compute() override;
  void Set(const NTZR::CVal& value) override;

  // The feature this binder serves; -1 until the feature is registered.
  int m_featureId = -1;

 private:
  Getter m_getter;
  Setter m_setter;
};
