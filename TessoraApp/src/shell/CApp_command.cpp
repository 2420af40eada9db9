// Command execution: the command table, the posting operations that turn
// tasks into worker requests, and the two waiting wrappers.
#include <chrono>
#include <optional>
#include <thread>

#include <wx/event.h>

#include "edit/ctaskconstrain.h"
#include "edit/ctaskcutweld.h"
#include "edit/ctaskdeform.h"
#include "edit/ctaskhide.h"
#include "edit/ctaskinit.h"
#include "edit/ctaskislandgroups.h"
#include "edit/ctaskislandproperties.h"
#include "edit/ctaskpaint.h"
#include "edit/ctasksetsymplane.h"
#include "edit/ctasktest.h"
#include "edit/ctasktopocopy.h"
#include "edit/ctaskuvset.h"
#include "edit/ctaskxyztouvw.h"
#include "engine/ctaskcombo.h"
#include "engine/deformpaintparams.h"
#include "engine/editingparams.h"
#include "engine/ioparams.h"
#include "engine/packparams.h"
#include "engine/selectparams.h"
#include "engine/unfoldparams.h"
#include "feature/FeatureIds.h"
#include "io/ctaskimportexport.h"
#include "io/postscriptexport.h"
#include "io/rasterexport.h"
#include "pack/ctaskmove.h"
#include "pack/ctaskpack.h"
#include "select/ctaskselect.h"
#include "shell/CApp.h"
#include "shell/CAppHelpPage.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/CScriptThread.h"
#include "shell/CTaskDataTreeChange.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cex.h"
#include "value/csymplane.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

CRef NewEmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// Thrown out of a guarded panel action by a command that failed; its error
// is already on the error channel.
struct SActionCommandFailed {};

// A script or action thread that asks for a command while the application
// quits: the objects the command would reach are about to go.
constexpr const char* kQuittingText = "Tessora is quitting: the command was not run.";

// Computes every derived value of the live subtree, on the GUI thread that
// owns it.
void RefreshSubtree(CVal& value) {
  value.Refresh();
  if (!value.IsTable()) return;
  for (const CRef& child : value.GetTableNoRefresh()) {
    if (child) RefreshSubtree(*child);
  }
}

// Keeps every value of a copy as it was copied: the sources of its derived
// values stay in the live tree, and a copy that recomputed would find none.
void FreezeSubtree(CVal& value) {
  value.SetFlags(value.GetFlags() | CVal::FLAG_ALWAYS_UPDATE);
  if (!value.IsTable()) return;
  for (const CRef& child : value.GetTableNoRefresh()) {
    if (child) FreezeSubtree(*child);
  }
}

// What a script or action thread gets for a value of the live tree: a copy
// with every derived value computed here first.
CRef SnapshotForAnotherThread(const CRef& value) {
  RefreshSubtree(*value);
  CRef copy(value->Clone());
  FreezeSubtree(*copy);
  return copy;
}

CRef ErrorResult(const std::string& message) {
  CRef result = NewEmptyTable();
  result->Add("Error", NTZR::NewVal(message));
  return result;
}

// The task class's own copy of the merged parameters.
template <class TTask>
CRef BuildTask(const CRef& merged) {
  return CRef(new TTask(CRef(merged->Clone())));
}

// The topology-copy task in one of its modes, for the deprecated commands
// that name a mode.
CRef BuildTopoCopyTask(const CRef& merged, const char* mode) {
  CRef parameters(merged->Clone());
  parameters->GetStringRefByPath("Mode") = mode;
  return CRef(new NTZR::CTaskTopoCopy(parameters));
}

// ---- Default parameters of the scripting commands ------------------------------------

CRef NoParameters() { return NTZR::NewValOfType(CVal::TYPE_NONE); }

CRef OneString() { return NTZR::NewVal(std::string()); }

