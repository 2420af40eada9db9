/*
 * Runs one UV set request on the library: the mode text picks the branch in Apply, and the same
 * text picks the reversal in Undo. Do first stores what the reversal needs (a name, a set handle
 * or a captured mesh) and then calls Apply, while Redo calls Apply alone. Switching and renaming
 * change the mesh entry, the current name and the table together, so that the table's entry for
 * the current name stays the document mesh itself. Refusals become an error in the result; only an
 * unknown mode is thrown.
 */
#include "edit/ctaskuvset.h"

#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "engine/recordbuild.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctopoerror.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kMesh[] = "Mesh";
constexpr char kUVSets[] = "UVSets";
constexpr char kCurrentUVSetName[] = "CurrentUVSetName";
// Where the mesh captured by AddUndoData in Do is read back from.
constexpr char kCopiedMesh[] = "UndoData.0.Data";

constexpr char kSetCurrent[] = "SetCurrent";
constexpr char kCreate[] = "Create";
constexpr char kDelete[] = "Delete";
constexpr char kCopy[] = "Copy";
constexpr char kRename[] = "Rename";

// Read only: looking a set up advances no stamp.
const CTable& UVSetsOf(const CTessora& lib) { return lib.GetNode(kUVSets)->GetTable(); }

bool HasSet(const CTessora& lib, const std::string& name) { return UVSetsOf(lib).Find(name) >= 0; }

std::string CurrentName(const CTessora& lib) { return lib.GetStringByPath(kCurrentUVSetName); }

// Sets entry name of "UVSets" to value: replaced in place when present,
// appended otherwise. The key is stored as it is, never read as a path. The
// document mesh keeps the library object as its parent; other sets hang
// under "UVSets".
void PutSet(CTessora& lib, const std::string& name, const CRef& value) {
  CVal& uvSets = *lib.GetNodeForWrite(kUVSets);
  CTable& table = uvSets.GetTableRef();
  const int index = table.Find(name);
  if (index >= 0) {
    table.At(static_cast<std::size_t>(index)) = value;
  } else {
    // Value and key go into the same new last slot: a table of two sets grows to three and both
    // land at index 2.
    table.Resize(table.Size() + 1);
    table.At(table.Size() - 1) = value;
    table.SetKey(table.Size() - 1, name);
  }
  // The mesh entry is read at this moment, so callers that replace the document mesh must do so
  // before calling here.
  if (value.Get() != lib.GetNode(kMesh)) value->SetParent(&uvSets);
}

void RemoveSet(CTessora& lib, const std::string& name) {
  CVal& uvSets = *lib.GetNodeForWrite(kUVSets);
  CTable& table = uvSets.GetTableRef();
  const int index = table.Find(name);
  if (index >= 0) table.RemoveAt(static_cast<std::size_t>(index));
  // RemoveAt stamps nothing; readers of "UVSets" must see the change.
  lib.GetNodeForWrite(kUVSets);
}

// Why a name cannot name a new set, or empty when it can.
std::string CheckNewName(const std::string& name) {
  if (name.empty()) return "An UV Set name cannot be empty.";
  // The empty name has to be ruled out first, because front() on an empty string is undefined.
  if (name.find('.') != std::string::npos || name.front() == '#') {
    return "Trying to create an UV Set with a name that contains special characters like '.' .";
  }
  return {};
}

}  // namespace

CTaskUVSet::CTaskUVSet(CRef given) : CTask(UNDO_MESH, "UVSet", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskUVSetParams(given ? *given : *empty)), true);
  // Needs the parameters added above, since both getters read them. Switching to a set "A" gives
  // "UVSet SetCurrent A".
  GetStringRefByPath("Name") = "UVSet " + GetMode() + " " + GetSetName();
}

CTaskUVSet::CTaskUVSet(const CTaskUVSet& other)
    : CTask(other), m_savedName(other.m_savedName), m_savedSet(other.m_savedSet) {}

CTaskUVSet::~CTaskUVSet() = default;

CVal* CTaskUVSet::Clone() const { return new CTaskUVSet(*this); }

const CTaskUVSetParams& CTaskUVSet::GetParams() const {
  // A cast to a reference: an entry of another type would throw std::bad_cast rather than give
  // null.
  return dynamic_cast<const CTaskUVSetParams&>(*GetNode(kParams));
}

