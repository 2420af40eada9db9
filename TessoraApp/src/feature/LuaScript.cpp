// The script runner and the command functions of scripts.
#include "feature/LuaBridge.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cmath>
#include <cstring>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "feature/LuaState.h"
#include "value/cex.h"

namespace {

// Lua 5.2 loads precompiled chunks wherever no mode is given, and its
// undump trusts them: a crafted one can crash the program. Scripts load as
// text, and so does everything a script loads.
const char* const kTextOnlyLoaders = R"lua(
local load_, loadfile_, select_, error_ = load, loadfile, select, error
local searchpath_, format_ = package.searchpath, string.format
local function textLoad(...)
  local n = select_('#', ...)
  local chunk, name, _, env = ...
  if n >= 4 then return load_(chunk, name, "t", env) end
  return load_(chunk, name, "t")
end
load = textLoad
if loadstring then loadstring = textLoad end
loadfile = function(...)
  local n = select_('#', ...)
  local file, _, env = ...
  if n >= 3 then return loadfile_(file, "t", env) end
  return loadfile_(file, "t")
end
dofile = function(file)
  local f, message = loadfile_(file, "t")
  if not f then error_(message, 2) end
  return f()
end
package.searchers[2] = function(name)
  local path, message = searchpath_(name, package.path)
  if not path then return message end
  local f, loadMessage = loadfile_(path, "t")
  if not f then
    error_(format_("error loading module '%s' from file '%s':\n\t%s", name, path, loadMessage), 2)
  end
  return f, path
end
)lua";

constexpr const char* kStoppedText = "Script execution has been stopped by User";
constexpr const char* kInternalErrorText = "Script run ended by an internal error";
constexpr const char* kExitText =
    "os.exit: the script ends and Tessora quits as by its Quit command";

// How often a running script looks whether it must end: a thousand
// instructions take microseconds, so Stop and Quit end even a loop that calls
// no command at once, and the check (two atomic reads) costs nothing visible.
constexpr int kEndCheckInstructions = 1000;

// Scripts drive commands; the mesh lives in the library, not in Lua. A
// script's largest tables are the outputs it reads (a few million numbers,
// some hundred MB), so this leaves room for those while a runaway script
// cannot take the memory the document and the program need.
constexpr std::size_t kScriptMemoryLimit = std::size_t{1} << 30;

// The log is a text control that lays out each line whole: a line of many
// megabytes stalls or aborts it. Far more than any line a person reads.
constexpr std::size_t kMaxLogLineBytes = 64 * 1024;

void EndRunWhenAsked(lua_State* L, lua_Debug*);