// Declared so that a caller may pass it, never merged in as a default.
CRef WithUndefaultedEntry(CRef schema, const char* key, CRef value) {
  schema->Add(key, std::move(value));
  return schema;
}

CRef ExportDefaults() {
  return WithUndefaultedEntry(NTZR::CTaskExportParams::BuildSchema(), "__UpdateUIObjFileName",
                              NTZR::NewVal(false));
}

CRef ConstrainDefaults() {
  return WithUndefaultedEntry(NTZR::CTaskConstrainParams::BuildSchema(), "__Deform",
                              NTZR::NewValOfType(CVal::TYPE_TABLE));
}

}  // namespace

CCommandRequest CApp::ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                     unsigned postFlags, bool skipRepeat) {
  std::optional<SPlannedPost> post;
  CRef immediate;
  const bool onGuiThread = std::this_thread::get_id() == m_guiThread;
  bool failed = false;
  if (onGuiThread) {
    immediate = DecideCommand(id, parameters, echo, postFlags, skipRepeat, false, post, failed);
  } else if (IsQuitting()) {
    return {ErrorResult(kQuittingText), {}};
  } else {
    // Script and action threads: the value tree and the registry are read
    // and written by the GUI's refresh walks and drawing, so the command is
    // decided there while this thread waits. The request itself is handed
    // to the worker from here, so the GUI never waits for the worker on
    // another thread's behalf.
    CRef ownParameters(parameters.Clone());
    std::promise<CRef> decided;
    CallAfter([&] {
      try {
        bool ignored = false;
        decided.set_value(
            DecideCommand(id, *ownParameters, echo, postFlags, skipRepeat, true, post, ignored));
      } catch (...) {
        decided.set_exception(std::current_exception());
      }
    });
    immediate = decided.get_future().get();
  }
  CCommandRequest request{immediate, {}};
  if (post) {
    try {
      request.workerResult = Deliver(*post);
    } catch (const NTZR::CEx& exception) {
      request.immediate = ErrorResult(exception.what());
      LogError(exception.what());
      failed = true;
    }
  }
  // A panel action goes no further than its failed command: what it would
  // post next would be the action without that command.
  if (failed && onGuiThread && m_guardedActionDepth > 0) throw SActionCommandFailed{};
  return request;
}

CRef CApp::DecideCommand(int id, const NTZR::CVal& parameters, bool echo, unsigned postFlags,
                         bool skipRepeat, bool foreignCaller, std::optional<SPlannedPost>& post,
                         bool& failed) {
  std::lock_guard lock(m_commandLock);
  // Queued before quitting began, decided after.
  if (foreignCaller && IsQuitting()) return ErrorResult(kQuittingText);
  CRef result = NewEmptyTable();
  if (skipRepeat && id == m_lastCommandId && parameters == m_lastCommandParameters) {
    return result;
  }
  m_lastCommandId = id;
  m_lastCommandParameters = parameters;
  const auto fail = [&](const std::string& message) {
    LogError(message);
    failed = true;
    return ErrorResult(message);
  };
  if (id == TZRID_NO_FEATURE_ID) return fail("ExecuteCommand ERROR: Unrecognized ID");
  try {
    const CFeature& command = *GetFeatureToGet(id);
    if (command.m_id == TZRID_NO_FEATURE_ID) {
      return fail("ExecuteCommand ERROR: Unrecognized feature ID");
    }
    if (echo) {
      // The echo channel also shows the line in the status bar.
      LogEcho(command.ToScriptLine(parameters));
    }
    CRef merged =
        CVal::ApplySchema(CRef(command.m_defaultParameters.Clone()), CRef(parameters.Clone()));
    const unsigned flags = (postFlags & POST_COMBINE) != 0 ? POST_COMBINE : 0u;
    return ActOnCommand(id, merged, flags, foreignCaller, post);
  } catch (const NTZR::CEx& exception) {
    return fail(exception.what());
  }
}

