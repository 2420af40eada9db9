/*
 * Holds the process-wide host pointer and helpers built on the host interface: running a command
 * to completion, building the parameters of a tree change, and writing a help page. The pointer is
 * atomic and not owned. GetAppHost throws while it is null, so HasAppHost is the test to make
 * where no host may be set.
 */
#include "feature/CAppHost.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "value/cex.h"

namespace {
// Set once at start-up (or by a test) before any feature event runs.
std::atomic<CAppHost*> g_host{nullptr};
}  // namespace

CAppHost::~CAppHost() = default;

NTZR::CRef CAppHost::ExecuteCommandAndWait(int id, const NTZR::CVal& parameters, bool echo) {
  CCommandRequest request = ExecuteCommand(id, parameters, echo, 0, false);
  NTZR::CRef workerResult;
  // The future is valid only for a posted request; calling get on an invalid one is undefined.
  // Here the wait is for the worker's result, the next one for the GUI.
  if (request.workerResult.valid()) workerResult = request.workerResult.get();
  WaitUntilCollected();
  if (workerResult && workerResult->IsTable() && workerResult->Exists("LibOutput")) {
    return workerResult->Get("LibOutput");
  }
  return request.immediate;
}

CAppHost& GetAppHost() {
  CAppHost* host = g_host.load();
  if (host == nullptr) throw NTZR::CEx("GetAppHost: no application is running");
  return *host;
}

void SetAppHost(CAppHost* host) { g_host.store(host); }

bool HasAppHost() { return g_host.load() != nullptr; }

NTZR::CRef MakeDataTreeChangeParam(const std::string& path, const NTZR::CRef& value, bool update,
                                   bool undoable) {
  NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  parameters->Add("Path", NTZR::NewVal(path));
  if (value) parameters->Add("Value", value);
  if (update) parameters->Add("Update", NTZR::NewVal(true));
  if (undoable) parameters->Add("UndoAble", NTZR::NewVal(true));
  return parameters;
}

void MakeSettingsFolder(const std::string& folder) {
  std::string partial;
  std::istringstream parts(folder);
  std::string part;
  if (!folder.empty() && folder.front() == '/') partial.push_back('/');
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part;
    partial += '/';
    // Each pass makes one level: "/a/b" gives "/a/" and then "/a/b/". A level that already exists
    // is normal and the walk goes on.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

void WriteHelpPage(CAppHost& host, const std::string& fileName,
                   const std::function<std::string(const std::string& folder)>& page,
                   const std::string& fileKind, const wxString& errorTitle) {
  const std::string folder = host.GetUserDir();
  MakeSettingsFolder(folder);
  // The name is appended as it is, so the folder must end with a separator.
  const std::string path = folder + fileName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::string text = "Sorry, the " + fileKind + " file : ";
    text += path;
    text += "  could not be opened for writing. Verify that you have correct access rights.";
    host.ShowMessage(wxString::FromUTF8(text), errorTitle, wxOK | wxICON_ERROR);
    return;
  }
  file << page(folder);
  // Closing flushes the page before another program is asked to read it.
  file.close();
  // The browser takes a moment to come up.
  wxBusyCursor busy;
  host.OpenExternally(path);
}
