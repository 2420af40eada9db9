// Conversions between Lua values and value-tree values.
#include "feature/LuaBridge.h"

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "feature/CAppHost.h"
#include "feature/LuaState.h"
#include "value/cex.h"

namespace {

// Parameters nest a few tables deep; the value tree's clone, merge and text
// walk a table once per level, on the C stack like this conversion.
constexpr std::size_t kMaxTableDepth = 64;
// Without it a table that holds the same sub-table twice at every level
// converts in time and memory doubling with each level.
constexpr std::size_t kMaxTables = 100000;

// One conversion's guard against tables that hold themselves, nesting too
// deep and too many tables in all. path: the keys from the argument down to
// the table being converted, which names the parameter in a refusal.
struct CTableWalk {
  std::vector<const void*> open;
  std::vector<std::string> path;
  std::size_t tables = 0;
};

std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& key : path) text += (text.empty() ? "" : ".") + key;
  return text;
}

// Refuses, as a library error the command function reports with the
// script line, a table that would loop, nest too deep or hold too much.
void EnterTable(lua_State* L, int t, CTableWalk& walk) {
  const void* table = lua_topointer(L, t);
  const auto refuse = [&walk](const std::string& reason) {
    throw NTZR::CEx("Error: The parameter '" + PathText(walk.path) + "' " + reason + ".");
  };
  for (const void* open : walk.open) {
    if (open == table) refuse("holds a table that contains it");
  }
  if (walk.open.size() >= kMaxTableDepth) {
    refuse("nests tables more than " + std::to_string(kMaxTableDepth) + " deep");
  }
  if (++walk.tables > kMaxTables) {
    refuse("holds more than " + std::to_string(kMaxTables) + " tables");
  }
  walk.open.push_back(table);
}

bool IsNumeric(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// Whole and within 32 bits; compared before any conversion, so NaN and huge
// numbers never reach the int cast.
bool IsWholeInt(double number) {
  if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
  return number - static_cast<double>(static_cast<int>(number)) == 0.0;
}

bool IsArrayKey(lua_State* L, int index) {
  return IsNumeric(L, index) && lua_tonumberx(L, index, nullptr) >= 0.0;
}

// Walks the whole table at t; for every entry calls test(value index) and
// gives whether every key is an array key and every test held.
template <class Test>
bool AllEntries(lua_State* L, int t, Test test) {
  t = lua_absindex(L, t);
  bool all = true;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (!IsArrayKey(L, -2) || !test(-1)) all = false;
    lua_pop(L, 1);
  }
  return all;
}

// A key as text without touching the key on the stack (an in-place
// conversion would derail lua_next): strings as they are, anything else read
// as a number in the default stream format.
std::string KeyText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
  }
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << lua_tonumberx(L, index, nullptr);
  return stream.str();
}

NTZR::CRef TableValue(lua_State* L, int t, CTableWalk& walk);

NTZR::CRef NestedTableValue(lua_State* L, int t, CTableWalk& walk) {
  lua_pushnil(L);
  if (lua_next(L, t) == 0) return NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  lua_pop(L, 2);
  if (LuaIsIntArray(L, t)) return NTZR::NewVal(LuaToIntVector(L, t));
  if (LuaIsNumberArray(L, t)) return NTZR::NewVal(LuaToDoubleVector(L, t));
  if (LuaIsStringArray(L, t)) return NTZR::NewVal(LuaToStringVector(L, t));
  return TableValue(L, t, walk);
}

void PushNumbers(lua_State* L, const std::vector<double>& numbers) {
  lua_createtable(L, static_cast<int>(numbers.size()), 0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    lua_pushnumber(L, numbers[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

NTZR::CRef TableValue(lua_State* L, int t, CTableWalk& walk) {
  t = lua_absindex(L, t);
  EnterTable(L, t, walk);
  luaL_checkstack(L, 4, "table nested too deeply");
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  std::set<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    const std::string key = KeyText(L, -2);
    NTZR::CRef value;
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN:
        value = NTZR::NewVal(lua_toboolean(L, -1) != 0);
        break;
      case LUA_TNUMBER:
        value = LuaNumberToValue(lua_tonumberx(L, -1, nullptr));
        break;
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        value = NTZR::NewVal(std::string(text, length));
        break;
      }
      case LUA_TTABLE:
        walk.path.push_back(key);
        value = NestedTableValue(L, lua_absindex(L, -1), walk);
        walk.path.pop_back();
        break;
      default:
        LuaRunOf(L).host->LogError(
            "TZR LuaTableToDyData : cannot handle this data type (maybe there is nil a value ?)");
        break;
    }
    lua_pop(L, 1);
    if (!value) continue;
    // Numeric keys print with six digits, so 1234567 and 1234568 both read
    // 1.23457e+06; and a key is a path, so "2" and "2.5" meet in one table.
    // Refuse rather than lose an entry.
    bool clash = !keys.insert(key).second || result->Exists(key);
    if (!clash) {
      try {
        result->Add(key, value);
      } catch (const NTZR::CEx&) {
        clash = true;
      }
    }
    if (clash) {
      LuaRaise(L, LuaLinePrefix(L) + "TZR LuaTableToDyData : the key " + key +
                      " clashes with another key of the same table\n");
    }
  }
  walk.open.pop_back();
  return result;
}

}  // namespace