// What a scripting command does once its parameters are merged: each one
// returns the command's direct result and leaves in post what the worker is
// to run. Runs on the GUI thread, under the command lock.
struct CApp::SCommandCall {
  using CThreadTask = NTZR::CThreadTask;

  CApp& app;
  const CRef& merged;
  unsigned flags;
  bool foreignCaller;
  std::optional<SPlannedPost>& post;

  CRef PostTask(CRef task, int kind) {
    post = app.PlanTask(std::move(task), flags, kind);
    return NewEmptyTable();
  }
  template <class TTask, int kind = CThreadTask::KIND_NONE>
  static CRef PostTaskOf(SCommandCall& call) {
    return call.PostTask(BuildTask<TTask>(call.merged), kind);
  }
  template <int kind>
  static CRef PostThreadTaskOf(SCommandCall& call) {
    call.post = call.app.PlanThreadTask(CThreadTask(kind), call.flags);
    return NewEmptyTable();
  }
  static CRef Unfold(SCommandCall& call) {
    return call.PostTask(CRef(new NTZR::CTaskUnfold(*call.merged)), CThreadTask::KIND_NONE);
  }
  static CRef SetSymmetry(SCommandCall& call) {
    return call.PostTask(CRef(new NTZR::CTaskSetSymPlane(NTZR::CSymPlane(*call.merged), 0)),
                         CThreadTask::KIND_NONE);
  }
  static CRef Set(SCommandCall& call) {
    call.post = call.app.PlanSetCommand(*call.merged, call.flags);
    return NewEmptyTable();
  }
  static CRef Constrain(SCommandCall& call) {
    call.post = call.app.PlanConstrainCommand(call.merged, call.flags);
    return NewEmptyTable();
  }
  static CRef Select(SCommandCall& call) {
    call.post = call.app.PlanSelectCommand(call.merged, call.flags);
    return NewEmptyTable();
  }
  static CRef ResetPreferences(SCommandCall& call) {
    CApp& app = call.app;
    app.GetPrefs().BuildDefaults();
    app.GetPrefs().Add("CustomMousePreset", app.GetMouseBindingTable().ToTable());
    // A change of nothing, so that every feature refreshes from the new
    // values once the worker has run it; it cannot be undone, so it
    // leaves the history as it was.
    const CRef nothing = NTZR::NewValOfType(CVal::TYPE_NONE);
    call.PostTask(CRef(new CTaskDataTreeChange("", nothing)), CThreadTask::KIND_NONE);
    if (app.m_frame != nullptr) app.m_frame->UpdateTitle();
    return NewEmptyTable();
  }
  static CRef ResetVariables(SCommandCall& call) {
    // The edit mode too becomes a default one.
    call.app.GetVarsRef().BuildDefaults();
    return NewEmptyTable();
  }
  static CRef SavePreferences(SCommandCall& call) {
    call.app.SavePrefs();
    return NewEmptyTable();
  }
  static CRef LoadUserTexture(SCommandCall& call) {
    // Scripts may write Windows paths.
    wxString path = wxString::FromUTF8(call.merged->GetString());
    path.Replace("\\", "/");
    call.app.LoadUserTexture(path);
    if (!path.empty()) call.app.ShowNewUserTexture();
    return NewEmptyTable();
  }
  static CRef LoadPreferences(SCommandCall& call) {
    call.app.LoadPrefs();
    if (call.app.m_frame != nullptr) call.app.m_frame->UpdateTitle();
    return NewEmptyTable();
  }
  static CRef Get(SCommandCall& call) {
    const CRef& value = call.app.Get(call.merged->GetString());
    // A script or action thread gets its own copy: the live value goes on
    // being read and written on the GUI thread.
    return call.foreignCaller ? SnapshotForAnotherThread(value) : value;
  }
  static CRef GenerateScriptingHelp(SCommandCall& call) {
    return NTZR::NewVal(CAppHelpPage::GetScriptingReferenceHtml(call.app));
  }
  static CRef GetAsString(SCommandCall& call) {
    return NTZR::NewVal(call.app.GetNode(call.merged->GetString())->ToString());
  }
  static CRef Count(SCommandCall& call) {
    return NTZR::NewVal(static_cast<int>(call.app.GetTableByPath(call.merged->GetString()).Size()));
  }
  static CRef CopyIslandUVs(SCommandCall& call) {
    call.app.LogError("IslandCopyUv is deprecated and will be removed, use IslandCopy instead");
    return call.PostTask(BuildTopoCopyTask(call.merged, "CopyCoordinates"), CThreadTask::KIND_NONE);
  }
  static CRef CopyIslandEdgeSelection(SCommandCall& call) {
    call.app.LogError(
        "IslandCopyEdgesel is deprecated and will be removed, use IslandCopy instead");
    return call.PostTask(BuildTopoCopyTask(call.merged, "EdgeSelection"), CThreadTask::KIND_NONE);
  }
  static CRef SelectSimilarIslands(SCommandCall& call) {
    call.app.LogError(
        "SelectSimilarIslands is deprecated and will be removed, use IslandCopy instead");
    return call.PostTask(BuildTopoCopyTask(call.merged, "SelectSimilarIsland"),
                         CThreadTask::KIND_NONE);
  }

