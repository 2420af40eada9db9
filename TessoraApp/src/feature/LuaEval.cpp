// The expression evaluator of the number fields.
#include "feature/LuaBridge.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cmath>

#include "feature/LuaState.h"

namespace {

// Typed text is outside input: no io, os, load or require, a bounded number
// of instructions and a bounded heap, so no text can reach the system, hang
// the GUI thread or exhaust memory.
constexpr std::size_t kMemoryLimit = 4u << 20;
constexpr long kInstructionLimit = 1000000;
constexpr int kHookInterval = 1000;

const char* const kSafeBaseFunctions[] = {
    "assert", "error",  "ipairs", "next",     "pairs",    "pcall", "rawequal", "rawget",
    "rawlen", "rawset", "select", "tonumber", "tostring", "type",  "unpack",   "xpcall",
};

void CountInstructions(lua_State* L, lua_Debug*) {
  CLuaRun& run = LuaRunOf(L);
  run.instructionsRun += kHookInterval;
  if (run.instructionsRun > run.instructionLimit) luaL_error(L, "expression runs too long");
}

// Leaves the environment table on the stack.
void PushSafeEnvironment(lua_State* L) {
  lua_createtable(L, 0, 20);
  for (const char* name : kSafeBaseFunctions) {
    lua_getglobal(L, name);
    lua_setfield(L, -2, name);
  }
  lua_getglobal(L, LUA_MATHLIBNAME);
  lua_setfield(L, -2, LUA_MATHLIBNAME);
}

NTZR::CRef ResultValue(lua_State* L) {
  if (lua_isnumber(L, -1) != 0) {
    const double number = lua_tonumberx(L, -1, nullptr);
    if (std::isnan(number)) return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
    return LuaNumberToValue(number);
  }
  if (lua_isstring(L, -1) != 0) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return NTZR::NewVal(std::string(text, length));
  }
  if (lua_type(L, -1) == LUA_TBOOLEAN) return NTZR::NewVal(lua_toboolean(L, -1) != 0);
  return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
}

}  // namespace

NTZR::CRef LuaEvalExpression(const std::string& expression) {
  CLuaRun run;
  run.memoryLimit = kMemoryLimit;
  run.instructionLimit = kInstructionLimit;
  try {
    CLuaStatePtr state = NewLuaState(run);
    if (!state) return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
    lua_State* L = state.get();
    luaL_requiref(L, "_G", luaopen_base, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_pop(L, 2);
    const std::string chunk = "return " + expression;
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "", "t") != LUA_OK) {
      return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
    }
    PushSafeEnvironment(L);
    lua_setupvalue(L, -2, 1);  // the chunk's _ENV
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kHookInterval);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
    return ResultValue(L);
  } catch (...) {
    // Out of memory while the state is set up: the text gives no value.
    return NTZR::NewValOfType(NTZR::CVal::TYPE_NONE);
  }
}