std::string CTaskUVSet::GetMode() const { return GetParams().GetStringByPath("Mode"); }

std::string CTaskUVSet::GetSetName() const {
  const CTaskUVSetParams& params = GetParams();
  return params.Exists("Name") ? params.GetStringByPath("Name") : std::string();
}

void CTaskUVSet::SetTaskError(const std::string& message) {
  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  result->Add("Error.Msg", NewVal(message));
  result->Add("Error.Code", NewVal(0));
  SetResult(result);
}

// Saving comes before Apply because afterwards the current name may already be the new one and a
// deleted set is out of the table.
void CTaskUVSet::Do(CTessora& lib) {
  const std::string mode = GetMode();
  const std::string name = GetSetName();
  if (mode == kSetCurrent || mode == kRename) {
    m_savedName = CurrentName(lib);
  } else if (mode == kCreate) {
    m_savedName = name;
  } else if (mode == kDelete) {
    m_savedName = name;
    const int index = UVSetsOf(lib).Find(name);
    // A name without a set leaves the handle null; Apply then refuses the request, and Undo puts
    // nothing back for a null handle.
    m_savedSet = index >= 0 ? UVSetsOf(lib).At(static_cast<std::size_t>(index)) : CRef();
  } else if (mode == kCopy) {
    // Apply overwrites this mesh object in place, so a handle to it would not preserve its
    // content; the mesh itself is captured.
    AddUndoData(lib, kMesh);
  }
  Apply(lib);
}

// What Do stored is kept as it is. For "Create" the mesh is built anew rather than the undone one
// being put back.
void CTaskUVSet::Redo(CTessora& lib) { Apply(lib); }

bool CTaskUVSet::SwitchToUVSet(CTessora& lib, const std::string& name) {
  const std::string current = CurrentName(lib);
  if (name == current) return false;
  const int index = UVSetsOf(lib).Find(name);
  if (index < 0) {
    SetTaskError("UVSet not found: " + name);
    return false;
  }
  const CRef target = UVSetsOf(lib).At(static_cast<std::size_t>(index));
  // Fetched before the mesh entry is replaced, because that entry then leads to the target.
  const CRef former = lib.Get(kMesh);
  lib.Add(kMesh, target);
  lib.GetNodeForWrite(kMesh);
  // Going from "A" to "B", B's mesh is already the document mesh here, A's entry gets the former
  // mesh with the table as its parent, and the current name becomes "B" last. B's own entry needs
  // no writing: it already holds that mesh.
  PutSet(lib, current, former);
  lib.GetStringRefByPath(kCurrentUVSetName) = name;
  return true;
}