  using Action = CRef (*)(SCommandCall& call);
  // The action of a command id; null for an id that is no library command.
  static Action Find(int id) {
    for (const SScriptCommand& command : GetScriptCommands()) {
      if (command.id == id) return command.act;
    }
    // The two resets are registered with the application's own buttons, but
    // scripts run them as commands too.
    if (id == TZRID_CMD_RESET_PREFS) return &ResetPreferences;
    if (id == TZRID_CMD_RESET_VARS) return &ResetVariables;
    return nullptr;
  }
};

std::span<const CApp::SScriptCommand> CApp::GetScriptCommands() {
  // clang-format off
  static const SScriptCommand kScriptCommands[] = {
      {TZRID_CMD_LOAD, "TZRID_CMD_LOAD", "Import mesh data", "Import mesh data from file or specified data", &NTZR::CTaskImportParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskImport, CThreadTask::KIND_IMPORT>},
      {TZRID_CMD_INIT_LIB, "TZRID_CMD_INIT_LIB", "Init Lib", "Must be executed once at start", &NTZR::CTaskInitParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskInit, CThreadTask::KIND_INIT>},
      {TZRID_CMD_SAVE, "TZRID_CMD_SAVE", "Save", "Save mesh into file", &ExportDefaults, &SCommandCall::PostTaskOf<NTZR::CTaskExport, CThreadTask::KIND_EXPORT>},
      {TZRID_CMD_PAINT_MAP, "TZRID_CMD_PAINT_MAP", "Paint Map", "Modify map values", &NTZR::CTaskPaintParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskPaint>},
      {TZRID_CMD_PS_EXPORT, "TZRID_CMD_PS_EXPORT", "Export PS", "Export UV layout in a postscript file.", &NTZR::CTaskPSExport::CParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskPSExport>},
      {TZRID_CMD_RASTER_EXPORT, "TZRID_CMD_RASTER_EXPORT", "Export Renderized UV Layout", "Exports UV layout in an image file.", &NTZR::CTaskRasterExportParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskRasterExport>},
      {TZRID_CMD_HIDE, "TZRID_CMD_HIDE", "Hide Isolate Show", "Hide or Isolate or Show, the selection set or a given list of primitives or islands", &NTZR::CTaskHideParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskHide>},
      {TZRID_CMD_CUT, "TZRID_CMD_CUT", "Cut", "Cut mesh using specified parameters.", &NTZR::CTaskCutParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskCut>},
      {TZRID_CMD_WELD, "TZRID_CMD_WELD", "Weld", "Weld edges", &NTZR::CTaskWeldParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskWeld>},
      {TZRID_CMD_RESET_TO_3D, "TZRID_CMD_RESET_TO_3D", "Copy XYZ Coordinates to UVW space", "Copy XYZ coordinates to UVW space, keeping current UVW space topology (no weld)", &NTZR::CTaskXYZToUVWParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskXYZToUVW>},
      {TZRID_CMD_UNFOLD, "TZRID_CMD_UNFOLD", "Unfold", "Unfold using specified parameters.", &NTZR::CTaskUnfoldParams::BuildSchema, &SCommandCall::Unfold},
      {TZRID_CMD_SYMMETRY_SET, "TZRID_CMD_SYMMETRY_SET", "Set Symmetry Params", "Set symmetry plane parameters", &NTZR::CSymPlane::BuildDefaults, &SCommandCall::SetSymmetry},
      {TZRID_CMD_CONSTRAIN, "TZRID_CMD_CONSTRAIN", "Constrain and Pin", "Constrain/UnConstrain and Pin/UnPin", &ConstrainDefaults, &SCommandCall::Constrain},
      {TZRID_CMD_UNDO, "TZRID_CMD_UNDO", "Undo", "Undo last command", &NoParameters, &SCommandCall::PostThreadTaskOf<CThreadTask::KIND_UNDO>},
      {TZRID_CMD_REDO, "TZRID_CMD_REDO", "Redo", "Redo undoed command", &NoParameters, &SCommandCall::PostThreadTaskOf<CThreadTask::KIND_REDO>},
      {TZRID_CMD_OPTIMIZE, "TZRID_CMD_OPTIMIZE", "Optimize", "Optimize UV coordinates to reduce their distortion and stretching", &NTZR::CTaskOptimizeParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskOptimize>},
      {TZRID_CMD_PACK, "TZRID_CMD_PACK", "Pack", "Pack island algorithm", &NTZR::CTaskPackParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskPack>},
      {TZRID_CMD_SELECT, "TZRID_CMD_SELECT", "Select", "Selection task", &NTZR::CTaskSelectParams::BuildSchema, &SCommandCall::Select},
      {TZRID_CMD_MOVE, "TZRID_CMD_MOVE", "Move UV Selection", "Transform UV Selection", &NTZR::CTaskMoveParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskMove>},
      {TZRID_CMD_DEFORM, "TZRID_CMD_DEFORM", "Deform UV Selection", "Transform UV Selection then apply optimize algorithm if specified", &NTZR::CTaskDeformParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskDeform>},
      {TZRID_CMD_ISLAND_PROPERTIES, "TZRID_CMD_ISLAND_PROPERTIES", "Island Properties", "Change islands properties", &NTZR::CTaskIslandPropertiesParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskIslandProperties>},
      {TZRID_CMD_ISLAND_GROUPS, "TZRID_CMD_ISLAND_GROUPS", "Island Groups", "Create/delete and change properties of island groups", &NTZR::CTaskIslandGroupParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskIslandGroups>},
      {TZRID_CMD_SET, "TZRID_CMD_SET", "Set Application Variable Value", "Set Application Variable Value", &CTaskDataTreeChangeParam::BuildDefaults, &SCommandCall::Set},
      {TZRID_CMD_GENERATE_SCRIPTING_HELP, "TZRID_CMD_GENERATE_SCRIPTING_HELP", "Generate Help String or File", "Generate Help String or File", &NoParameters, &SCommandCall::GenerateScriptingHelp},
      {TZRID_CMD_QUIT, "TZRID_CMD_QUIT", "Quit ", "Quit this program", &NoParameters, &SCommandCall::PostThreadTaskOf<CThreadTask::KIND_QUIT>},
      {TZRID_CMD_SAVE_PREFERENCES, "TZRID_CMD_SAVE_PREFERENCES", "Save Preferences", "Save preferences and current settings", &NoParameters, &SCommandCall::SavePreferences},
      {TZRID_CMD_LOAD_USER_TEXTURE, "TZRID_CMD_LOAD_USER_TEXTURE", "Load User Texture", "Load a texture from an image file (used for the viewports)", &OneString, &SCommandCall::LoadUserTexture},
      {TZRID_CMD_COUNT, "TZRID_CMD_COUNT", "Get Table Element Count", "Get table element count.", &OneString, &SCommandCall::Count},
      {TZRID_CMD_GET, "TZRID_CMD_GET", "Get Some Data", "Get some application data.", &OneString, &SCommandCall::Get},
      {TZRID_CMD_GET_AS_STRING, "TZRID_CMD_GET_AS_STRING", "Get Some Data as String", "Get some application data and transform them into a string.", &OneString, &SCommandCall::GetAsString},
      {TZRID_CMD_TEST, "TZRID_CMD_TEST", "Test algorithms", "Test internal code of Tessora", &NoParameters, &SCommandCall::PostTaskOf<NTZR::CTaskTest>},
      {TZRID_CMD_LOAD_PREFS, "TZRID_CMD_LOAD_PREFS", "Load Preferences From File", "Load preferences and set UI widgets according to the loaded values", &NoParameters, &SCommandCall::LoadPreferences},
      {TZRID_CMD_ISLAND_COPY, "TZRID_CMD_ISLAND_COPY", "Clone Similar Island's Properties", "Copy UV coordinates or Island selection state or Edge selection state of the selected islands to islands having the same topology", &NTZR::CTaskTopoCopyParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskTopoCopy>},
      {TZRID_CMD_ISLAND_COPY_UV, "TZRID_CMD_ISLAND_COPY_UV", "Clone Similar Island's UVs", "Copy UV coordinates of the selected islands on islands having the same topology (make a stacks with islands)", &NoParameters, &SCommandCall::CopyIslandUVs},
      {TZRID_CMD_ISLAND_COPY_EDGESEL, "TZRID_CMD_ISLAND_COPY_EDGESEL", "Clone Selection Across Similar Islands", "Copy edge selection across islands having the same topology", &NoParameters, &SCommandCall::CopyIslandEdgeSelection},
      {TZRID_CMD_SELECT_SIMILAR_ISLANDS, "TZRID_CMD_SELECT_SIMILAR_ISLANDS", "Select Similar Islands", "Select the others islands having the same vertices/face connectivity", &NoParameters, &SCommandCall::SelectSimilarIslands},
      {TZRID_CMD_UVSET, "TZRID_CMD_UVSET", "Manipulate UVSet", "Select / Create / Copy UVSets", &NTZR::CTaskUVSetParams::BuildSchema, &SCommandCall::PostTaskOf<NTZR::CTaskUVSet>},
  };
  // clang-format on
  return kScriptCommands;
}

