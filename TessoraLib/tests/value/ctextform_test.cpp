/*
 * Pins down the text form in which value trees are stored, along with the display form and the
 * HTML outline made from the same trees. Most tests write a tree, compare the exact bytes, read
 * the text back and compare the trees, so writer and reader are held to each other. Others feed
 * broken, oversized or deeply nested text to the reader and check the error message, its key path
 * and byte offset, and what remains in the table. The small helpers at the top build trees and
 * turn exceptions into strings for these comparisons.
 */
#include "value/cval.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "value/ctable.h"

namespace {

using NTZR::CBox2D;
using NTZR::CBox3D;
using NTZR::CEx;
using NTZR::CMatrix3;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;
using ::testing::HasSubstr;

// NaN compares unequal even to itself, so the tests check for it with isnan and never by comparing
// whole trees.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A negative precision leaves the stream at its default of six significant digits. Tests that need
// doubles back exactly pass 17.
std::string WriteText(const CVal& value, int precision = -1) {
  std::ostringstream stream;
  if (precision >= 0) stream.precision(precision);
  value.Write(stream);
  return stream.str();
}

// The text has to start with a type name, since that decides which kind of value is created.
CRef ReadText(const std::string& text) {
  std::istringstream stream(text);
  return CVal::ReadTyped(stream, nullptr);
}

// Entries keep the order of the list, which the expected texts depend on. Keys go through Add and
// are therefore paths, so a dot in a key would make a nested table.
CRef Table(std::initializer_list<std::pair<const char*, CRef>> entries) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [key, value] : entries) table->Add(key, value, true);
  return table;
}

// The value is created empty with its type and then filled through its writable array, which takes
// over the vector's storage.
CRef Floats(std::vector<float> values) {
  CRef value = NewValOfType(CVal::TYPE_FLOATS);
  value->GetFloatsRef() = std::move(values);
  return value;
}

CRef Bools(std::vector<bool> values) {
  CRef value = NewValOfType(CVal::TYPE_BOOLS);
  value->GetBoolsRef() = std::move(values);
  return value;
}

// Constructed directly from a float so that the value is stored, and named in the text, as a float
// and not a double.
CRef Float(float value) { return CRef(new CVal(value)); }

// Nine different numbers, 1 to 9, so that a swapped or dropped element shows up in the text.
CMatrix3 CountingMatrix() {
  CMatrix3 matrix;
  for (int i = 0; i < 9; ++i) matrix.m[i] = i + 1;
  return matrix;
}

// Reads text into an existing table; returns what CTable::Read returned.
bool ReadInto(CVal& table, const std::string& text, bool clearFirst = false) {
  // The text begins at the opening brace, without the word "table", because the table to be filled
  // already exists.
  std::istringstream stream(text);
  return table.GetTableRef().Read(stream, clearFirst);
}

// The message of the CEx that reading text throws, or "" when none is thrown.
std::string ReadError(const std::string& text) {
  try {
    ReadText(text);
  } catch (const CEx& ex) {
    return ex.what();
  }
  return "";
}

// A decimal comma and grouped thousands: what a German desktop would give
// the stream or the whole process.
class CCommaNumpunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three digits: under this locale a plain stream would print 1000000 as 1.000.000,
  // which the number reader could not take back.
  std::string do_grouping() const override { return "\3"; }
};

// ---- Storage form ---------------------------------------------------------------------

