#include "feature/CAppHost.h"

#include "value/cex.h"

namespace {
// Set once at start-up (or by a test) before any feature event runs.
std::atomic<CAppHost*> g_host{nullptr};
}  // namespace

CAppHost::~CAppHost() = default;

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
