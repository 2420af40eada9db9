#pragma once

#include <string>
#include <vector>

#include "value/cref.h"
#include "value/cval.h"

struct lua_State;

// The bridge between Lua 5.2 and the value tree and command registry. Every
// Lua state serves one evaluation or one script run and is closed at its
// end, on every path.

// Evaluates typed text (a number field's) as a Lua expression: "return " +
// text runs as a text chunk in an environment of math and the safe base
// functions, under an instruction budget and a memory cap. An int (whole
// numbers within 32 bits), double, string or bool value; type none for any
// failure, a NaN or an unsupported result. Never throws. Any thread; uses
// only its own state.
NTZR::CRef LuaEvalExpression(const std::string& expression);

// Runs a script (script panel, remote-control file at path) to its end on
// the script thread: one global per child of the application feature, named
// by its scripting name, plus print. Clears a stop request left from before.
// Lua errors go to the error log, long ones cut. Only text chunks load,
// here and through load, loadstring, loadfile, dofile and require. An
// exception other than a library error (NTZR::CEx) thrown by a command ends
// the run and is rethrown here after the state is closed.
//
// Nothing a script does may end the session: a stop request, quitting or a
// command's foreign exception ends the run at the next thousand instructions
// whatever pcall surrounds it; os.exit ends the run and asks the host to
// quit (RequestQuit); the state's memory is capped; print cuts what it logs.
void RunLuaScript(const std::string& script, const std::string& path = std::string());

// The native function behind every command global; upvalue 1 is the
// scripting name. Runs the command with at most one argument, waits for its
// own result and returns its output, or raises a Lua error.
int LuaCommandDispatch(lua_State* L);
// Logs argument 1 as text on the info channel, cut to 64 KB with a note.
int LuaPrint(lua_State* L);

// The table at absolute stack index t as a new table value. Entries of
// unsupported types are logged and skipped; two keys that print alike raise
// a Lua error naming the key. Throws NTZR::CEx naming the parameter's path
// for a table that contains itself, nesting deeper than 64 tables or more
// than 100000 tables in all.
NTZR::CRef LuaTableToDyData(lua_State* L, int t);
// Pushes exactly one Lua value for value.
void LuaPushValue(lua_State* L, const NTZR::CVal& value);

// A whole number within 32 bits becomes an int value, any other number
// (fractions, large magnitudes, NaN, infinities) a double value.
NTZR::CRef LuaNumberToValue(double number);

// Array predicates and readers on the table at stack index t.
bool LuaIsIntArray(lua_State* L, int t);
bool LuaIsNumberArray(lua_State* L, int t);
bool LuaIsStringArray(lua_State* L, int t);
std::vector<int> LuaToIntVector(lua_State* L, int t);
std::vector<double> LuaToDoubleVector(lua_State* L, int t);
std::vector<std::string> LuaToStringVector(lua_State* L, int t);