NTZR::CRef LuaNumberToValue(double number) {
  if (IsWholeInt(number)) return NTZR::NewVal(static_cast<int>(number));
  return NTZR::NewVal(number);
}

bool LuaIsIntArray(lua_State* L, int t) {
  return AllEntries(L, t, [L](int value) {
    return IsNumeric(L, value) && IsWholeInt(lua_tonumberx(L, value, nullptr));
  });
}

bool LuaIsNumberArray(lua_State* L, int t) {
  return AllEntries(L, t, [L](int value) { return IsNumeric(L, value); });
}

bool LuaIsStringArray(lua_State* L, int t) {
  return AllEntries(L, t, [L](int value) { return lua_type(L, value) == LUA_TSTRING; });
}

std::vector<int> LuaToIntVector(lua_State* L, int t) {
  std::vector<int> values;
  AllEntries(L, t, [&](int value) {
    const double number = lua_tonumberx(L, value, nullptr);
    values.push_back(IsWholeInt(number) ? static_cast<int>(number) : 0);
    return true;
  });
  return values;
}

std::vector<double> LuaToDoubleVector(lua_State* L, int t) {
  std::vector<double> values;
  AllEntries(L, t, [&](int value) {
    values.push_back(lua_tonumberx(L, value, nullptr));
    return true;
  });
  return values;
}

std::vector<std::string> LuaToStringVector(lua_State* L, int t) {
  std::vector<std::string> values;
  AllEntries(L, t, [&](int value) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, value, &length);
    values.emplace_back(text != nullptr ? std::string(text, length) : std::string());
    return true;
  });
  return values;
}

NTZR::CRef LuaTableToDyData(lua_State* L, int t) {
  CTableWalk walk;
  return TableValue(L, t, walk);
}

void LuaPushValue(lua_State* L, const NTZR::CVal& value) {
  luaL_checkstack(L, 3, "value nested too deeply");
  switch (value.GetType()) {
    case NTZR::CVal::TYPE_TABLE: {
      const NTZR::CTable& table = value.GetTable();
      lua_createtable(L, 0, static_cast<int>(table.Size()));
      for (std::size_t i = 0; i < table.Size(); ++i) {
        const NTZR::CTable::CEntry& entry = table.GetEntry(i);
        lua_pushlstring(L, entry.key.data(), entry.key.size());
        if (entry.value) {
          LuaPushValue(L, *entry.value);
        } else {
          lua_pushnil(L);
        }
        lua_rawset(L, -3);
      }
      return;
    }
    case NTZR::CVal::TYPE_INT:
    case NTZR::CVal::TYPE_FLOAT:
    case NTZR::CVal::TYPE_DOUBLE:
      lua_pushnumber(L, value.GetDouble());
      return;
    case NTZR::CVal::TYPE_STRING:
      lua_pushlstring(L, value.GetString().data(), value.GetString().size());
      return;
    case NTZR::CVal::TYPE_BOOL:
      lua_pushboolean(L, value.GetBool() ? 1 : 0);
      return;
    case NTZR::CVal::TYPE_INTS: {
      const std::vector<int>& ints = value.GetInts();
      PushNumbers(L, std::vector<double>(ints.begin(), ints.end()));
      return;
    }
    case NTZR::CVal::TYPE_FLOATS: {
      const std::vector<float> floats = value.GetFloats();
      PushNumbers(L, std::vector<double>(floats.begin(), floats.end()));
      return;
    }
    case NTZR::CVal::TYPE_DOUBLES:
      PushNumbers(L, value.GetDoubles());
      return;
    case NTZR::CVal::TYPE_STRINGS: {
      const std::vector<std::string>& strings = value.GetStrings();
      lua_createtable(L, static_cast<int>(strings.size()), 0);
      for (std::size_t i = 0; i < strings.size(); ++i) {
        lua_pushlstring(L, strings[i].data(), strings[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
      return;
    }
    case NTZR::CVal::TYPE_BOOLS: {
      const std::vector<bool>& bools = value.GetBools();
      lua_createtable(L, static_cast<int>(bools.size()), 0);
      for (std::size_t i = 0; i < bools.size(); ++i) {
        lua_pushboolean(L, bools[i] ? 1 : 0);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
      return;
    }
    case NTZR::CVal::TYPE_BOX2D: {
      const NTZR::CBox2D box = value.GetBox2d();
      PushNumbers(L, {box.GetXMin(), box.GetXMax(), box.GetYMin(), box.GetYMax()});
      return;
    }
    case NTZR::CVal::TYPE_BOX3D: {
      const NTZR::CBox3D box = value.GetBox3d();
      PushNumbers(L, {box.GetXMin(), box.GetXMax(), box.GetYMin(), box.GetYMax(), box.GetZMin(),
                      box.GetZMax()});
      return;
    }
    case NTZR::CVal::TYPE_VECTOR3D: {
      const NTZR::CVector3 vector = value.GetVector3d();
      PushNumbers(L, {vector.x, vector.y, vector.z});
      return;
    }
    case NTZR::CVal::TYPE_MATRIX3D: {
      const NTZR::CMatrix3 matrix = value.GetMatrix3d();
      PushNumbers(L, std::vector<double>(std::begin(matrix.m), std::end(matrix.m)));
      return;
    }
    default:
      lua_pushnil(L);
      return;
  }
}