CRef CApp::ActOnCommand(int id, const CRef& merged, unsigned flags, bool foreignCaller,
                        std::optional<SPlannedPost>& post) {
  const SCommandCall::Action act = SCommandCall::Find(id);
  if (act == nullptr) {
    // Panels and the application's own actions are registered children
    // too, but they are no library command.
    LogError("Error : Unknown command ");
    return NewEmptyTable();
  }
  SCommandCall call{*this, merged, flags, foreignCaller, post};
  return act(call);
}

std::optional<CApp::SPlannedPost> CApp::PlanSetCommand(const NTZR::CVal& merged, unsigned flags) {
  using NTZR::CThreadTask;
  const std::string path = merged.GetStringByPath("Path");
  const CRef newValue =
      merged.Exists("Value") ? merged.Get("Value") : NTZR::NewValOfType(CVal::TYPE_NONE);
  const bool undoable = merged.IsEnabled("UndoAble");
  if (undoable && merged.IsEnabled("Update")) {
    CThreadTask update(CThreadTask::KIND_UPDATE);
    update.Data = newValue;
    return PlanThreadTask(update, flags);
  }
  CRef task;
  if (undoable) {
    // The old value is taken now, on the calling thread: undoing restores
    // the value as it was before the command, however late the worker runs.
    const CRef oldValue =
        !path.empty() && Exists(path) ? Get(path) : NTZR::NewValOfType(CVal::TYPE_NONE);
    task = CRef(new CTaskDataTreeChange(path, oldValue, newValue));
  } else {
    task = CRef(new CTaskDataTreeChange(path, newValue));
  }
  return PlanTask(task, flags, CThreadTask::KIND_NONE);
}

