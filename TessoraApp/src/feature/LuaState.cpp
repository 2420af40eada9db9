#include "feature/LuaState.h"

#include <lauxlib.h>
#include <lua.h>

#include <cstdlib>
#include <stdexcept>

namespace {

void* Allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* run = static_cast<CLuaRun*>(data);
  // For a new block Lua passes a type tag in oldSize, not a size.
  const std::size_t held = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    run->memoryUsed -= held;
    std::free(block);
    return nullptr;
  }
  if (run->memoryLimit != 0 && newSize > held &&
      run->memoryUsed + (newSize - held) > run->memoryLimit) {
    return nullptr;
  }
  void* grown = std::realloc(block, newSize);
  if (grown == nullptr) return nullptr;
  run->memoryUsed = run->memoryUsed - held + newSize;
  return grown;
}

// An error outside any protected call: leave as a C++ exception rather than
// let Lua abort the program.
int Panic(lua_State* L) {
  const char* message = lua_tolstring(L, -1, nullptr);
  throw std::runtime_error(std::string("Lua: ") + (message != nullptr ? message : "error"));
}

}  // namespace

void CLuaStateCloser::operator()(lua_State* L) const { lua_close(L); }

CLuaStatePtr NewLuaState(CLuaRun& run) {
  lua_State* L = lua_newstate(Allocate, &run);
  if (L != nullptr) lua_atpanic(L, Panic);
  return CLuaStatePtr(L);
}

CLuaRun& LuaRunOf(lua_State* L) {
  void* data = nullptr;
  lua_getallocf(L, &data);
  return *static_cast<CLuaRun*>(data);
}

void LuaRaise(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_error(L);
  std::abort();  // lua_error does not return
}

std::string LuaLinePrefix(lua_State* L) {
  // The nearest caller that is Lua code: a command called through pcall or
  // another native function has that function as its direct caller, which
  // has no line.
  lua_Debug record{};
  int line = -1;
  for (int level = 1; line < 0 && lua_getstack(L, level, &record) != 0; ++level) {
    if (lua_getinfo(L, "nSl", &record) != 0) line = record.currentline;
  }
  return "Lua message for line number " + std::to_string(line) + ": ";
}