struct SWriteCase {
  const char* name;
  // A function and not a finished value, so that each tree is built when its test runs and not
  // while the static case array is being initialized.
  std::function<CRef()> make;
  const char* text;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures, in place
// of the raw bytes of the struct.
void PrintTo(const SWriteCase& writeCase, std::ostream* stream) { *stream << writeCase.name; }

class TextFormWrite : public ::testing::TestWithParam<SWriteCase> {};

// The exact text is compared first, because a round trip alone would also pass if writer and
// reader changed the format together.
TEST_P(TextFormWrite, WritesTheStorageFormAndReadsItBackEqual) {
  const CRef value = GetParam().make();
  const std::string text = WriteText(*value);
  EXPECT_EQ(text, GetParam().text);
  const CRef read = ReadText(text);
  EXPECT_TRUE(*read == *value) << text << " read back as " << WriteText(*read);
}

// Equal neighbours in number arrays are written as a run: the letter r, the count, then the value.
// So 1, 2, 2, 3 becomes "1 r 2 2 3", and a run already starts at two elements. Bools are written
// one by one even when they repeat. Some types end in a blank and others do not, and those bytes
// are part of the expected text.
const SWriteCase kWriteCases[] = {
    {"IntsWithRun",
     [] {
       return NewVal(std::vector<int>{1, 2, 2, 3});
     },
     "ints { 1 r 2 2 3 }"},
    {"IntsOneRun",
     [] {
       return NewVal(std::vector<int>{5, 5, 5});
     },
     "ints { r 3 5 }"},
    {"IntsSingle", [] { return NewVal(std::vector<int>{7}); }, "ints { 7 }"},
    {"IntsEmpty", [] { return NewVal(std::vector<int>{}); }, "ints { }"},
    {"IntsPair",
     [] {
       return NewVal(std::vector<int>{4, 4});
     },
     "ints { r 2 4 }"},
    {"IntsNegative",
     [] {
       return NewVal(std::vector<int>{-3, 0, 0, -3});
     },
     "ints { -3 r 2 0 -3 }"},
    {"TableOfIntAndStrings",
     [] {
       return Table({{"a", NewVal(1)}, {"b", NewVal(std::vector<std::string>{"x"})}});
     },
     "table {a int 1 b strings { \"x\" } }"},
    {"EmptyTable", [] { return NewValOfType(CVal::TYPE_TABLE); }, "table {}"},
    {"NoneInTable",
     [] {
       // Two blanks follow "none" in the result: one belongs to the value's own text and one
       // separates the entries.
       return Table({{"k", NewValOfType(CVal::TYPE_NONE)}, {"b", NewVal(true)}});
     },
     "table {k none  b bool true }"},
    {"NestedTables",
     [] {
       return Table({{"t", Table({{"u", NewValOfType(CVal::TYPE_TABLE)}})}, {"i", NewVal(2)}});
     },
     "table {t table {u table {} } i int 2 }"},
    {"Int", [] { return NewVal(-3); }, "int -3"},
    {"Float", [] { return Float(0.5f); }, "float 0.5"},
    {"DoubleSmall", [] { return NewVal(1e-05); }, "double 1e-05"},
    {"DoubleTenth", [] { return NewVal(0.1); }, "double 0.1"},
    {"DoubleNegativeZero", [] { return NewVal(-0.0); }, "double -0"},
    {"String", [] { return NewVal("px/cm"); }, "string \"px/cm\""},
    {"StringEmpty", [] { return NewVal(""); }, "string \"\""},
    {"Bool", [] { return NewVal(false); }, "bool false"},
    {"Strings",
     [] {
       return NewVal(std::vector<std::string>{"a", "b"});
     },
     "strings { \"a\" \"b\" }"},
    {"Bools",
     [] {
       return Bools({true, false, false});
     },
     "bools { 1 0 0 }"},
    {"Floats",
     [] {
       return Floats({0.25f, 0.25f, -1.5f});
     },
     "floats { r 2 0.25 -1.5 }"},
    {"Doubles",
     [] {
       return NewVal(std::vector<double>{0.5, 1e+20, 1e+20, 1e+20});
     },
     "doubles { 0.5 r 3 1e+20 }"},
    {"Box3d", [] { return NewVal(CBox3D(0, 1, 0, 2, 0, 3)); }, "box3d 0 1 0 2 0 3"},
    {"Vector3d", [] { return NewVal(CVector3(1, 2, 3)); }, "vector3d 1 2 3 "},
    {"Matrix3d", [] { return NewVal(CountingMatrix()); }, "matrix3d 1 2 3 4 5 6 7 8 9 "},
    {"Box2d", [] { return NewVal(CBox2D(0, 1, 0, 1)); }, "box2d 0 1 0 1 "},
    {"None", [] { return NewValOfType(CVal::TYPE_NONE); }, "none "},
    // Text that the plain forms carried keeps its bytes, backslashes included.
    {"StringWithBackslashes", [] { return NewVal("C:\\Tessora\\"); }, "string \"C:\\Tessora\\\""},
    {"KeysWithQuoteAndBackslash",
     [] {
       // A quote or backslash alone does not force escaping in a key. A bare key runs to the next
       // white space, so both characters can stand in it as they are.
       return Table({{"a\"b", NewVal(1)}, {"c\\d", NewVal(2)}});
     },
     "table {a\"b int 1 c\\d int 2 }"},
    // What the plain forms cannot carry is written as escaped text.
    {"StringWithQuotes", [] { return NewVal("say \"hi\" \\o/"); },
     "string \\\"say \\\"hi\\\" \\\\o/\""},
    {"StringsWithQuote",
     [] {
       // Each string chooses its form separately. The lone quote needs the escaped form, which
       // opens with a backslash and a quote, while the string ending in a backslash stays plain
       // because a backslash has no special meaning there.
       return NewVal(std::vector<std::string>{"\"", "x\\"});
     },
     "strings { \\\"\\\"\" \"x\\\" }"},
    {"KeysNeedingEscapes",
     [] {
       // A key must be escaped when it holds white space or braces, or when it begins with the
       // very backslash and quote that open an escaped key. Inside the escaped form only quotes
       // and backslashes get a backslash in front; line breaks and tabs are kept as raw
       // characters.
       return Table({{"my key", NewVal(1)},
                     {"line\nbreak", NewVal(2)},
                     {"{brace}", NewVal(3)},
                     {"\\\"mark", NewVal(4)},
                     {"tab\tkey", NewVal(5)}});
     },
     "table {\\\"my key\" int 1 \\\"line\nbreak\" int 2 \\\"{brace}\" int 3 \\\"\\\\\\\"mark\" int "
     "4 \\\"tab\tkey\" int 5 }"},
};

// GoogleTest builds test names from these strings, so case names must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, TextFormWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextForm, EmptyKeyRoundTrips) {
  // The empty key is a single key, not a path, so it goes in through the table.
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->GetTableRef().Add("", NewVal(1), true);
  const std::string text = WriteText(*table);
  EXPECT_EQ(text, "table {\\\"\" int 1 }");
  const CRef read = ReadText(text);
  // Size and entry are read by position, since a lookup by path would not show how the empty key
  // was stored.
  ASSERT_EQ(read->GetTable().Size(), 1u);
  EXPECT_EQ(read->GetTable().GetEntry(0).key, "");
  EXPECT_EQ(read->GetTable().GetEntry(0).value->GetInt(), 1);
}

