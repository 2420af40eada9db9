/*
 * Evaluates short Lua expressions with LuaEvalExpression and checks the type and value that come
 * back. One parameterised test serves three suites: expressions that give a value, ones that fail
 * or give nothing usable, and ones that must be cut off or denied. The type is checked first and
 * decides which getter is called; a none result has no value to compare.
 */
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "feature/LuaBridge.h"

namespace {

struct EvalCase {
  const char* text;
  NTZR::CVal::TYPES type;
  // Also carries the expected bool, as 0 or 1; string cases leave it 0.
  double number;  // ints and doubles
  const char* string;
};

// GoogleTest finds this by argument type and prints the expression when a case fails, instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const EvalCase& c) { return stream << c.text; }

class LuaEval : public testing::TestWithParam<EvalCase> {};

}  // namespace

TEST_P(LuaEval, TypedTextBecomesAValueOrNone) {
  const EvalCase& c = GetParam();
  // A hostile text that never ended would hang here until CTest's timeout.
  NTZR::CRef value = LuaEvalExpression(c.text);
  // An assert, because the getters below depend on the type being right.
  ASSERT_EQ(value->GetType(), c.type);
  switch (c.type) {
    case NTZR::CVal::TYPE_INT:
      EXPECT_EQ(value->GetInt(), static_cast<int>(c.number));
      break;
    case NTZR::CVal::TYPE_DOUBLE:
      EXPECT_DOUBLE_EQ(value->GetDouble(), c.number);
      break;
    case NTZR::CVal::TYPE_STRING:
      EXPECT_EQ(value->GetString(), c.string);
      break;
    case NTZR::CVal::TYPE_BOOL:
      EXPECT_EQ(value->GetBool(), c.number != 0);
      break;
    default:
      break;
  }
}

constexpr NTZR::CVal::TYPES kNone = NTZR::CVal::TYPE_NONE;

// Whole results that fit an int become ints, even when written as -3.0 or as the text '12'. 3e9 is
// above 2147483647 and stays a double.
INSTANTIATE_TEST_SUITE_P(Values, LuaEval,
                         testing::Values(EvalCase{"2*3", NTZR::CVal::TYPE_INT, 6, ""},
                                         EvalCase{"7/2", NTZR::CVal::TYPE_DOUBLE, 3.5, ""},
                                         EvalCase{"math.pi", NTZR::CVal::TYPE_DOUBLE, M_PI, ""},
                                         EvalCase{"'12'", NTZR::CVal::TYPE_INT, 12, ""},
                                         EvalCase{"'abc'", NTZR::CVal::TYPE_STRING, 0, "abc"},
                                         EvalCase{"1 < 2", NTZR::CVal::TYPE_BOOL, 1, ""},
                                         EvalCase{"-3.0", NTZR::CVal::TYPE_INT, -3, ""},
                                         EvalCase{"3e9", NTZR::CVal::TYPE_DOUBLE, 3e9, ""},
                                         EvalCase{"math.floor(2.7) + tonumber('1')",
                                                  NTZR::CVal::TYPE_INT, 3, ""}));

// A syntax error, nil, a table and 0/0, which is not a number, all end as none; so does empty
// text.
INSTANTIATE_TEST_SUITE_P(Failures, LuaEval,
                         testing::Values(EvalCase{"", kNone, 0, ""}, EvalCase{"nil", kNone, 0, ""},
                                         EvalCase{"{}", kNone, 0, ""},
                                         EvalCase{"1 +", kNone, 0, ""},
                                         EvalCase{"0/0", kNone, 0, ""}));

// Text that reaches for the system, never ends or eats memory gives none at
// once.
INSTANTIATE_TEST_SUITE_P(
    Hostile, LuaEval,
    testing::Values(EvalCase{"os.exit(1)", kNone, 0, ""},
                    EvalCase{"(function() while true do end end)()", kNone, 0, ""},
                    EvalCase{"1 end os.exit() function f() return 1", kNone, 0, ""},
                    EvalCase{"io.write('x')", kNone, 0, ""},
                    EvalCase{"load('return 1')()", kNone, 0, ""},
                    EvalCase{"require('os')", kNone, 0, ""}, EvalCase{"print('x')", kNone, 0, ""},
                    EvalCase{"('x'):rep(1e9)", kNone, 0, ""},
                    EvalCase{"(function() local t = {} for i = 1, 1e6 do t[i] = {i} end return "
                             "#t end)()",
                             kNone, 0, ""}));
