#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

struct lua_State;
class CAppHost;

// What one Lua state knows about its run; the state's allocator data, so
// every native function finds it from the state alone.
struct CLuaRun {
  CAppHost* host = nullptr;
  // 0: no cap. Bytes the state holds now.
  std::size_t memoryLimit = 0;
  std::size_t memoryUsed = 0;
  // 0: no budget. Instructions run so far, counted by the hook.
  long instructionLimit = 0;
  long instructionsRun = 0;
  // A foreign exception from a command: the run ends and it is rethrown.
  std::exception_ptr fatal;
  // Stop, quit or os.exit: from then on every instruction ends the run.
  bool stopped = false;
  // The script called os.exit; the application was asked to quit.
  bool exitRequested = false;
};

struct CLuaStateCloser {
  void operator()(lua_State* L) const;
};
using CLuaStatePtr = std::unique_ptr<lua_State, CLuaStateCloser>;

// A new state whose allocator counts against run's cap and whose panic
// throws a C++ exception instead of aborting; null when out of memory.
CLuaStatePtr NewLuaState(CLuaRun& run);
CLuaRun& LuaRunOf(lua_State* L);
// Raises a Lua error whose message is exactly text (no position).
[[noreturn]] void LuaRaise(lua_State* L, const std::string& text);
// "Lua message for line number " + the script line of the nearest Lua
// caller + ": " (-1 when no Lua code is on the stack).
std::string LuaLinePrefix(lua_State* L);