TEST(TextForm, WholeTreeOfEveryTypeRoundTripsAtFullPrecision) {
  // The values sit at the edges of their types, such as the smallest int, the smallest positive
  // double and the largest double and float. Strings and one key need the escaped form, and the
  // last entry adds nesting.
  const CRef tree =
      Table({{"none", NewValOfType(CVal::TYPE_NONE)},
             {"int", NewVal(std::numeric_limits<int>::min())},
             {"float", Float(0.1f)},
             {"double", NewVal(1.0 / 3.0)},
             {"tiny", NewVal(4.9406564584124654e-324)},
             {"huge", NewVal(std::numeric_limits<double>::max())},
             {"string", NewVal("with \"quotes\", \\ and\nline")},
             {"bool", NewVal(true)},
             {"ints", NewVal(std::vector<int>{std::numeric_limits<int>::max(), 0, 0})},
             {"floats", Floats({1e-30f, 3.4028235e38f, 3.4028235e38f})},
             {"doubles", NewVal(std::vector<double>{0.1, 0.2, 0.30000000000000004})},
             {"strings", NewVal(std::vector<std::string>{"", "a b", "q\"", "\\"})},
             {"bools", Bools({false, true})},
             {"box3d", NewVal(CBox3D(-1.5, 1.5, -2e-9, 2e-9, 0.1, 0.7))},
             {"vector3d", NewVal(CVector3(0.1, -0.2, 1e100))},
             {"matrix3d", NewVal(CountingMatrix())},
             {"box2d", NewVal(CBox2D(0.1, 0.9, -0.3, 0.3))},
             {"inner table", Table({{"deeper", Table({{"x", NewVal(2.5)}})}})}});
  // Seventeen significant digits are enough to identify every double, so the trees can be compared
  // exactly. With the default six, 1.0 / 3.0 would come back as a different number.
  const std::string text = WriteText(*tree, 17);
  const CRef read = ReadText(text);
  EXPECT_TRUE(*read == *tree) << text << "\nread back as\n" << WriteText(*read, 17);
  EXPECT_EQ(WriteText(*read, 17), text);
}

TEST(TextForm, RandomDoublesRoundTripExactlyAtPrecision17) {
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::vector<double> values(20000);
  // Scaling by a random power of two spreads the magnitudes over hundreds of decimal orders.
  // Drawing from one uniform range would give almost only large numbers.
  for (double& value : values) value = std::ldexp(mantissa(random), exponent(random));
  const CRef array = NewVal(values);
  const CRef read = ReadText(WriteText(*array, 17));
  EXPECT_EQ(read->GetDoublesConstRef(), values);
}

// Hands its text out a few characters at a time, as pipes and file buffers do
// at their block ends.
class CTrickleBuffer : public std::streambuf {
 public:
  CTrickleBuffer(std::string text, std::size_t chunk) : m_text(std::move(text)), m_chunk(chunk) {}

 protected:
  // The stream calls this when its current window is used up. Each call opens the next window of
  // at most m_chunk characters, so a text of five characters in chunks of two arrives as 2, 2 and
  // 1. The first character is returned but not consumed, as streambuf requires.
  int_type underflow() override {
    if (m_offset >= m_text.size()) return traits_type::eof();
    char* begin = m_text.data() + m_offset;
    const std::size_t size = std::min(m_chunk, m_text.size() - m_offset);
    setg(begin, begin, begin + size);
    m_offset += size;
    return traits_type::to_int_type(*begin);
  }

 private:
  // The windows point straight into this string, so it must not be changed or moved once reading
  // has begun.
  std::string m_text;
  std::size_t m_chunk;
  // Start of the next window; everything before it has already been handed to the stream.
  std::size_t m_offset = 0;
};

TEST(TextForm, ReadsTheSameWhereverTheStreamBuffersBreak) {
  const CRef tree =
      Table({{"d", NewVal(std::vector<double>{-1.25e-300, 1e300, 7, 7, 7, kInf})},
             {"f", Float(-3.5e-7f)},
             {"i", NewVal(std::vector<int>{-2147483647, 12, 12})},
             {"key with blank", NewVal("quote \" and \\")},
             {"s", NewVal(std::vector<std::string>{"C:\\", "\"x\""})},
             {"b", Bools({true, false, true})},
             {"m", NewVal(CountingMatrix())},
             {"t", Table({{"u", NewVal(true)}, {"v", NewVal(CBox2D(-1, 1, -2, 2))}})}});
  const std::string text = WriteText(*tree, 17);
  // Chunks of one character break inside every longer token, so numbers, words and escape pairs
  // all have to be carried across a refill. The larger sizes move the breaks to other places, and
  // 64 lets many tokens arrive whole.
  for (const std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
    CTrickleBuffer buffer(text, chunk);
    std::istream stream(&buffer);
    const CRef read = CVal::ReadTyped(stream, nullptr);
    EXPECT_TRUE(*read == *tree) << "chunks of " << chunk;
    EXPECT_FALSE(stream.fail());
  }
}

// ---- Numbers ------------------------------------------------------------------------

TEST(TextForm, DefaultPrecisionKeepsSixDigits) {
  // Six digits lose information: 1234567 is written as 1.23457e+06 and reads back as 1234570.
  // Exact storage needs a higher precision set on the stream by the caller.
  EXPECT_EQ(WriteText(*NewVal(1234567.0)), "double 1.23457e+06");
  EXPECT_DOUBLE_EQ(ReadText("double 1.23457e+06")->GetDouble(), 1.23457e6);
  EXPECT_EQ(WriteText(*NewVal(0.123456789)), "double 0.123457");
  EXPECT_EQ(WriteText(*NewVal(0.123456789), 7), "double 0.1234568");
  EXPECT_EQ(NewVal(0.123456789)->ToString(), "0.123457");
  EXPECT_EQ(NewVal("x")->ToString(), "\"x\"");
}