std::optional<CApp::SPlannedPost> CApp::PlanConstrainCommand(const CRef& merged, unsigned flags) {
  CRef constrain = BuildTask<NTZR::CTaskConstrain>(merged);
  if (merged->GetStringByPath("PrimType") != "Edge") {
    return PlanTask(constrain, flags, NTZR::CThreadTask::KIND_NONE);
  }
  // Constraining edges ends with a deselect-all of the visible edges.
  CRef selection(new NTZR::CTaskSelectParams(CVal::FLAG_ADD_DEFAULT));
  NTZR::NTaskParams::SetPrimType(*selection, NTZR::PRIMTYPE_EDGE);
  // The defaults hold none of these options: they are added.
  for (const char* option : {"DeSelect", "All", "FilterIslandVisible"}) selection->Enable(option);
  CRef select(new NTZR::CTaskSelect(selection));
  if (merged->IsEnabled("__Deform")) {
    CRef deform(new NTZR::CTaskDeform(CRef(merged->Get("__Deform")->Clone())));
    return PlanTask(
        CRef(new NTZR::CTaskCombo("Constrain Edge(s) + Deform", constrain, deform, select)), flags,
        NTZR::CThreadTask::KIND_NONE);
  }
  return PlanTask(CRef(new NTZR::CTaskCombo("Constrain Edge(s)", constrain, select)), flags,
                  NTZR::CThreadTask::KIND_NONE);
}

