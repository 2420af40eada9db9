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

// Once a command failed with a foreign exception the run must end, whatever
// pcall the script wraps around it: every instruction raises again.
void EndRun(lua_State* L, lua_Debug*) {
  lua_pushstring(L, "Script run ended by an internal error");
  lua_error(L);
}

void StopEveryInstruction(lua_State* L, lua_Hook hook = EndRun) {
  lua_sethook(L, hook, LUA_MASKCOUNT, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  if (main != nullptr) lua_sethook(main, hook, LUA_MASKCOUNT, 1);
}

// How often a running script looks whether the application quits.
constexpr int kQuitCheckInstructions = 1000;

// Quitting waits for the script thread: a script busy in Lua alone (a loop
// that calls no command) must end too, and stay ended whatever pcall
// surrounds it.
void StopWhenQuitting(lua_State* L, lua_Debug*) {
  if (!LuaRunOf(L).host->IsQuitting()) return;
  StopEveryInstruction(L, StopWhenQuitting);
  lua_pushstring(L, "Script execution has been stopped by User");
  lua_error(L);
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

// The text of an "Error" entry of a result table, when there is one.
bool FindError(const NTZR::CRef& result, std::string& text) {
  if (!result || !result->IsTable() || !result->Exists("Error")) return false;
  const NTZR::CVal* error = result->GetNode("Error");
  text = error->GetType() == NTZR::CVal::TYPE_STRING ? error->GetString() : error->ToString();
  return true;
}

}  // namespace

int LuaCommandDispatch(lua_State* L) {
  CLuaRun& run = LuaRunOf(L);
  CAppHost& host = *run.host;
  if (run.fatal) LuaRaise(L, "Script run ended by an internal error");
  if (host.TakeScriptStopRequest()) LuaRaise(L, "Script execution has been stopped by User");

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
      if (FindError(request.immediate, error) || FindError(workerResult, error)) {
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
  if (run.fatal) {
    StopEveryInstruction(L);
    LuaRaise(L, "Script run ended by an internal error");
  }
  LuaRaise(L, LuaLinePrefix(L) + error + "\n");
}

int LuaPrint(lua_State* L) {
  // A copy: lua_tolstring turns a number argument into text in place.
  lua_pushvalue(L, 1);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  const std::string line = text != nullptr ? std::string(text, length) : std::string();
  lua_pop(L, 1);
  LuaRunOf(L).host->LogInfo(line);
  return 0;
}

void RunLuaScript(const std::string& script) {
  CAppHost& host = GetAppHost();
  // A request left by a script that issued no further command must not stop
  // this one.
  host.ClearScriptStopRequest();
  CLuaRun run;
  run.host = &host;
  std::exception_ptr fatal;
  {
    CLuaStatePtr state = NewLuaState(run);
    if (!state) throw NTZR::CEx("RunLuaScript: not enough memory for a Lua state");
    lua_State* L = state.get();
    lua_sethook(L, StopWhenQuitting, LUA_MASKCOUNT, kQuitCheckInstructions);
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

    const std::string text = WithoutScriptHeader(script);
    int status = luaL_loadbufferx(L, text.data(), text.size(), "", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    if (status != LUA_OK && !run.fatal) {
      const char* message = lua_tolstring(L, -1, nullptr);
      host.LogError(message != nullptr ? message : "");
      lua_pop(L, 1);
    }
    fatal = run.fatal;
  }
  if (fatal) std::rethrow_exception(fatal);
}