TEST(TextForm, NumbersMatchTheStreamsGeneralNotation) {
  // Number text is made without the stream; it must still be the stream's
  // own digits at every precision.
  std::vector<double> values = {0.0,
                                -0.0,
                                1234567.0,
                                0.1,
                                1e-5,
                                123456.0,
                                1234565,
                                9.5,
                                0.5,
                                2.5,
                                1e21,
                                1e-300,
                                5e-324,
                                1e16,
                                100.0,
                                -1e-4,
                                1e-4,
                                0.000123456789,
                                999999.5,
                                9999995.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min()};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-80, 80);
  for (int i = 0; i < 3000; ++i) values.push_back(std::ldexp(mantissa(random), exponent(random)));
  // Precision 0 counts as one digit in general notation, and 25 asks for more digits than a double
  // needs to be identified. Both ends must match the stream, as must the values that round up to a
  // further digit, such as 999999.5.
  for (const int precision : {0, 1, 2, 6, 7, 10, 15, 17, 25}) {
    for (const double value : values) {
      std::ostringstream expected;
      // The reference text is made under the classic locale so that a changed global locale cannot
      // alter what is expected.
      expected.imbue(std::locale::classic());
      expected.precision(precision);
      expected << value;
      std::ostringstream actual;
      actual.precision(precision);
      NewVal(value)->WriteValue(actual, 0);
      ASSERT_EQ(actual.str(), expected.str()) << "precision " << precision;

      const float single = static_cast<float>(value);
      // The list holds doubles beyond the range of a float. Infinite results are skipped here
      // because their tokens are covered by the test of non-finite numbers.
      if (!std::isfinite(single)) continue;
      std::ostringstream expectedFloat;
      expectedFloat.imbue(std::locale::classic());
      expectedFloat.precision(precision);
      expectedFloat << single;
      std::ostringstream actualFloat;
      actualFloat.precision(precision);
      Float(single)->WriteValue(actualFloat, 0);
      ASSERT_EQ(actualFloat.str(), expectedFloat.str()) << "float, precision " << precision;
    }
  }
}

TEST(TextForm, DecimalCommaLocalesChangeNothing) {
  // The locale takes ownership of the facet and deletes it, so there is no matching delete here.
  const std::locale comma(std::locale::classic(), new CCommaNumpunct);
  // The global locale belongs to the whole process. It is replaced for both writing and reading,
  // then put back before the first check, so that a failed check cannot leave it changed for later
  // tests.
  const std::locale previous = std::locale::global(comma);
  const CRef tree = Table({{"d", NewVal(1234.5)},
                           {"e", NewVal(1234567.0)},
                           {"i", NewVal(std::vector<int>{1000000})},
                           {"v", NewVal(CVector3(0.5, 1e6, 2))}});
  std::ostringstream out;
  out.imbue(comma);
  tree->Write(out);
  std::istringstream in(out.str());
  in.imbue(comma);
  const CRef read = CVal::ReadTyped(in, nullptr);
  std::locale::global(previous);
  // All three signs of the locale would show here: a comma in 1234.5, and dots grouping the digits
  // of 1000000 in the array.
  EXPECT_EQ(
      out.str(),
      "table {d double 1234.5 e double 1.23457e+06 i ints { 1000000 } v vector3d 0.5 1e+06 2  }");
  EXPECT_EQ(read->GetDoubleByPath("d"), 1234.5);
  EXPECT_EQ(read->GetDoubleByPath("e"), 1.23457e6);
  EXPECT_EQ(read->GetIntsByPath("i"), std::vector<int>{1000000});
  EXPECT_EQ(out.getloc(), comma);  // the caller's stream keeps its locale
}

TEST(TextForm, NonFiniteNumbersHaveTokensThatReadBack) {
  const CRef array = NewVal(std::vector<double>{kNaN, kNaN, kInf, kInf, -kInf, 1});
  // Runs are found by comparing neighbours for equality. The two infinities become "r 2 inf", but
  // NaN never equals NaN, so the two NaNs are written one after the other.
  EXPECT_EQ(WriteText(*array), "doubles { nan nan r 2 inf -inf 1 }");
  const std::vector<double> read = ReadText(WriteText(*array))->GetDoublesConstRef();
  ASSERT_EQ(read.size(), 6u);
  EXPECT_TRUE(std::isnan(read[0]) && std::isnan(read[1]));
  EXPECT_EQ(read[2], kInf);
  EXPECT_EQ(read[3], kInf);
  EXPECT_EQ(read[4], -kInf);
  EXPECT_EQ(read[5], 1.0);

  EXPECT_EQ(WriteText(*NewVal(-kInf)), "double -inf");
  EXPECT_EQ(WriteText(*Float(std::numeric_limits<float>::quiet_NaN())), "float nan");
  EXPECT_TRUE(std::isnan(ReadText("float nan")->GetFloat()));
  // The stream of the first writers spelled a negative NaN "-nan".
  EXPECT_TRUE(std::isnan(ReadText("double -nan")->GetDouble()));
  // The tokens are accepted inside the fixed-size types as well, not just in single values and
  // arrays.
  const CVector3 v = ReadText("vector3d -inf nan 1 ")->GetVector3d();
  EXPECT_EQ(v.x, -kInf);
  EXPECT_TRUE(std::isnan(v.y));
}

// A number too small for its type reads as zero or as the nearest tiny value without an error. One
// that is too large is refused, as the test of malformed values shows.
TEST(TextForm, NumberExtractionFollowsTheStream) {
  EXPECT_EQ(ReadText("int +7")->GetInt(), 7);
  EXPECT_EQ(ReadText("double .5")->GetDouble(), 0.5);
  EXPECT_EQ(ReadText("double 1e-400")->GetDouble(), 0.0);  // underflow is zero
  EXPECT_EQ(ReadText("double 4.94066e-324")->GetDouble(), 4.9406564584124654e-324);
  EXPECT_EQ(ReadText("float 1e-50")->GetFloat(), 0.0f);
  // The number is 1e-401 written without an exponent, so the reader has to cope both with a very
  // long token and with a magnitude below the double range.
  EXPECT_EQ(ReadText("double 0." + std::string(400, '0') + "1")->GetDouble(), 0.0);
  // "1.5e3" reads 1 and leaves the rest, as the stream's int extraction does.
  std::istringstream partly("int 1.5e3");
  EXPECT_EQ(CVal::ReadTyped(partly, nullptr)->GetInt(), 1);
  EXPECT_FALSE(partly.fail());
}

// ---- Reading into a tree -----------------------------------------------------------