std::optional<CApp::SPlannedPost> CApp::PlanSelectCommand(const CRef& merged, unsigned flags) {
  CRef task(new NTZR::CTaskSelect(CRef(merged->Clone())));
  auto& select = dynamic_cast<NTZR::CTask&>(*task);
  if (merged->IsEnabled("Highlight")) {
    // A hover highlight is no edit: nothing to undo.
    select.SetUndoAble(false);
    return PlanTask(task, flags, NTZR::CThreadTask::KIND_NONE);
  }
  // A new selection replaces whatever selection is still running.
  return PlanTask(task, flags | POST_CANCEL_RUNNING, NTZR::CThreadTask::KIND_NONE);
}

// ---- Posting -------------------------------------------------------------------

std::optional<CApp::SPlannedPost> CApp::PlanTask(CRef task, unsigned postFlags, int kind) {
  std::lock_guard lock(m_commandLock);
  if ((postFlags & POST_COMBINE) != 0) {
    if (!m_pendingCombo) m_pendingCombo = CRef(new NTZR::CTaskCombo("Combo"));
    dynamic_cast<NTZR::CTaskCombo&>(*m_pendingCombo).AddTask(task);
    return std::nullopt;
  }
  if (m_pendingCombo) {
    dynamic_cast<NTZR::CTaskCombo&>(*m_pendingCombo).AddTask(task);
    return PlanPendingCombo(postFlags);
  }
  return SPlannedPost{NTZR::CThreadTask(std::move(task), kind),
                      (postFlags & POST_CANCEL_RUNNING) != 0};
}

std::optional<CApp::SPlannedPost> CApp::PlanThreadTask(const NTZR::CThreadTask& request,
                                                       unsigned postFlags) {
  std::lock_guard lock(m_commandLock);
  if ((postFlags & POST_COMBINE) != 0) throw NTZR::CEx("It is not possible to post CThreadTask");
  if (m_pendingCombo) {
    throw NTZR::CEx("Tasks are pending and so it is not possible to push CThreadTask");
  }
  return SPlannedPost{request, false};
}

