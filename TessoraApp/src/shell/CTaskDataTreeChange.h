#pragma once

#include <string>

#include "engine/ctask.h"
#include "value/cref.h"
#include "value/cval.h"

// The parameters of the set command: "Path" (always), "Value" (when a value
// is given), "Update" and "UndoAble" (only when true).
class CTaskDataTreeChangeParam : public NTZR::CVal {
 public:
  CTaskDataTreeChangeParam(const std::string& path, const NTZR::CRef& value, bool update,
                           bool undoable);
  CTaskDataTreeChangeParam(const CTaskDataTreeChangeParam& other) = default;
  NTZR::CVal* Clone() const override;

  // The set command's registered defaults: "Path" (empty string, a default to
  // add), "Value" (none), "Update" and "UndoAble" (false); only "Path" is
  // added when the caller leaves it out.
  static NTZR::CRef BuildDefaults();
};

// The library task that writes one value of the application's value tree
// ("Lib...", "Prefs...", "Vars...") at one dotted path, undoably or not.
// Writing merges the new value into the one at the path: a leaf keeps its
// type and takes the new content converted to it; a table keeps the entries
// the new one lacks and takes the others recursively, skipping new keys that
// begin with "__". A missing path or entry raises the value tree's not-found
// error, a type that does not convert its type error; either way nothing is
// written. The path "!" writes nothing and only makes every feature refresh;
// the empty path does nothing.
//
// The result after Do, Undo, Redo and Update is {"Path" = the path}.
//
// Built on the posting thread (the old value is taken there, so undo restores
// the value from before the command); run on the worker, which writes into
// the tree the GUI reads only between requests.
class CTaskDataTreeChange : public NTZR::CTask {
 public:
  // An undoable change; both values are cloned and frozen.
  CTaskDataTreeChange(const std::string& path, const NTZR::CRef& oldValue,
                      const NTZR::CRef& newValue);
  // A change that cannot be undone; no old value.
  CTaskDataTreeChange(const std::string& path, const NTZR::CRef& newValue);
  CTaskDataTreeChange(const CTaskDataTreeChange& other);
  ~CTaskDataTreeChange() override;

  NTZR::CVal* Clone() const override;
  void Do(NTZR::CTessora& lib) override;
  void Update(NTZR::CTessora& lib, NTZR::CRef input) override;
  void Undo(NTZR::CTessora& lib) override;
  void Redo(NTZR::CTessora& lib) override;

 private:
  void Write(const NTZR::CRef& value);

  std::string m_path;
  NTZR::CRef m_oldValue;
  NTZR::CRef m_newValue;
};