// Once the run must end, whatever pcall the script wraps around what it
// does, every instruction raises again, in the main thread as well.
void RaiseAtEveryInstruction(lua_State* L) {
  lua_sethook(L, EndRunWhenAsked, LUA_MASKCOUNT, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  if (main != nullptr) lua_sethook(main, EndRunWhenAsked, LUA_MASKCOUNT, 1);
}

[[noreturn]] void EndRun(lua_State* L, const char* text) {
  LuaRunOf(L).stopped = true;
  RaiseAtEveryInstruction(L);
  LuaRaise(L, text);
}

// The count hook: a command that failed with a foreign exception, a stop
// request (the stop and exit commands), quitting. The stop request is taken
// here as well as by the next command, so a script busy in Lua alone ends.
void EndRunWhenAsked(lua_State* L, lua_Debug*) {
  CLuaRun& run = LuaRunOf(L);
  if (run.fatal) EndRun(L, kInternalErrorText);
  // A plain read first: the exchange writes, a thousand instructions apart.
  CAppHost& host = *run.host;
  if (run.stopped || host.IsQuitting() ||
      (host.IsScriptStopRequested() && host.TakeScriptStopRequest())) {
    EndRun(L, run.exitRequested ? kExitText : kStoppedText);
  }
}

// os.exit would end the program at once, past the question about unsaved
// work: the script ends and the application quits as its Quit command does.
int LuaExit(lua_State* L) {
  CLuaRun& run = LuaRunOf(L);
  run.exitRequested = true;
  run.host->RequestQuit();
  EndRun(L, kExitText);
}

// At most kMaxLogLineBytes, cut before a UTF-8 sequence, with a note of what
// was left out.
std::string CutForLog(std::string text) {
  if (text.size() <= kMaxLogLineBytes) return text;
  const std::size_t size = text.size();
  std::size_t cut = kMaxLogLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + " [cut for the log: " + std::to_string(size) + " bytes, the first " +
         std::to_string(cut) + " shown]";
}

// The lua program skips a UTF-8 byte-order mark and a first line starting
// with "#" (a "#!" line); loading from a buffer does not. The line break is
// kept so that line numbers stay right.
std::string WithoutScriptHeader(const std::string& script) {
  std::size_t start = 0;
  if (script.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  if (start < script.size() && script[start] == '#') {
    const std::size_t lineEnd = script.find('\n', start);
    start = lineEnd == std::string::npos ? script.size() : lineEnd;
  }
  return script.substr(start);
}

NTZR::CRef ArgumentValue(lua_State* L) {
  if (lua_isnumber(L, 1) != 0) return LuaNumberToValue(lua_tonumberx(L, 1, nullptr));
  if (lua_isstring(L, 1) != 0) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    return NTZR::NewVal(std::string(text, length));
  }
  if (lua_type(L, 1) == LUA_TBOOLEAN) return NTZR::NewVal(lua_toboolean(L, 1) != 0);
  if (lua_type(L, 1) == LUA_TTABLE) return LuaTableToDyData(L, 1);
  return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
}

// The text of an "Error" entry of a result table, when there is one: the
// worker's own text, or the "Msg" of a task's {Code, Msg} report.
bool FindError(const NTZR::CRef& result, std::string& text) {
  if (!result || !result->IsTable() || !result->Exists("Error")) return false;
  const NTZR::CVal* error = result->GetNode("Error");
  if (error->GetType() == NTZR::CVal::TYPE_STRING) {
    text = error->GetString();
  } else if (error->IsTable() && error->Exists("Msg") &&
             error->GetNode("Msg")->GetType() == NTZR::CVal::TYPE_STRING) {
    text = error->GetStringByPath("Msg");
  } else {
    text = error->ToString();
  }
  return true;
}

// A failed task (a load of a missing file, a save into a missing folder)
// reports in its output, which the worker hands on as "LibOutput".
bool FindTaskError(const NTZR::CRef& workerResult, std::string& text) {
  if (FindError(workerResult, text)) return true;
  return workerResult && workerResult->IsTable() && workerResult->Exists("LibOutput") &&
         FindError(workerResult->Get("LibOutput"), text);
}

}  // namespace