std::optional<CApp::SPlannedPost> CApp::PlanPendingCombo(unsigned postFlags) {
  std::lock_guard lock(m_commandLock);
  if (!m_pendingCombo) return std::nullopt;
  SPlannedPost post{NTZR::CThreadTask(m_pendingCombo, NTZR::CThreadTask::KIND_NONE),
                    (postFlags & POST_CANCEL_RUNNING) != 0};
  m_pendingCombo = CRef();
  return post;
}

std::shared_future<CRef> CApp::Deliver(const SPlannedPost& post) {
  if (!m_worker) throw NTZR::CEx("The library worker is not running");
  if (post.request.Data || !post.request.Task) return m_worker->Post(post.request);
  return m_worker->PostTask(post.request.Task, post.request.Kind, post.cancelRunning);
}

std::shared_future<CRef> CApp::Deliver(const std::optional<SPlannedPost>& post) {
  return post ? Deliver(*post) : std::shared_future<CRef>();
}

std::shared_future<CRef> CApp::PostTask(CRef task, unsigned postFlags, int kind) {
  return Deliver(PlanTask(std::move(task), postFlags, kind));
}

std::shared_future<CRef> CApp::PostThreadTask(const NTZR::CThreadTask& request,
                                              unsigned postFlags) {
  return Deliver(PlanThreadTask(request, postFlags));
}

std::shared_future<CRef> CApp::PostNamedCombo(unsigned postFlags, const std::string& name, CRef a,
                                              CRef b, CRef c, CRef d) {
  return PostTask(CRef(new NTZR::CTaskCombo(name, a, b, c, d)), postFlags,
                  NTZR::CThreadTask::KIND_NONE);
}

std::shared_future<CRef> CApp::PostPendingCombo(unsigned postFlags) {
  return Deliver(PlanPendingCombo(postFlags));
}

bool CApp::IsComboPending() const {
  std::lock_guard lock(m_commandLock);
  return static_cast<bool>(m_pendingCombo);
}

void CApp::DropPendingCombo() {
  std::lock_guard lock(m_commandLock);
  m_pendingCombo = CRef();
}

bool CApp::RunGuardedAction(const std::function<void()>& action) {
  ++m_guardedActionDepth;
  try {
    action();
  } catch (const SActionCommandFailed&) {
    if (--m_guardedActionDepth > 0) throw;
    DropPendingCombo();
    return false;
  } catch (...) {
    // An inner action leaves the failure to the outermost one: the rest of
    // the user's action must not go on building requests.
    if (--m_guardedActionDepth > 0) throw;
    DropPendingCombo();
    ReportCaughtException("Unknown exception caught in a panel action: nothing was sent");
    return false;
  }
  --m_guardedActionDepth;
  return true;
}

// ---- Waiting -------------------------------------------------------------------

bool CApp::IsWorkerBusy() const { return m_worker && m_worker->IsBusy(); }

CCommandRequest CApp::RunCommand(int id, const NTZR::CVal& parameters, bool echo) {
  const CRef copy(parameters.Clone());
  return ExecuteCommand(id, *copy, echo, POST_COMBINE, false);
}

CRef CApp::ExecuteCommandAndPump(int id, const NTZR::CVal& parameters, bool echo) {
  CCommandRequest request = ExecuteCommand(id, parameters, echo, 0, false);
  while (IsBusy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RunIdlePass();
  }
  return request.immediate;
}

void CApp::WaitUntilCollected() {
  if (m_worker) m_worker->WaitUntilReady();
}

void CApp::RunScript(const std::string& script, const std::string& path) {
  CScriptThread::Start(*this, script, path);
}

void CApp::RunIdlePass() {
  wxIdleEvent idle;
  OnIdle(idle);
}