TEST(TextForm, ReadingMergesIntoExistingEntries) {
  CRef table = Table({{"k", NewVal(1.0)}, {"keep", NewVal(7)}, {"t", Table({{"x", NewVal(1)}})}});
  const CVal* doubleNode = table->GetNode("k");
  EXPECT_TRUE(ReadInto(*table, "{k int 5 t table {y int 2 } new string \"n\"}"));
  // The pointer comparison shows that the int 5 was converted and stored in the existing double.
  // Code that holds on to a node of the tree keeps a valid pointer across a merge.
  EXPECT_EQ(table->GetNode("k"), doubleNode);  // the value object stays, with its type
  EXPECT_EQ(table->Get("k")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_EQ(table->GetDoubleByPath("k"), 5.0);
  EXPECT_EQ(table->GetIntByPath("keep"), 7);
  EXPECT_EQ(table->GetIntByPath("t.x"), 1);
  EXPECT_EQ(table->GetIntByPath("t.y"), 2);
  EXPECT_EQ(table->GetStringByPath("new"), "n");
  EXPECT_EQ(table->Get("new")->GetParent(), table.Get());

  CRef exact = Table({{"k", NewVal(1.0)}});
  EXPECT_TRUE(ReadInto(*exact, "{k int 5}"));
  EXPECT_EQ(WriteText(*exact), "table {k double 5 }");

  CRef strings = Table({{"k", NewVal("text")}});
  // Conversion works between numbers, but a number cannot go into an existing string, so the read
  // fails instead of changing the entry's type.
  EXPECT_THROW(ReadInto(*strings, "{k int 5}"), CVal::CExBadType);

  CRef cleared = Table({{"old", NewVal(1)}});
  std::istringstream stream("{k int 5}");
  // The second argument asks for the table to be emptied first. With no old entry left to merge
  // into, k takes its type from the text and stays an int, unlike the double above.
  cleared->Read(stream, 1);
  EXPECT_EQ(WriteText(*cleared), "table {k int 5 }");
}

// A table class of its own that names itself, as the island group does.
class CNamedGroup : public CVal {
 public:
  CNamedGroup() : CVal(TYPE_TABLE) {}
  // The trailing blank separates the name from the opening brace. The contents are still written
  // in the inherited table form.
  void WriteTypeName(std::ostream& stream) const override { stream << "CSubMeshGroup "; }
};

// Returns an empty reference for a name it does not know, which leaves the error to the reader.
// For a known name it creates the object and sets its parent; the reader then fills in the
// contents.
CRef MakeNamedGroup(std::string_view typeName, CVal* parent) {
  if (typeName != "CSubMeshGroup") return CRef();
  CRef group(new CNamedGroup);
  group->SetParent(parent);
  return group;
}

TEST(TextForm, UserTypesNeedTheFactory) {
  const std::string text = "table {g CSubMeshGroup {a int 1 } }";
  // The factory is one static pointer shared by all readers, so the test saves it and puts it back
  // once the last read that needs it is done.
  const CVal::UserTypeFactoryFunction previous = CVal::UserTypeFactory;
  CVal::UserTypeFactory = nullptr;
  // The offset counts the bytes consumed up to the end of the unknown name: 9 for "table {g " and
  // 13 for the name make 22.
  EXPECT_EQ(ReadError(text),
            "Failed to build CVal data while reading stream. typeName: "
            "CSubMeshGroup (key \"g\", byte 22)");
  EXPECT_EQ(ReadError(""), "Failed to build CVal data while reading stream. typeName: ");

  CVal::UserTypeFactory = &MakeNamedGroup;
  const CRef read = ReadText(text);
  CVal::UserTypeFactory = previous;
  const CVal* group = read->GetNode("g");
  // The tree must hold the very object made by the factory. A plain table with the same entries
  // would pass the lookup of "a" but lose its class.
  ASSERT_NE(dynamic_cast<const CNamedGroup*>(group), nullptr);
  EXPECT_EQ(group->GetParent(), read.Get());
  EXPECT_EQ(group->GetIntByPath("a"), 1);
  EXPECT_EQ(WriteText(*read), text);
}

TEST(TextForm, FirstFormatQuirksStay) {
  EXPECT_FALSE(ReadText("bool false")->GetBool());
  EXPECT_TRUE(ReadText("bool true")->GetBool());

  // A number may end at the brace, a bare key holds anything but white space.
  CRef table = Table({});
  EXPECT_TRUE(ReadInto(*table, "{k int 5}"));
  EXPECT_EQ(table->GetIntByPath("k"), 5);
  // Files of the first writers: bare keys with quotes, strings ending in a
  // backslash.
  const CRef legacy = ReadText("table {path string \"C:\\dir\\\" a\"b strings { \"x\\\" \"y\" } }");
  EXPECT_EQ(legacy->GetStringByPath("path"), "C:\\dir\\");
  EXPECT_EQ(legacy->GetStringsByPath("a\"b"), (std::vector<std::string>{"x\\", "y"}));
  // Strings and arrays append to what the value holds.
  CRef ints = NewVal(std::vector<int>{9});
  std::istringstream more("{ r 2 1 }");
  // Reading a single array value appends, so the 9 stays and the run adds two ones. Reading a
  // table replaces an existing array entry instead, as the test of broken text shows with its
  // strings.
  ints->Read(more, 0);
  EXPECT_EQ(ints->GetInts(), (std::vector<int>{9, 1, 1}));
}

// A token skips leading white space and ends at the next white space or at the end of the text, so
// "rest" sets eof without failing. SkipTo also consumes the character it looks for, which is why
// the token after it starts past the brace. When that character never comes, the stream is left
// failed.
TEST(TextForm, HelpersSkipAsTheReadersNeed) {
  std::istringstream stream("  alpha\tbeta  \n  x{rest");
  EXPECT_EQ(NTZR::ReadToken(stream), "alpha");
  EXPECT_EQ(NTZR::ReadToken(stream), "beta");
  NTZR::SkipBlanks(stream);
  EXPECT_EQ(stream.peek(), 'x');
  NTZR::SkipTo(stream, '{');
  EXPECT_EQ(NTZR::ReadToken(stream), "rest");
  EXPECT_TRUE(stream.eof());
  NTZR::SkipTo(stream, '}');
  EXPECT_TRUE(stream.fail());
}

// ---- Broken and hostile text -------------------------------------------------------------

TEST(TextForm, RunLengthsAreBounded) {
  // The error is raised right after the count is read, 19 bytes in, before the value to repeat has
  // been looked at.
  EXPECT_EQ(ReadError("ints { r 4000000000 0 }"),
            "Run length 4000000000 too large: an array holds at most 268435456 elements while "
            "reading stream (byte 19)");
  // This count does not fit in 64 bits. It must be reported as too large and not wrap around to a
  // small, acceptable number.
  EXPECT_THAT(ReadError("doubles { r 99999999999999999999999 0 }"),
              HasSubstr("too large: an array holds at most"));
  EXPECT_EQ(ReadError("ints { r -3 1 }"), "Negative run length -3 while reading stream (byte 11)");
  // Inside a table the error leaves the entries read before.
  CRef table = Table({});
  EXPECT_THROW(ReadInto(*table, "{a int 1 b ints { r 4000000000 0 } c int 3 }"), CEx);
  EXPECT_EQ(WriteText(*table), "table {a int 1 }");
}

// Builds text with the given number of tables, counting the outermost. A depth of 3 gives "table
// {a table {a table {}}}".
std::string NestedTables(int depth) {
  std::string text = "table ";
  for (int i = 1; i < depth; ++i) text += "{a table ";
  text += "{";
  text.append(static_cast<std::size_t>(depth), '}');
  return text;
}

TEST(TextForm, TableNestingIsBounded) {
  const CRef deepest = ReadText(NestedTables(1000));
  const CVal* node = deepest.Get();
  int depth = 1;
  // The count starts at 1 for the outermost table and goes up with each step down, until the
  // innermost, empty one is reached.
  while (!node->GetTable().IsEmpty()) {
    node = node->GetNode("a");
    ++depth;
  }
  EXPECT_EQ(depth, 1000);
  EXPECT_THAT(ReadError(NestedTables(1001)),
              HasSubstr("Tables nested deeper than 1000 levels while reading stream (key \"a.a."));
  // Braces in a row are no nesting: "{{{..." is read as one bare key, with
  // no value after it.
  EXPECT_THAT(ReadError("table " + std::string(100000, '{')),
              HasSubstr("Unclosed table while reading stream (key \"{{{"));
  // The reader stops at the first level beyond the limit, so the depth of the remaining text makes
  // no difference to its use of the stack.
  EXPECT_THAT(ReadError(NestedTables(200000)), HasSubstr("nested deeper than 1000"));
  // The count of readers in progress is back to zero after the error.
  EXPECT_TRUE(*ReadText(NestedTables(1000)) == *deepest);
}

// The message of the CEx that reading text into table throws, or "".
std::string ReadIntoError(CVal& table, const std::string& text) {
  try {
    ReadInto(table, text);
  } catch (const CEx& ex) {
    return ex.what();
  }
  return "";
}

// A new value is put into the table only once it has been read whole, and an existing one is
// replaced only then. In the sixth case x was complete and becomes 7, kept as a double, while the
// unfinished strings leave s as it was. A nested table follows the same rule: t is missing
// afterwards although its first entry was fine.
TEST(TextForm, BrokenTextKeepsWhatWasReadAndNeverOverwritesWithGarbage) {
  struct SCase {
    const char* text;
    const char* error;
    const char* after;  // the table afterwards, read into {x double 2.5, s strings {"a"}}
  };
  const SCase cases[] = {
      {"{a int 1 b int", "Number expected while reading stream (key \"b\", byte 14)",
       "table {x double 2.5 s strings { \"a\" } a int 1 }"},
      {"{a int 1 b", "Unclosed table while reading stream (key \"b\", byte 10)",
       "table {x double 2.5 s strings { \"a\" } a int 1 }"},
      {"{a int 1 b ", "Unclosed table while reading stream (key \"b\", byte 11)",
       "table {x double 2.5 s strings { \"a\" } a int 1 }"},
      {"{a int 1 ", "Unclosed table while reading stream (byte 9)",
       "table {x double 2.5 s strings { \"a\" } a int 1 }"},
      {"{x double 1e", "Number expected while reading stream (key \"x\", byte 12)",
       "table {x double 2.5 s strings { \"a\" } }"},
      {"{x int 7 s strings { \"b\" \"c",
       "Unterminated string while reading stream (key \"s\", byte 27)",
       "table {x double 7 s strings { \"a\" } }"},
      {"{s strings { \"b\" } x doubles { 1 2",
       "Unclosed array while reading stream (key \"x\", byte 34)",
       "table {x double 2.5 s strings { \"b\" } }"},
      {"{t table {u int 1 v int", "Number expected while reading stream (key \"t.v\", byte 23)",
       "table {x double 2.5 s strings { \"a\" } }"},
      {"{a string \"open", "Unterminated string while reading stream (key \"a\", byte 15)",
       "table {x double 2.5 s strings { \"a\" } }"},
  };
  for (const SCase& c : cases) {
    CRef table = Table({{"x", NewVal(2.5)}, {"s", NewVal(std::vector<std::string>{"a"})}});
    EXPECT_EQ(ReadIntoError(*table, c.text), c.error) << c.text;
    EXPECT_EQ(WriteText(*table), c.after) << c.text;
  }
}

// A text edited by hand: tabs for indentation and CR LF line ends, also
// right before the closing brace of an array or a table, read as blanks do.
TEST(TextForm, TabsAndCarriageReturnsReadAsBlanks) {
  const std::string plain =
      "table {a ints { 1 2 } s strings { \"x y\" } t table {u doubles { 0.5 } } b int 3 }";
  std::string edited =
      "table {\r\n\ta ints {\t1\t2\t}\r\n\ts strings {\r\n\t\t\"x y\"\r\n\t}\r\n"
      "\tt table {\r\n\t\tu doubles { 0.5\r\n}\r\n\t}\r\n\tb int 3\r\n}\r\n";
  // Writing the tree again gives the plain layout, so indentation and line ends of the edited text
  // are not preserved.
  EXPECT_EQ(WriteText(*ReadText(edited)), plain);
  EXPECT_EQ(ReadText(edited)->GetStringsByPath("s"), std::vector<std::string>{"x y"});
}

TEST(TextForm, MalformedValuesAreErrorsNamingTheKeyAndTheOffset) {
  struct SCase {
    std::string text;
    const char* error;
  };
  // A wrong character is reported at the place where it stands: "string abc" fails at byte 7, the
  // position of the a. A number out of range is reported after its last digit, so "float 1e39"
  // gives byte 10. In the third case the final quote is escaped, which leaves the string without
  // an end.
  const SCase cases[] = {
      {"string abc", "String expected while reading stream (byte 7)"},
      {"table {name string abc }", "String expected while reading stream (key \"name\", byte 19)"},
      {"string \\\"open\\\"", "Unterminated string while reading stream (byte 15)"},
      {"strings { \"a\" b }", "String expected while reading stream (byte 14)"},
      {"strings { \"a\" \"b }", "Unterminated string while reading stream (byte 18)"},
      {"strings { \"a\" ", "Unclosed array while reading stream (byte 14)"},
      {"vector3d 1 2", "vector3d needs 3 numbers while reading stream (byte 12)"},
      {"box3d 0 1 0 1 0", "box3d needs 6 numbers while reading stream (byte 15)"},
      {"table {m matrix3d 1 0 0 0 1 0 0 0 }",
       "matrix3d needs 9 numbers while reading stream (key \"m\", byte 34)"},
      {"box2d 0 1 x 1", "box2d needs 4 numbers while reading stream (byte 10)"},
      {"table {n int 2147483648 }",
       "Integer 2147483648 out of range while reading stream (key \"n\", byte 23)"},
      {"ints { 1 -2147483649 }", "Integer -2147483649 out of range while reading stream (byte 20)"},
      {"float 1e39", "Number 1e39 out of range while reading stream (byte 10)"},
      {"doubles { -1e400 }", "Number -1e400 out of range while reading stream (byte 16)"},
      {"table {a table {b int 1 }", "Unclosed table while reading stream (byte 25)"},
      {"table {\\\"open key", "Unterminated key while reading stream (byte 17)"},
      {"table a int 1 }", "\"{\" expected while reading stream (byte 6)"},
      {"ints 1 2 }", "\"{\" expected while reading stream (byte 5)"},
      {"bool TRUE", "Bool expected, found \"TRUE\" while reading stream (byte 9)"},
      {"table {b bool }", "Bool expected, found \"}\" while reading stream (key \"b\", byte 15)"},
      {"bool", "Bool expected while reading stream (byte 4)"},
      {"bools { 1 x }", "Number expected while reading stream (byte 10)"},
      {"ints { 1 r }", "Run length expected while reading stream (byte 11)"},
  };
  for (const SCase& c : cases) {
    std::istringstream stream(c.text);
    try {
      CVal::ReadTyped(stream, nullptr);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const CEx& ex) {
      EXPECT_EQ(std::string(ex.what()), c.error) << c.text;
    }
    // Besides throwing, the reader leaves the stream in a failed state, so a caller that goes on
    // using it after catching the error reads nothing more.
    EXPECT_TRUE(stream.fail()) << c.text;
  }
}

// The run of 134217728 is below the fixed limit of 268435456 for one array, so it is the budget
// that refuses it. The 16782848 in the message equals 16777216 plus 256 for each of the 22 bytes
// of text.
TEST(TextForm, RunLengthsShareABudgetTiedToTheTextSize) {
  // 22 bytes asking for a gigabyte are refused before anything is allocated.
  EXPECT_EQ(ReadError("ints { r 134217728 0 }"),
            "Arrays of more than 16782848 elements in all from a text of 22 bytes while reading "
            "stream (byte 18)");
  // Ten keys, each within the budget alone, are refused together.
  std::string keys = "table {";
  // Each key asks for 9000000 elements. The first fits, the second brings the sum to 18000000 and
  // goes over, so the error names k1. The length is 7 + 10 * 27 + 1 = 278 bytes.
  for (int i = 0; i < 10; ++i) keys += "k" + std::to_string(i) + " doubles { r 9000000 0 } ";
  keys += "}";
  EXPECT_THAT(ReadError(keys),
              HasSubstr("from a text of 278 bytes while reading stream (key \"k1\""));
  // A long constant map in a short text reads, as often as it is read.
  const std::string map = "table {m ints { r 1000000 7 } }";
  for (int i = 0; i < 2; ++i) {
    const CRef read = ReadText(map);
    EXPECT_EQ(read->GetIntsByPath("m").size(), 1000000u);
  }
}

// "a.a.a" with the given number of dots.
std::string DottedKey(int dots) {
  std::string key = "a";
  for (int i = 0; i < dots; ++i) key += ".a";
  return key;
}

TEST(TextForm, DottedKeysCountTowardsTheNesting) {
  // Dots in a key build nested tables just as in Add, and the writer then spells those tables out.
  // The text changes its shape but the tree stays the same.
  const CRef nested = ReadText("table {a.b int 1 }");
  EXPECT_EQ(nested->GetIntByPath("a.b"), 1);
  EXPECT_EQ(WriteText(*nested), "table {a table {b int 1 } }");

  EXPECT_THAT(
      ReadError("table {" + std::string(100000, '.') + " int 1 }"),
      HasSubstr("Key nests tables deeper than 1000 levels by its dots while reading stream"));
  // With 1000 dots the key needs 1000 tables below the outermost one, 1001 in all, which is one
  // too many.
  EXPECT_THAT(ReadError("table {" + DottedKey(1000) + " int 1 }"),
              HasSubstr("Key nests tables deeper than 1000 levels"));
  // Here the key alone just fits, with 999 tables below the outermost. The table that is its value
  // would be level 1001, so the other message appears.
  EXPECT_THAT(ReadError("table {" + DottedKey(999) + " table {} }"),
              HasSubstr("Tables nested deeper than 1000 levels"));
  // The deepest tree the reader takes writes a text that it takes again.
  for (const std::string& text :
       {"table {" + DottedKey(999) + " int 1 }", "table {" + DottedKey(998) + " table {} }"}) {
    // Both texts reach exactly 1000 levels, the second with 998 dots and an empty table as value.
    // The writer turns the dots into braces, so the same limit has to hold for both spellings.
    const CRef read = ReadText(text);
    EXPECT_TRUE(*ReadText(WriteText(*read)) == *read);
  }
}

TEST(TextForm, TreesDeeperThanTheReaderTakesAreNotWrittenAndNeverOverflowTheStack) {
  constexpr int kLevels = 100000;
  CRef root = NewValOfType(CVal::TYPE_TABLE);
  CVal* deepest = root.Get();
  // Each child is added directly to the innermost table, so a step does not have to walk down from
  // the root. The raw pointer stays valid because the parent table holds a reference to the child.
  for (int i = 0; i < kLevels; ++i) {
    CRef child = NewValOfType(CVal::TYPE_TABLE);
    deepest->Add("a", child, true);
    deepest = child.Get();
  }
  std::ostringstream storage;
  try {
    // Writing for storage refuses such a tree outright, since the reader would not accept the text
    // again.
    root->Write(storage);
    ADD_FAILURE() << "written";
  } catch (const CEx& ex) {
    EXPECT_EQ(std::string(ex.what()), "Tables nested deeper than 1000 levels while writing stream");
  }
  std::ostringstream display;
  // The display form is meant for people and not read back, so it cuts the depth short with
  // "{...}" instead of throwing.
  root->WriteValue(display, 1);
  EXPECT_THAT(display.str(), HasSubstr("{a={...}}"));
  std::ostringstream html;
  root->GetTable().WriteHtml(html, 0);
  EXPECT_FALSE(html.str().empty());

  const std::string path = deepest->GetDebugPath("");
  // One line for each table on the way up: the 100000 children and the root.
  EXPECT_EQ(std::count(path.begin(), path.end(), '\n'), kLevels + 1);
  std::ostringstream links;
  root->CheckTreeLinks(links, "root");
  // The link check writes only when it finds something wrong, so empty output means every parent
  // pointer in the chain is right.
  EXPECT_EQ(links.str(), "");

  // A path of as many dots builds the same depth, and both trees are freed.
  CRef dotted = NewValOfType(CVal::TYPE_TABLE);
  dotted->Add(DottedKey(kLevels), NewVal(1), true);
  EXPECT_EQ(dotted->GetNode(DottedKey(kLevels))->GetInt(), 1);
  // Dropping the last reference frees all levels at once. A destructor that called itself for each
  // child would need 100000 nested calls here, so this line tests the release as much as the
  // reading and writing above.
  root = CRef();
  dotted = CRef();
}

// ---- Display form and HTML outline ------------------------------------------------------

TEST(TextForm, DisplayFormIsCommaSeparated) {
  const CRef tree = Table({{"n", NewValOfType(CVal::TYPE_NONE)},
                           {"i", NewVal(1)},
                           {"s", NewVal("x")},
                           {"v", NewVal(std::vector<int>{1, 2, 2})},
                           {"e", NewVal(std::vector<double>{})},
                           {"ss", NewVal(std::vector<std::string>{"a", "b"})},
                           {"bs", Bools({true, false})},
                           {"b3", NewVal(CBox3D(0, 1, 0, 2, 0, 3))},
                           {"v3", NewVal(CVector3(1, 2, 3))},
                           {"m3", NewVal(CountingMatrix())},
                           {"b2", NewVal(CBox2D(0, 1, 0, 1))},
                           {"t", Table({{"u", NewVal(true)}})},
                           {"empty", NewValOfType(CVal::TYPE_TABLE)}});
  std::ostringstream stream;
  // The 1 selects the display form, where 0 selects the storage form. It leaves out type names and
  // writes repeated numbers in full, so the ints 1, 2, 2 show no run.
  tree->WriteValue(stream, 1);
  EXPECT_EQ(stream.str(),
            "{n=none, i=1, s=\"x\", v={ 1, 2, 2}, e={ }, ss={ \"a\", \"b\" }, bs={ 1, 0 }, "
            "b3={0, 1, 0, 2, 0, 3}, v3={1, 2, 3}, m3={ 1, 2, 3, 4, 5, 6, 7, 8, 9}, "
            "b2={0, 1, 0, 1}, t={u=true}, empty={}}");
}

TEST(TextForm, HtmlOutlineIndentsChildTables) {
  const CRef tree = Table({{"a", NewVal(1)}, {"t", Table({{"b", NewVal(2.0)}})}});
  std::ostringstream stream;
  // The 0 is the starting depth. Rows of the outermost table are indented by two blanks and each
  // level adds two more, so b gets four. Rows show the key and type name but not the value.
  tree->GetTable().WriteHtml(stream, 0);
  EXPECT_EQ(stream.str(),
            "<tr><td>&nbsp;&nbsp;|___a</td><td> <i>int </i> </td> </tr>"
            "<tr><td>&nbsp;&nbsp;|___t</td><td> <i>table </i> </td> </tr>"
            "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;|___b</td><td> <i>double </i> </td> </tr>");
}

}  // namespace
