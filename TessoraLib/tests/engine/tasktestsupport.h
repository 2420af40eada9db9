#pragma once

// What the task and library tests share: a document built from a shared
// mesh, and the "Error" result a failing test task reports.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "value/cprogress.h"
#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/objtestreader.h"
#include "value/cval.h"

namespace NTZRTest {

// Builds the library's document from a shared OBJ mesh.
inline void BuildDocument(NTZR::CTessora& lib, const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
}

// Files the document mesh itself as UV set "map1" and makes it the current set.
inline void MakeDocumentMeshTheCurrentUVSet(NTZR::CTessora& lib) {
  lib.GetNodeForWrite("UVSets")->Add("map1", lib.Get("Mesh"), false);
  lib.GetStringRefByPath("CurrentUVSetName") = "map1";
}

// A task result table holding "Error.Msg".
inline NTZR::CRef ErrorResult(const std::string& message) {
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  result->Add("Error.Msg", NTZR::NewVal(message));
  return result;
}

// A task whose change is a function of the library object, between the base's
// before and after capture. It can also report an "Error" in its result.
class CChangeTask : public NTZR::CTask {
 public:
  using Change = std::function<void(NTZR::CTessora&)>;

  CChangeTask(std::int32_t flags, const std::string& name, Change change, bool undoAble = true)
      : CTask(flags, name, undoAble), m_change(std::move(change)) {}
  CChangeTask(const CChangeTask& other)
      : CTask(other), m_change(other.m_change), m_reportError(other.m_reportError) {}
  NTZR::CVal* Clone() const override { return new CChangeTask(*this); }

  void Do(NTZR::CTessora& lib) override {
    CTask::Do(lib);
    if (m_change) m_change(lib);
    if (m_reportError) {
      NTZR::CRef result = ErrorResult("it went wrong");
      result->Add("Error.Code", NTZR::NewVal(1));
      SetResult(result);
    }
    EndUndoCapture(lib);
  }

  void ReportError() { m_reportError = true; }

 private:
  Change m_change;
  bool m_reportError = false;
};

}  // namespace NTZRTest