int LuaCommandDispatch(lua_State* L) {
  CLuaRun& run = LuaRunOf(L);
  CAppHost& host = *run.host;
  if (run.fatal) EndRun(L, kInternalErrorText);
  if (run.stopped || host.TakeScriptStopRequest()) EndRun(L, kStoppedText);

  const std::string name = lua_tostring(L, lua_upvalueindex(1));
  const int arguments = lua_gettop(L);
  if (arguments > 1) {
    LuaRaise(L,
             LuaLinePrefix(L) + "function " + name + "() doens't take more than one parameter.\n");
  }
  // No C++ exception may unwind through Lua's frames: Lua's own error
  // handling would take it for one of its errors. Library errors become
  // script errors; anything else ends the run and is rethrown after it.
  // (Lua's own errors are not std::exceptions and pass these handlers.)
  std::string error;
  bool failed = false;
  NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
  try {
    if (arguments == 1) parameters = ArgumentValue(L);
  } catch (const NTZR::CEx& exception) {
    error = exception.what();
    failed = true;
  } catch (const std::exception&) {
    run.fatal = std::current_exception();
  }

  NTZR::CRef output;
  if (!failed && !run.fatal) {
    try {
      const CFeature* feature =
          host.GetAppFeature().GetChildByScriptingName(wxString::FromUTF8(name));
      CCommandRequest request = host.ExecuteCommand(feature->m_id, *parameters, true, 0, false);
      NTZR::CRef workerResult = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
      if (request.workerResult.valid()) {
        workerResult = request.workerResult.get();
        host.WaitUntilCollected();
      }
      if (FindError(request.immediate, error) || FindTaskError(workerResult, error)) {
        failed = true;
      } else if (workerResult && workerResult->IsTable() && workerResult->Exists("LibOutput")) {
        output = workerResult->Get("LibOutput");
      } else {
        output = request.immediate;
      }
    } catch (const NTZR::CEx& exception) {
      error = exception.what();
      failed = true;
    } catch (...) {
      run.fatal = std::current_exception();
    }
  }

  if (!failed && !run.fatal) {
    const int top = lua_gettop(L);
    try {
      if (output) {
        LuaPushValue(L, *output);
      } else {
        lua_pushnil(L);
      }
      return 1;
    } catch (const NTZR::CEx& exception) {
      lua_settop(L, top);
      error = exception.what();
      failed = true;
    } catch (const std::exception&) {
      lua_settop(L, top);
      run.fatal = std::current_exception();
    }
  }
  if (run.fatal) EndRun(L, kInternalErrorText);
  LuaRaise(L, LuaLinePrefix(L) + error + "\n");
}

int LuaPrint(lua_State* L) {
  // A copy: lua_tolstring turns a number argument into text in place.
  lua_pushvalue(L, 1);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  const std::string line = text != nullptr ? std::string(text, length) : std::string();
  lua_pop(L, 1);
  LuaRunOf(L).host->LogInfo(CutForLog(line));
  return 0;
}

void RunLuaScript(const std::string& script, const std::string& path) {
  CAppHost& host = GetAppHost();
  // A request left by a script that issued no further command must not stop
  // this one.
  host.ClearScriptStopRequest();
  CLuaRun run;
  run.host = &host;
  run.memoryLimit = kScriptMemoryLimit;
  std::exception_ptr fatal;
  {
    CLuaStatePtr state = NewLuaState(run);
    if (!state) throw NTZR::CEx("RunLuaScript: not enough memory for a Lua state");
    lua_State* L = state.get();
    lua_sethook(L, EndRunWhenAsked, LUA_MASKCOUNT, kEndCheckInstructions);
    luaL_openlibs(L);
    if (luaL_loadbufferx(L, kTextOnlyLoaders, std::strlen(kTextOnlyLoaders), "=loaders", "t") !=
            LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
      throw NTZR::CEx(std::string("RunLuaScript: ") + lua_tostring(L, -1));
    }
    for (const auto& [id, child] : host.GetAppFeature().GetChildren()) {
      const std::string name(child->m_scriptingName.utf8_str());
      lua_pushlstring(L, name.data(), name.size());
      lua_pushcclosure(L, LuaCommandDispatch, 1);
      lua_setglobal(L, name.c_str());
    }
    lua_pushcfunction(L, LuaPrint);
    lua_setglobal(L, "print");
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushcfunction(L, LuaExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    const std::string text = WithoutScriptHeader(script);
    // A file's chunk is named after it, so Lua's own messages say where.
    const std::string chunkName = path.empty() ? std::string() : "@" + path;
    int status = luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_ERRMEM) {
      host.LogError("Script stopped: not enough memory (a script may use at most " +
                    std::to_string(kScriptMemoryLimit >> 20) + " MB)");
    } else if (status != LUA_OK && run.exitRequested) {
      host.LogInfo(kExitText);
    } else if (status != LUA_OK && !run.fatal) {
      const char* message = lua_tolstring(L, -1, nullptr);
      host.LogError(CutForLog(message != nullptr ? message : ""));
    }
    fatal = run.fatal;
  }
  if (fatal) std::rethrow_exception(fatal);
}