void CTaskUVSet::Apply(CTessora& lib) {
  const std::string mode = GetMode();
  const std::string name = GetSetName();
  if (mode == kSetCurrent) {
    // The return value is not needed: false means either that the set is already current or that
    // the error has been recorded.
    SwitchToUVSet(lib, name);
  } else if (mode == kCreate) {
    if (const std::string refused = CheckNewName(name); !refused.empty()) {
      SetTaskError(refused);
      return;
    }
    if (HasSet(lib, name)) {
      SetTaskError("An UVSet of that name already exists: " + name);
      return;
    }
    // Without a file read there is nothing to rebuild from, and without sets
    // a new one could never be the current one.
    if (lib.GetMeshIO().Polygons.empty() || UVSetsOf(lib).IsEmpty()) {
      SetTaskError("An UV Set can only be created once a mesh file has been read.");
      return;
    }
    // Built in full before the table is touched, so topology errors leave the sets as they were.
    CRef mesh;
    try {
      mesh = NRecordBuild::BuildFromXYZTopology(lib, lib.GetMeshIO(), true);
    } catch (const CTopoErrors&) {
      SetTaskError("Input polygon mesh data has unfixable topology error(s)");
      return;
    }
    PutSet(lib, name, mesh);
  } else if (mode == kDelete) {
    // The size is tested before the current name, since a lone set is also the current one and
    // would otherwise get the less fitting message.
    if (!HasSet(lib, name)) {
      SetTaskError("UVSet to delete not found: " + name);
    } else if (UVSetsOf(lib).Size() == 1) {
      SetTaskError("It is not possible to delete the last UVSet.");
    } else if (name == CurrentName(lib)) {
      SetTaskError("It is not possible to delete the current UVSet.");
    } else {
      RemoveSet(lib, name);
    }
  } else if (mode == kCopy) {
    const int index = UVSetsOf(lib).Find(name);
    if (index < 0) {
      SetTaskError("UVSet source to copy is not found: " + name);
    } else if (name == CurrentName(lib)) {
      SetTaskError("UVSet cannot be copied onto itself: " + name);
    } else {
      const CRef source = UVSetsOf(lib).At(static_cast<std::size_t>(index));
      // Assigning into the existing object keeps the mesh entry and the current set's table entry
      // one object. The cast is unchecked and relies on the table holding document meshes.
      lib.GetMesh().Assign(static_cast<const CMultiMeshUV&>(*source));
    }
  } else if (mode == kRename) {
    // Must come before the HasSet test, which would find the current set itself and report its
    // name as taken.
    if (name == CurrentName(lib)) return;
    if (const std::string refused = CheckNewName(name); !refused.empty()) {
      SetTaskError(refused);
      return;
    }
    if (HasSet(lib, name)) {
      SetTaskError("UVSet name already exists: " + name);
      return;
    }
    // The old entry goes while the current name still leads to it. The mesh is then stored under
    // the new name, which appends it, so a renamed set moves to the end of the table.
    RemoveSet(lib, CurrentName(lib));
    lib.GetStringRefByPath(kCurrentUVSetName) = name;
    PutSet(lib, name, lib.Get(kMesh));
  } else {
    // Do recognises no such mode either, so nothing has been captured or changed when this throws.
    throw CEx("Unknown mode for UVSet Task: " + mode);
  }
}

void CTaskUVSet::RestoreCopiedMesh(CTessora& lib) {
  // A clone is installed, so later edits do not reach the captured copy and it can serve again
  // after a redo.
  CRef copy(GetNode(kCopiedMesh)->Clone());
  ClearAlwaysUpdate(copy);
  lib.Add(kMesh, copy);
  lib.GetNodeForWrite(kMesh);
  // Comes after the mesh entry is replaced, so that PutSet takes the copy for the document mesh
  // and leaves its parent alone.
  PutSet(lib, CurrentName(lib), copy);
}

void CTaskUVSet::Undo(CTessora& lib) {
  const std::string mode = GetMode();
  const std::string name = GetSetName();
  if (mode == kSetCurrent) {
    SwitchToUVSet(lib, m_savedName);
  } else if (mode == kCreate) {
    RemoveSet(lib, m_savedName);
  } else if (mode == kDelete) {
    // The name is absent from the table by now, so the set comes back at its end, whatever its
    // place was before.
    if (m_savedSet) PutSet(lib, m_savedName, m_savedSet);
  } else if (mode == kCopy) {
    RestoreCopiedMesh(lib);
  } else if (mode == kRename && m_savedName != CurrentName(lib)) {
    // Mirrors the rename: the new name's entry goes first, while the library's current name still
    // leads to it.
    RemoveSet(lib, CurrentName(lib));
    lib.GetStringRefByPath(kCurrentUVSetName) = m_savedName;
    PutSet(lib, m_savedName, lib.Get(kMesh));
  }
  lib.CheckConsistency();
}

std::uint64_t CTaskUVSet::GetSizeInMem() const {
  std::uint64_t size = CTask::GetSizeInMem();
  // Counted from the records: the kept copy's derived values are frozen.
  const auto meshSize = [](const CVal* value) -> std::uint64_t {
    // A null pointer passes through the cast as null and counts 0, like a value that is not a
    // mesh.
    const auto* mesh = dynamic_cast<const CMultiMeshUV*>(value);
    return mesh != nullptr ? mesh->GetSizeInMem() : 0u;
  };
  if (m_savedSet) size += meshSize(m_savedSet.Get());
  if (Exists(kCopiedMesh)) size += meshSize(GetNode(kCopiedMesh));
  return size;
}

void CTaskUVSet::RestoreBeforeCapture(CTessora& lib) {
  if (HasError()) return;
  // The capture may not exist yet when the exception strikes; then there is nothing to put back.
  if (GetMode() == kCopy && Exists(kCopiedMesh)) RestoreCopiedMesh(lib);
}

}  // namespace NTZR
