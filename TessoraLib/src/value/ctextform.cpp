// The value tree's text form: the storage form that preferences, .kbd files
// and OBJ property blocks are made of, the display form of messages, and the
// HTML outline of the help pages.
//
// Numbers never go through the stream's own formatting or extraction, nor
// through its locale or the global one: they are written and parsed here by
// the classic "C" rules, so no decimal comma can get into a file, and arrays
// of millions of values do not pay the stream's per-call cost for every
// element. The text is the same as the stream's general notation at its
// precision, digit for digit.
//
// Compatible extensions over the first version of the format, which every
// file written before still reads through:
// - a string or key that the plain form cannot carry is written as escaped
//   text: a backslash, a quote, the bytes with `\` and `"` each preceded by a
//   backslash, and a closing quote. Plain quoted strings keep their bytes as
//   they are (backslashes included), so old files read exactly as before;
// - NaN and infinite numbers are written "nan", "inf", "-inf" and read back;
// - run-length counts and table nesting read from a text are bounded, and
//   malformed or cut-short text is an error naming the key and the byte
//   offset rather than a value quietly cut short.
#include "value/cval.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "value/ctable.h"

namespace NTZR {

namespace {

// A crafted "r 4000000000 0" must not get to allocate: no array read from a
// text may hold more elements than this (2 GiB of doubles).
constexpr std::uint64_t kMaxArrayElements = std::uint64_t{1} << 28;
// A run costs a few bytes whatever its count, so the arrays of one read
// together take at most this many elements plus so many per byte of the
// text: 22 bytes cannot ask for a gigabyte, while a map of a million equal
// values in a short property line still reads.
constexpr std::uint64_t kRunBudgetBase = std::uint64_t{1} << 24;
constexpr std::uint64_t kRunBudgetPerByte = 256;
// Tables read from a text nest at most this deep, far from the stack's end,
// counting the tables that the dots of a key create; the writer refuses
// deeper trees, so it never writes a text that its reader refuses.
constexpr int kMaxTableDepth = 1000;
// Keys and texts quoted in messages are cut to about this many bytes.
constexpr std::size_t kQuotedTextLimit = 200;

// What one read from a text keeps while its readers recurse: the outermost
// ReadTyped, Read or CTable::Read on this thread sets it up. Plain values
// apart from the keys, so that the per-element checks reach them directly.
thread_local int t_readScopes = 0;  // reads in progress
thread_local int t_readDepth = 0;   // tables in progress, those of dotted keys included
thread_local std::uint64_t t_readTextSize = 0;
thread_local std::uint64_t t_readBudget = 0;       // array elements the read may still take
thread_local std::vector<std::string> t_readKeys;  // keys being read, outermost first
// Tables being written in storage or display form on this thread.
thread_local int t_writeDepth = 0;
thread_local int t_displayDepth = 0;

constexpr const char* kFailedToBuild = "Failed to build CVal data while reading stream. typeName: ";

using Traits = std::char_traits<char>;
constexpr int kEnd = Traits::eof();

// White space as the classic locale classifies it.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// ---- Output --------------------------------------------------------------------

// The powers of ten that a double holds exactly.
constexpr std::array<double, 23> kPowersOfTen = [] {
  std::array<double, 23> powers{};
  double power = 1.0;
  for (double& entry : powers) {
    entry = power;
    power *= 10.0;
  }
  return powers;
}();
// The largest precision that the fast path below rounds: its scaled value's
// error (about 10^precision * 2^-53) must stay far below the half that decides
// the rounding.
constexpr int kMaxFastPrecision = 12;

// Rounds a positive finite magnitude to `precision` significant digits as
// printf does: digits in [10^(precision-1), 10^precision) and the decimal
// exponent of the rounded value. The magnitude is scaled by an exact power of
// ten in one correctly rounded operation, whose error is far below what
// decides the rounding. False for subnormal numbers, for a scale out of the
// exact powers, and for a value so close to a rounding tie that only an exact
// method can decide; the caller then falls back to one.
bool RoundToDigits(double magnitude, int precision, std::uint64_t& digits, int& exponent) {
  const int biasedExponent =
      static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF);
  if (biasedExponent == 0) return false;
  // magnitude lies in [2^b, 2^(b+1)), so floor(log10(magnitude)) is about
  // b * log10(2) (78913 / 2^18); the range checks below correct the guess.
  const int binaryExponent = biasedExponent - 1023;
  int decimalExponent = (binaryExponent * 78913) >> 18;
  const double lowest = kPowersOfTen[precision - 1];
  const double beyond = kPowersOfTen[precision];
  constexpr int kPowers = static_cast<int>(kPowersOfTen.size());
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int shift = precision - 1 - decimalExponent;
    if (shift >= kPowers || -shift >= kPowers) return false;
    const double scaled =
        shift >= 0 ? magnitude * kPowersOfTen[shift] : magnitude / kPowersOfTen[-shift];
    if (scaled >= beyond) {
      ++decimalExponent;
      continue;
    }
    if (scaled < lowest) {
      --decimalExponent;
      continue;
    }
    const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    const double margin = scaled * std::numeric_limits<double>::epsilon() * 4;
    if (std::fabs(fraction - 0.5) <= margin) return false;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    if (digits == static_cast<std::uint64_t>(beyond)) {  // 9.999995 -> 10.0000
      digits /= 10;
      ++decimalExponent;
    }
    exponent = decimalExponent;
    return true;
  }
  return false;
}

// Writes value in the general notation of "%.*g" in the C locale, which is
// what the stream writes: fixed for exponents from -4 to precision-1, else
// d.ddde+XX, trailing zeros dropped. first must have room for precision + 32
// characters. Returns the end of the text.
char* FormatReal(char* first, char* last, double value, int precision) {
  if (std::isnan(value)) return std::copy_n("nan", 3, first);
  if (std::isinf(value)) {
    return value < 0.0 ? std::copy_n("-inf", 4, first) : std::copy_n("inf", 3, first);
  }
  const int significant = precision < 0 ? 6 : std::max(precision, 1);
  std::uint64_t digits = 0;
  int exponent = 0;
  if (value == 0.0 || significant > kMaxFastPrecision ||
      !RoundToDigits(std::fabs(value), significant, digits, exponent)) {
    return std::to_chars(first, last, value, std::chars_format::general, precision).ptr;
  }
  char text[24];
  std::to_chars(text, text + sizeof(text), digits);  // exactly `significant` digits
  int kept = significant;
  while (kept > 1 && text[kept - 1] == '0') --kept;
  char* out = first;
  if (value < 0.0) *out++ = '-';
  if (exponent < -4 || exponent >= significant) {
    *out++ = text[0];
    if (kept > 1) {
      *out++ = '.';
      out = std::copy(text + 1, text + kept, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, last, magnitude).ptr;
  }
  if (exponent >= 0) {
    out = std::copy(text, text + exponent + 1, out);
    if (kept > exponent + 1) {
      *out++ = '.';
      out = std::copy(text + exponent + 1, text + kept, out);
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  out = std::fill_n(out, -exponent - 1, '0');
  return std::copy(text, text + kept, out);
}

// Collects text in a block and hands it to the stream in large writes. The
// inline block serves scalars; long arrays ask for a larger block from the
// heap, so that the frames of the recursive table writer stay small. Flush
// must be called before anything else writes to the stream.
class COutBuffer {
 public:
  static constexpr std::size_t kInlineCapacity = 128;
  static constexpr std::size_t kArrayCapacity = 16384;

  explicit COutBuffer(std::ostream& stream, std::size_t capacity = kInlineCapacity)
      : m_stream(stream), m_precision(static_cast<int>(stream.precision())) {
    if (capacity > kInlineCapacity) {
      m_heap = std::make_unique<char[]>(capacity);
      m_data = m_heap.get();
      m_capacity = capacity;
    }
  }
  COutBuffer(const COutBuffer&) = delete;
  COutBuffer& operator=(const COutBuffer&) = delete;

  void Put(char c) {
    if (m_size == m_capacity) Flush();
    m_data[m_size++] = c;
  }
  void Put(std::string_view text) {
    if (text.size() > m_capacity - m_size) {
      Flush();
      if (text.size() > m_capacity) {
        m_stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
      }
    }
    std::memcpy(m_data + m_size, text.data(), text.size());
    m_size += text.size();
  }
  template <class Integer>
  void PutInteger(Integer value) {
    Reserve(24);
    Advance(std::to_chars(m_data + m_size, m_data + m_capacity, value).ptr);
  }
  // General notation with the stream's precision; non-finite values as
  // "nan", "inf", "-inf".
  void PutReal(double value) {
    // Sign, point, exponent and the leading zeros of the fixed form come on
    // top of the digits.
    const std::size_t longest = static_cast<std::size_t>(std::max(m_precision, 0)) + 32;
    if (longest > m_capacity) {
      std::string text(longest, '\0');
      const char* end = FormatReal(text.data(), text.data() + text.size(), value, m_precision);
      return Put(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
    }
    Reserve(longest);
    Advance(FormatReal(m_data + m_size, m_data + m_capacity, value, m_precision));
  }
  void Flush() {
    if (m_size != 0) m_stream.write(m_data, static_cast<std::streamsize>(m_size));
    m_size = 0;
  }

 private:
  void Reserve(std::size_t size) {
    if (m_capacity - m_size < size) Flush();
  }
  void Advance(const char* end) { m_size = static_cast<std::size_t>(end - m_data); }

  std::ostream& m_stream;
  int m_precision;
  std::size_t m_size = 0;
  std::size_t m_capacity = kInlineCapacity;
  std::unique_ptr<char[]> m_heap;
  char m_inline[kInlineCapacity];
  char* m_data = m_inline;
};

// Escaped text: a backslash and a quote, the bytes with "\" and '"' each
// preceded by a backslash, and a closing quote.
std::string EscapeText(std::string_view text) {
  std::string escaped = "\\\"";
  escaped.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  escaped.push_back('"');
  return escaped;
}

// A string in quotes. Its bytes go as they are unless it holds a quote, which
// the plain form cannot carry (its reader takes the bytes up to the next
// quote, backslashes included): then as escaped text.
void PutQuoted(COutBuffer& out, std::string_view text) {
  if (text.find('"') != std::string_view::npos) return out.Put(EscapeText(text));
  out.Put('"');
  out.Put(text);
  out.Put('"');
}

// A key is written bare unless the reader would take it apart or for
// something else: empty, holding white space or a brace, or opening with the
// escaped-text mark itself.
bool NeedsEscapedKey(std::string_view key) {
  if (key.empty()) return true;
  if (key.size() >= 2 && key[0] == '\\' && key[1] == '"') return true;
  for (const char c : key) {
    if (IsSpace(static_cast<unsigned char>(c)) || c == '{' || c == '}') return true;
  }
  return false;
}

void WriteKey(std::ostream& stream, const std::string& key) {
  if (!NeedsEscapedKey(key)) {
    stream.write(key.data(), static_cast<std::streamsize>(key.size()));
    return;
  }
  const std::string escaped = EscapeText(key);
  stream.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

void PutNumber(COutBuffer& out, int value) { out.PutInteger(value); }
void PutNumber(COutBuffer& out, float value) { out.PutReal(static_cast<double>(value)); }
void PutNumber(COutBuffer& out, double value) { out.PutReal(value); }

// "{ " items "}": maximal runs of equal values (compared with ==, so NaN never
// joins a run); a run of k >= 2 as "r k value ", a single value as "value ".
template <class T>
void PutRunLengthArray(COutBuffer& out, const std::vector<T>& values) {
  out.Put("{ ");
  const std::size_t count = values.size();
  std::size_t i = 0;
  while (i < count) {
    std::size_t end = i + 1;
    while (end < count && values[end] == values[i]) ++end;
    if (end - i >= 2) {
      out.Put("r ");
      out.PutInteger(end - i);
      out.Put(' ');
    }
    PutNumber(out, values[i]);
    out.Put(' ');
    i = end;
  }
  out.Put('}');
}

// "{ " elements joined by ", " "}" with no runs: the display form.
template <class T>
void PutDisplayArray(COutBuffer& out, const std::vector<T>& values) {
  out.Put("{ ");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out.Put(", ");
    PutNumber(out, values[i]);
  }
  out.Put('}');
}

// The numbers of a geometry value: storage separates them by blanks (with or
// without a trailing one), display joins them by ", " inside braces.
void PutNumberList(COutBuffer& out, const double* values, int count, int mode, bool trailingBlank,
                   const char* displayOpen) {
  if (mode == 1) {
    out.Put(displayOpen);
    for (int i = 0; i < count; ++i) {
      if (i != 0) out.Put(", ");
      out.PutReal(values[i]);
    }
    out.Put('}');
    return;
  }
  for (int i = 0; i < count; ++i) {
    out.PutReal(values[i]);
    if (trailingBlank || i + 1 < count) out.Put(' ');
  }
}

// ---- Input ---------------------------------------------------------------------
// The readers work on the stream's buffer and keep its state bits as the
// stream's own extraction would: an operation on a stream that is not good
// fails at once, reaching the end sets eofbit, and a missing or malformed item
// sets failbit. The value readers then throw CEx with the key and the offset
// of the fault; the free helpers (ReadToken, SkipTo, SkipBlanks) only set the
// bits.

// Long keys and tokens are quoted by their two ends.
std::string Shortened(std::string_view text) {
  if (text.size() <= kQuotedTextLimit) return std::string(text);
  const std::size_t half = kQuotedTextLimit / 2;
  return std::string(text.substr(0, half)) + "..." + std::string(text.substr(text.size() - half));
}

// " (key "a.b", byte 42)": the entry being read and the stream's position,
// as far as they are known.
std::string ReadLocation(std::istream& stream) {
  std::string location;
  if (!t_readKeys.empty()) {
    std::string path;
    for (const std::string& key : t_readKeys) {
      if (!path.empty()) path.push_back('.');
      path += key;
    }
    location = "key \"" + Shortened(path) + "\"";
  }
  std::streambuf* buffer = stream.rdbuf();
  std::streamoff offset = -1;
  if (buffer != nullptr) offset = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (offset >= 0) {
    if (!location.empty()) location += ", ";
    location += "byte " + std::to_string(offset);
  }
  return location.empty() ? location : " (" + location + ")";
}

// Malformed or cut-short text: the stream fails and the read stops with the
// library's exception.
[[noreturn]] void ThrowMalformed(std::istream& stream, const std::string& what) {
  stream.setstate(std::ios_base::failbit);
  throw CEx(what + " while reading stream" + ReadLocation(stream));
}

// The bytes left in the stream, or 0 when it cannot tell.
std::uint64_t RemainingBytes(std::istream& stream) {
  std::streambuf* buffer = stream.rdbuf();
  if (buffer == nullptr) return 0;
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == std::streampos(-1)) return 0;
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  buffer->pubseekpos(here, std::ios_base::in);
  if (end == std::streampos(-1) || end < here) return 0;
  return static_cast<std::uint64_t>(end - here);
}

// One read from a text; the outermost on this thread sizes the budget of
// array elements by the text it is given.
class CReadScope {
 public:
  explicit CReadScope(std::istream& stream) {
    if (t_readScopes++ != 0) return;
    t_readKeys.clear();
    t_readTextSize = RemainingBytes(stream);
    const std::uint64_t perByte =
        std::min(t_readTextSize, kMaxArrayElements / kRunBudgetPerByte) * kRunBudgetPerByte;
    t_readBudget = std::min(kMaxArrayElements, kRunBudgetBase + perByte);
  }
  ~CReadScope() { --t_readScopes; }
  CReadScope(const CReadScope&) = delete;
  CReadScope& operator=(const CReadScope&) = delete;
};

// The key of the entry being read, for the messages of the readers below it.
class CKeyScope {
 public:
  explicit CKeyScope(const std::string& key) { t_readKeys.push_back(key); }
  ~CKeyScope() { t_readKeys.pop_back(); }
  CKeyScope(const CKeyScope&) = delete;
  CKeyScope& operator=(const CKeyScope&) = delete;
};

// Counts a table reader in progress and refuses one more beyond the limit, so
// a crafted "{a table {a table ..." cannot run the stack out.
class CTableDepthGuard {
 public:
  explicit CTableDepthGuard(std::istream& stream) {
    if (t_readDepth >= kMaxTableDepth) {
      ThrowMalformed(stream,
                     "Tables nested deeper than " + std::to_string(kMaxTableDepth) + " levels");
    }
    ++t_readDepth;
  }
  ~CTableDepthGuard() { --t_readDepth; }
  CTableDepthGuard(const CTableDepthGuard&) = delete;
  CTableDepthGuard& operator=(const CTableDepthGuard&) = delete;
};

// A key "a.b.c" puts its value two tables further down (the path rules of
// Add): those tables count as nesting while the value is read, so a key of
// 100000 dots is refused instead of building 100000 levels.
class CDottedKeyDepth {
 public:
  CDottedKeyDepth(std::istream& stream, std::string_view key)
      : m_dots(static_cast<int>(
            std::min<std::size_t>(std::count(key.begin(), key.end(), '.'), kMaxTableDepth + 1))) {
    if (m_dots > kMaxTableDepth - t_readDepth) {
      ThrowMalformed(stream, "Key nests tables deeper than " + std::to_string(kMaxTableDepth) +
                                 " levels by its dots");
    }
    t_readDepth += m_dots;
  }
  ~CDottedKeyDepth() { t_readDepth -= m_dots; }
  CDottedKeyDepth(const CDottedKeyDepth&) = delete;
  CDottedKeyDepth& operator=(const CDottedKeyDepth&) = delete;

 private:
  int m_dots;
};

// The buffer to read from, or null (with failbit set) when the stream is not
// good, like the sentry of a formatted extraction.
std::streambuf* BeginRead(std::istream& stream) {
  if (!stream.good() || stream.rdbuf() == nullptr) {
    stream.setstate(std::ios_base::failbit);
    return nullptr;
  }
  return stream.rdbuf();
}

// Skips classic white space; false (eofbit and failbit set) at the end.
bool SkipSpace(std::istream& stream, std::streambuf& buffer) {
  int c = buffer.sgetc();
  while (c != kEnd && IsSpace(c)) c = buffer.snextc();
  if (c == kEnd) {
    stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return false;
  }
  return true;
}

// Direct access to the characters that a stream buffer holds ready (its get
// area), so that numbers are scanned and parsed in place. The protected
// members are reached through pointers to members named by a derived class,
// which the language allows on any stream buffer.
class CGetArea : public std::streambuf {
 public:
  static const char* Next(const std::streambuf& buffer) { return (buffer.*&CGetArea::gptr)(); }
  static const char* End(const std::streambuf& buffer) { return (buffer.*&CGetArea::egptr)(); }
  static void Consume(std::streambuf& buffer, std::size_t count) {
    while (count > 0) {
      const int step = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
      (buffer.*&CGetArea::gbump)(step);
      count -= static_cast<std::size_t>(step);
    }
  }
};

// Walks over characters held in memory.
class CSpanCursor {
 public:
  CSpanCursor(const char* first, const char* last) : m_position(first), m_end(last) {}
  int Peek() const { return m_position == m_end ? kEnd : static_cast<unsigned char>(*m_position); }
  int Take() {
    ++m_position;
    return Peek();
  }
  const char* Position() const { return m_position; }

 private:
  const char* m_position;
  const char* m_end;
};

// Walks over a stream buffer, keeping what it takes.
class CStreamCursor {
 public:
  explicit CStreamCursor(std::streambuf& buffer) : m_buffer(buffer), m_next(buffer.sgetc()) {}
  int Peek() const { return m_next; }
  int Take() {
    m_text.push_back(static_cast<char>(m_next));
    m_next = m_buffer.snextc();
    return m_next;
  }
  const std::string& Text() const { return m_text; }

 private:
  std::streambuf& m_buffer;
  int m_next;
  std::string m_text;
};

// Walks over one number as the stream's numeric extraction takes it: a sign,
// then digits, and for reals one point and an exponent (only after a digit);
// or, for reals, a sign and a word for the non-finite forms.
template <class Cursor>
void ScanNumber(Cursor& cursor, bool real) {
  int c = cursor.Peek();
  if (c == '+' || c == '-') c = cursor.Take();
  if (real && (c == 'n' || c == 'i')) {
    for (int letters = 0; c >= 'a' && c <= 'z' && letters < 8; ++letters) c = cursor.Take();
    return;
  }
  bool digits = false;
  bool point = false;
  while (true) {
    if (IsDigit(c)) {
      digits = true;
    } else if (real && c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    c = cursor.Take();
  }
  if (real && digits && (c == 'e' || c == 'E')) {
    c = cursor.Take();
    if (c == '+' || c == '-') c = cursor.Take();
    while (IsDigit(c)) c = cursor.Take();
  }
}

// Takes the text of one number after white space and hands it to parse,
// which throws when the text is no number; the end of the text throws
// `expected`. A number that lies whole in the buffer's ready characters,
// ended by another one, is parsed in place.
template <class Parse>
void ReadNumberText(std::istream& stream, bool real, const std::string& expected, Parse parse) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) ThrowMalformed(stream, expected);
  const char* next = CGetArea::Next(*buffer);
  const char* end = CGetArea::End(*buffer);
  while (next != end && IsSpace(static_cast<unsigned char>(*next))) ++next;
  if (next != end) {
    CSpanCursor cursor(next, end);
    ScanNumber(cursor, real);
    if (cursor.Position() != end) {
      const std::string_view text(next, static_cast<std::size_t>(cursor.Position() - next));
      CGetArea::Consume(*buffer,
                        static_cast<std::size_t>(cursor.Position() - CGetArea::Next(*buffer)));
      return parse(text);
    }
  }
  if (!SkipSpace(stream, *buffer)) ThrowMalformed(stream, expected);
  CStreamCursor cursor(*buffer);
  ScanNumber(cursor, real);
  if (cursor.Peek() == kEnd) stream.setstate(std::ios_base::eofbit);
  parse(std::string_view(cursor.Text()));
}

const std::string kNumberExpected = "Number expected";

// Overflow or underflow of a decimal text that from_chars could not
// represent: true when its magnitude is above 1 (the text is all digits,
// point and exponent, with its sign already removed).
bool IsLargeMagnitude(std::string_view text) {
  std::size_t i = 0;
  std::int64_t leadingExponent = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  std::int64_t position = 0;  // digits before the point, counted from the first one
  bool afterPoint = false;
  std::int64_t zerosAfterPoint = 0;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      afterPoint = true;
    } else if (!found && text[i] == '0') {
      if (afterPoint) ++zerosAfterPoint;
    } else {
      found = true;
      if (!afterPoint) ++position;
    }
  }
  leadingExponent = position > 0 ? position - 1 : -(zerosAfterPoint + 1);
  std::int64_t exponent = 0;
  if (i < text.size()) {  // 'e' or 'E', then a sign and digits
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return leadingExponent + exponent > 0;
}

// Reads a real number the way the stream's extraction does, with "nan",
// "inf" and "-inf" besides: an overflow throws, an underflow gives zero.
template <class Real>
void ReadReal(std::istream& stream, Real& value, const std::string& expected = kNumberExpected) {
  ReadNumberText(stream, true, expected, [&stream, &value, &expected](std::string_view text) {
    const std::string_view number = text;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text == "nan" || text == "inf") {
      const Real word = text == "nan" ? std::numeric_limits<Real>::quiet_NaN()
                                      : std::numeric_limits<Real>::infinity();
      value = negative ? -word : word;
      return;
    }
    Real parsed = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    const bool whole = result.ptr == text.data() + text.size() && !text.empty();
    if (!whole) ThrowMalformed(stream, expected);
    if (result.ec == std::errc::result_out_of_range) {
      if (IsLargeMagnitude(text)) {
        ThrowMalformed(stream, "Number " + Shortened(number) + " out of range");
      }
      parsed = 0;
    } else if (result.ec != std::errc()) {
      ThrowMalformed(stream, expected);
    }
    value = negative ? -parsed : parsed;
  });
}

// A decimal integer with an optional sign, as the stream's int extraction.
template <class Integer>
void ReadInteger(std::istream& stream, Integer& value) {
  ReadNumberText(stream, false, kNumberExpected, [&stream, &value](std::string_view text) {
    const std::string_view number = text;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    Integer parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || result.ptr != text.data() + text.size()) {
      ThrowMalformed(stream, kNumberExpected);
    }
    if (result.ec == std::errc::result_out_of_range) {
      ThrowMalformed(stream, "Integer " + Shortened(number) + " out of range");
    }
    if (result.ec != std::errc()) ThrowMalformed(stream, kNumberExpected);
    value = parsed;
  });
}

void ReadNumber(std::istream& stream, int& value) { ReadInteger(stream, value); }
void ReadNumber(std::istream& stream, float& value) { ReadReal(stream, value); }
void ReadNumber(std::istream& stream, double& value) { ReadReal(stream, value); }

// The numbers of a geometry value, all of them: "vector3d 1 2" is an error.
void ReadReals(std::istream& stream, double* values, int count, std::int32_t type) {
  const std::string expected =
      std::string(CVal::TypeName(type)) + " needs " + std::to_string(count) + " numbers";
  for (int i = 0; i < count; ++i) ReadReal(stream, values[i], expected);
}

// Reads up to the unescaped closing quote of escaped text, the opening mark
// already consumed. A backslash before anything but `\` or `"` stays as it is.
bool ReadEscapedRest(std::istream& stream, std::streambuf& buffer, std::string& text) {
  while (true) {
    int c = buffer.sbumpc();
    if (c == kEnd) break;
    if (c == '"') return true;
    if (c == '\\') {
      const int next = buffer.sbumpc();
      if (next == kEnd) break;
      if (next != '"' && next != '\\') text.push_back('\\');
      c = next;
    }
    text.push_back(static_cast<char>(c));
  }
  stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
  return false;
}

// A string item after white space: a quote and the bytes as they are up to
// the next quote, or escaped text. Appends to text. Anything else before the
// quote, or a text that ends before the closing quote, is an error.
void ReadQuotedText(std::istream& stream, std::string& text) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr || !SkipSpace(stream, *buffer)) ThrowMalformed(stream, "String expected");
  int c = buffer->sgetc();
  if (c == '\\') {
    if (buffer->snextc() != '"') ThrowMalformed(stream, "String expected");
    buffer->sbumpc();
    if (!ReadEscapedRest(stream, *buffer, text)) ThrowMalformed(stream, "Unterminated string");
    return;
  }
  if (c != '"') ThrowMalformed(stream, "String expected");
  buffer->sbumpc();
  while (true) {
    c = buffer->sbumpc();
    if (c == kEnd) {
      stream.setstate(std::ios_base::eofbit);
      ThrowMalformed(stream, "Unterminated string");
    }
    if (c == '"') return;
    text.push_back(static_cast<char>(c));
  }
}

// A table key: after white space, either escaped text or a bare word up to
// the next white space. The text ending before a key is an unclosed table.
void ReadKey(std::istream& stream, std::string& key) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr || !SkipSpace(stream, *buffer)) ThrowMalformed(stream, "Unclosed table");
  int c = buffer->sgetc();
  if (c == '\\') {
    c = buffer->snextc();
    if (c == '"') {
      buffer->sbumpc();
      if (!ReadEscapedRest(stream, *buffer, key)) ThrowMalformed(stream, "Unterminated key");
      return;
    }
    key.push_back('\\');
  }
  while (c != kEnd && !IsSpace(c)) {
    key.push_back(static_cast<char>(c));
    c = buffer->snextc();
  }
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
}

// The next character without consuming it; eofbit at the end.
int PeekChar(std::istream& stream) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return kEnd;
  const int c = buffer->sgetc();
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
  return c;
}

// Throws when count more elements would take an array of size elements past
// its limit, or the arrays of this read past their budget; else takes them
// from the budget.
void TakeArrayElements(std::istream& stream, std::uint64_t size, std::uint64_t count) {
  if (count > kMaxArrayElements - size) {
    const std::string limit = std::to_string(kMaxArrayElements);
    if (count == 1) ThrowMalformed(stream, "Array longer than " + limit + " elements");
    ThrowMalformed(stream, "Run length " + std::to_string(count) +
                               " too large: an array holds at most " + limit + " elements");
  }
  if (count > t_readBudget) {
    const std::uint64_t total =
        std::min(kMaxArrayElements, kRunBudgetBase + kRunBudgetPerByte * t_readTextSize);
    ThrowMalformed(stream, "Arrays of more than " + std::to_string(total) +
                               " elements in all from a text of " + std::to_string(t_readTextSize) +
                               " bytes");
  }
  t_readBudget -= count;
}

// A run count: decimal digits, which may not be negative. A count beyond the
// integer range counts as the largest one, which the size check refuses.
void ReadRunCount(std::istream& stream, std::uint64_t& count) {
  const std::string expected = "Run length expected";
  ReadNumberText(stream, false, expected, [&stream, &count, &expected](std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text.empty()) ThrowMalformed(stream, expected);
    std::uint64_t parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
      parsed = std::numeric_limits<std::uint64_t>::max();
    }
    if (negative && parsed != 0) ThrowMalformed(stream, "Negative run length -" + Shortened(text));
    count = parsed;
  });
}

// The opening brace of an array or a table, after white space.
void ReadOpeningBrace(std::istream& stream) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr || !SkipSpace(stream, *buffer) || buffer->sgetc() != '{') {
    ThrowMalformed(stream, "\"{\" expected");
  }
  buffer->sbumpc();
}

// Before an array item: true when the closing brace was next (and is
// consumed), false when an item follows; the end of the text throws.
bool ReadArrayEnd(std::istream& stream) {
  SkipBlanks(stream);
  const int c = PeekChar(stream);
  if (c == kEnd) ThrowMalformed(stream, "Unclosed array");
  if (c != '}') return false;
  stream.rdbuf()->sbumpc();
  return true;
}

// The frame of the number arrays: "{", items separated by blanks or line
// feeds, "}". A "r count value" item appends the value count times when runs
// are allowed.
template <class T, class Push>
void ReadArrayItems(std::istream& stream, bool runs, std::uint64_t size, Push push) {
  ReadOpeningBrace(stream);
  while (!ReadArrayEnd(stream)) {
    std::uint64_t count = 1;
    if (runs && stream.rdbuf()->sgetc() == 'r') {
      stream.rdbuf()->sbumpc();
      ReadRunCount(stream, count);
    }
    TakeArrayElements(stream, size, count);
    T value{};
    ReadNumber(stream, value);
    push(value, count);
    size += count;
  }
}

template <class T>
void ReadRunLengthArray(std::istream& stream, std::vector<T>& values) {
  ReadArrayItems<T>(stream, true, values.size(), [&values](T value, std::uint64_t count) {
    if (count == 1) {
      values.push_back(value);
    } else {
      values.insert(values.end(), static_cast<std::size_t>(count), value);
    }
  });
}

void ReadBoolArray(std::istream& stream, std::vector<bool>& values) {
  ReadArrayItems<int>(stream, false, values.size(),
                      [&values](int value, std::uint64_t) { values.push_back(value != 0); });
}

void ReadStringArray(std::istream& stream, std::vector<std::string>& values) {
  ReadOpeningBrace(stream);
  while (!ReadArrayEnd(stream)) {
    std::string element;
    ReadQuotedText(stream, element);
    values.push_back(std::move(element));
  }
}

// "true" or "false", nothing else: a bool that reads as false from any
// other word would hide a broken file.
bool ReadBool(std::istream& stream) {
  const std::string token = ReadToken(stream);
  if (token == "true") return true;
  if (token == "false") return false;
  if (token.empty()) ThrowMalformed(stream, "Bool expected");
  ThrowMalformed(stream, "Bool expected, found \"" + Shortened(token) + "\"");
}

CRef BuildByTypeName(std::istream& stream, const std::string& typeName, CVal* parent) {
  CRef value = CVal::CreateByTypeName(typeName, parent);
  if (value) return value;
  // Inside a table the entry is named; a value alone keeps the plain message.
  std::string message = kFailedToBuild + Shortened(typeName);
  if (!t_readKeys.empty()) message += ReadLocation(stream);
  stream.setstate(std::ios_base::failbit);
  throw CEx(message);
}

// Counts a table writer in progress and refuses one more beyond the limit
// that the reader takes.
class CWriteDepthGuard {
 public:
  CWriteDepthGuard() {
    if (t_writeDepth >= kMaxTableDepth) {
      throw CEx("Tables nested deeper than " + std::to_string(kMaxTableDepth) +
                " levels while writing stream");
    }
    ++t_writeDepth;
  }
  ~CWriteDepthGuard() { --t_writeDepth; }
  CWriteDepthGuard(const CWriteDepthGuard&) = delete;
  CWriteDepthGuard& operator=(const CWriteDepthGuard&) = delete;
};

}  // namespace

// ---- Free helpers of the readers ---------------------------------------------------

std::string ReadToken(std::istream& stream) {
  std::string token;
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr || !SkipSpace(stream, *buffer)) return token;
  int c = buffer->sgetc();
  while (c != kEnd && !IsSpace(c)) {
    token.push_back(static_cast<char>(c));
    c = buffer->snextc();
  }
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
  return token;
}

void SkipTo(std::istream& stream, char c) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return;
  const int wanted = Traits::to_int_type(c);
  while (true) {
    const int next = buffer->sbumpc();
    if (next == wanted) return;
    if (next == kEnd) {
      stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return;
    }
  }
}

// Any white space, tabs and carriage returns included, so that a text
// edited by hand reads as one written by us.
void SkipBlanks(std::istream& stream) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return;
  const char* next = CGetArea::Next(*buffer);
  const char* end = CGetArea::End(*buffer);
  const char* blank = next;
  while (blank != end && IsSpace(static_cast<unsigned char>(*blank))) ++blank;
  CGetArea::Consume(*buffer, static_cast<std::size_t>(blank - next));
  if (blank != end) return;
  int c = buffer->sgetc();
  while (IsSpace(c)) c = buffer->snextc();
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
}

// ---- CVal ------------------------------------------------------------------------

void CVal::Write(std::ostream& stream) const {
  RefreshForRead();
  WriteTypeName(stream);
  WriteValue(stream, 0);
}

void CVal::WriteTypeName(std::ostream& stream) const {
  const std::string_view name = TypeName(m_type);
  stream.write(name.data(), static_cast<std::streamsize>(name.size()));
  stream.put(' ');
}

void CVal::WriteValue(std::ostream& stream, int mode) const {
  if (m_type == TYPE_TABLE) {
    if (mode == 1) {
      Data<CTable>().WriteDisplay(stream);
    } else {
      Data<CTable>().Write(stream);
    }
    return;
  }
  const bool display = mode == 1;
  std::size_t elements = 0;
  switch (m_type) {
    case TYPE_INTS:
      elements = Data<std::vector<int>>().size();
      break;
    case TYPE_FLOATS:
      elements = Data<std::vector<float>>().size();
      break;
    case TYPE_DOUBLES:
      elements = Data<std::vector<double>>().size();
      break;
    case TYPE_STRINGS:
      elements = Data<std::vector<std::string>>().size();
      break;
    case TYPE_BOOLS:
      elements = Data<std::vector<bool>>().size();
      break;
    default:
      break;
  }
  // Long arrays get a block of their own, short values the inline one.
  COutBuffer out(stream, elements > 16 ? COutBuffer::kArrayCapacity : COutBuffer::kInlineCapacity);
  switch (m_type) {
    case TYPE_NONE:
      if (display) out.Put("none");
      break;
    case TYPE_INT:
      out.PutInteger(Data<int>());
      break;
    case TYPE_FLOAT:
      out.PutReal(static_cast<double>(Data<float>()));
      break;
    case TYPE_DOUBLE:
      out.PutReal(Data<double>());
      break;
    case TYPE_STRING:
      PutQuoted(out, Data<std::string>());
      break;
    case TYPE_BOOL:
      out.Put(Data<bool>() ? "true" : "false");
      break;
    case TYPE_INTS:
      if (display) {
        PutDisplayArray(out, Data<std::vector<int>>());
      } else {
        PutRunLengthArray(out, Data<std::vector<int>>());
      }
      break;
    case TYPE_FLOATS:
      if (display) {
        PutDisplayArray(out, Data<std::vector<float>>());
      } else {
        PutRunLengthArray(out, Data<std::vector<float>>());
      }
      break;
    case TYPE_DOUBLES:
      if (display) {
        PutDisplayArray(out, Data<std::vector<double>>());
      } else {
        PutRunLengthArray(out, Data<std::vector<double>>());
      }
      break;
    case TYPE_STRINGS: {
      const auto& values = Data<std::vector<std::string>>();
      out.Put("{ ");
      for (std::size_t i = 0; i < values.size(); ++i) {
        PutQuoted(out, values[i]);
        if (display && i + 1 < values.size()) out.Put(',');
        out.Put(' ');
      }
      out.Put('}');
      break;
    }
    case TYPE_BOOLS: {
      const auto& values = Data<std::vector<bool>>();
      out.Put("{ ");
      for (std::size_t i = 0; i < values.size(); ++i) {
        out.Put(values[i] ? '1' : '0');
        if (display && i + 1 < values.size()) out.Put(',');
        out.Put(' ');
      }
      out.Put('}');
      break;
    }
    case TYPE_BOX3D: {
      const std::vector<double> bounds = Data<CBox3D>().ToVector();
      PutNumberList(out, bounds.data(), 6, mode, false, "{");
      break;
    }
    case TYPE_VECTOR3D: {
      const CVector3& v = Data<CVector3>();
      const double components[3] = {v.x, v.y, v.z};
      PutNumberList(out, components, 3, mode, true, "{");
      break;
    }
    case TYPE_MATRIX3D:
      PutNumberList(out, Data<CMatrix3>().m, 9, mode, true, "{ ");
      break;
    case TYPE_BOX2D: {
      const std::vector<double> bounds = Data<CBox2D>().ToVector();
      PutNumberList(out, bounds.data(), 4, mode, true, "{");
      break;
    }
    default:
      break;
  }
  out.Flush();
}

std::string CVal::ToString() const {
  RefreshForRead();
  std::ostringstream stream;
  WriteValue(stream, 0);
  return std::move(stream).str();
}

CRef CVal::ReadTyped(std::istream& stream, CVal* parent) {
  const CReadScope scope(stream);
  CRef value = BuildByTypeName(stream, ReadToken(stream), parent);
  value->Read(stream, 0);
  return value;
}

void CVal::Read(std::istream& stream, int mode) {
  const CReadScope scope(stream);
  switch (m_type) {
    case TYPE_NONE:
      break;
    case TYPE_TABLE:
      GetTableRef().Read(stream, mode != 0);
      break;
    case TYPE_INT: {
      int value = 0;
      ReadNumber(stream, value);
      GetIntRef() = value;
      break;
    }
    case TYPE_FLOAT: {
      float value = 0;
      ReadNumber(stream, value);
      GetFloatRef() = value;
      break;
    }
    case TYPE_DOUBLE: {
      double value = 0;
      ReadNumber(stream, value);
      GetDoubleRef() = value;
      break;
    }
    case TYPE_STRING: {
      // A string cut short leaves the value as it was.
      std::string text;
      ReadQuotedText(stream, text);
      GetStringRef() += text;
      break;
    }
    case TYPE_BOOL:
      GetBoolRef() = ReadBool(stream);
      break;
    case TYPE_INTS:
      ReadRunLengthArray(stream, GetIntsRef());
      break;
    case TYPE_FLOATS:
      ReadRunLengthArray(stream, GetFloatsRef());
      break;
    case TYPE_DOUBLES:
      ReadRunLengthArray(stream, GetDoublesRef());
      break;
    case TYPE_STRINGS:
      ReadStringArray(stream, GetStringsRef());
      break;
    case TYPE_BOOLS:
      ReadBoolArray(stream, GetBoolsRef());
      break;
    case TYPE_BOX3D: {
      double b[6];
      ReadReals(stream, b, 6, m_type);
      GetBox3dRef() = CBox3D(b[0], b[1], b[2], b[3], b[4], b[5]);
      break;
    }
    case TYPE_VECTOR3D: {
      double v[3];
      ReadReals(stream, v, 3, m_type);
      GetVector3dRef() = CVector3(v[0], v[1], v[2]);
      break;
    }
    case TYPE_MATRIX3D: {
      CMatrix3 matrix;
      ReadReals(stream, matrix.m, 9, m_type);
      GetMatrix3dRef() = matrix;
      break;
    }
    case TYPE_BOX2D: {
      double b[4];
      ReadReals(stream, b, 4, m_type);
      GetBox2dRef() = CBox2D(b[0], b[1], b[2], b[3]);
      break;
    }
    default:
      throw CExUnknownType("");
  }
}

// ---- CTable ----------------------------------------------------------------------

void CTable::Write(std::ostream& stream) const {
  const CWriteDepthGuard depth;
  stream.put('{');
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const CEntry& entry = m_entries[i];
    if (i != 0) stream.put(' ');
    WriteKey(stream, entry.key);
    stream.put(' ');
    if (entry.value) {
      entry.value->Write(stream);
    } else {
      // Only a table caught between Resize and its filling has an empty
      // handle; it reads back as a none value.
      stream.write("none ", 5);
    }
  }
  if (m_entries.empty()) {
    stream.put('}');
  } else {
    stream.write(" }", 2);
  }
}

bool CTable::Read(std::istream& stream, bool clearFirst) {
  const CReadScope scope(stream);
  const CTableDepthGuard depth(stream);
  if (clearFirst) Clear();
  ReadOpeningBrace(stream);
  while (true) {
    std::streambuf* buffer = BeginRead(stream);
    if (buffer == nullptr) ThrowMalformed(stream, "Unclosed table");
    // Any white space: a file edited by hand may be indented with tabs and
    // end its lines with CR LF.
    int c = buffer->sgetc();
    while (IsSpace(c)) c = buffer->snextc();
    if (c == kEnd) {
      stream.setstate(std::ios_base::eofbit);
      ThrowMalformed(stream, "Unclosed table");
    }
    if (c == '}') {
      buffer->sbumpc();
      return true;
    }
    std::string key;
    ReadKey(stream, key);
    const CKeyScope keyScope(key);
    const std::string typeName = ReadToken(stream);
    if (typeName.empty()) ThrowMalformed(stream, "Unclosed table");  // the text ends after the key
    const CDottedKeyDepth dottedDepth(stream, key);
    // A value is added only once it is read whole: one cut short or malformed
    // throws before it can overwrite a good one, and the entries read before
    // stay.
    CRef value = BuildByTypeName(stream, typeName, m_owner);
    value->Read(stream, 0);
    if (!clearFirst && Exists(key)) {
      value = CVal::Merge(Get(key), value, CVal::MERGE_SHARED_INTO_A, "", "");
    }
    Add(key, value, true);
  }
}

void CTable::WriteDisplay(std::ostream& stream) const {
  // Display text goes into messages: a tree too deep to show whole is cut
  // short there rather than refused.
  if (t_displayDepth >= kMaxTableDepth) {
    stream.write("{...}", 5);
    return;
  }
  ++t_displayDepth;
  struct SLeave {
    ~SLeave() { --t_displayDepth; }
  } leave;
  stream.put('{');
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const CEntry& entry = m_entries[i];
    if (i != 0) stream.write(", ", 2);
    stream.write(entry.key.data(), static_cast<std::streamsize>(entry.key.size()));
    stream.put('=');
    if (entry.value) {
      entry.value->RefreshForRead();
      entry.value->WriteValue(stream, 1);
    } else {
      stream.write("none", 4);
    }
  }
  stream.put('}');
}

void CTable::WriteHtml(std::ostream& stream, int depth) const {
  for (const CEntry& entry : m_entries) {
    stream << "<tr><td>";
    for (int i = 0; i < depth; ++i) stream << "&nbsp;&nbsp;";
    stream << "&nbsp;&nbsp;|___" << entry.key << "</td>";
    const std::int32_t type = entry.value ? entry.value->GetType() : CVal::TYPE_NONE;
    stream << "<td> <i>" << CVal::TypeName(type) << " </i> </td> </tr>";
    // The outline of the help pages stops where the reader's nesting would.
    if (type == CVal::TYPE_TABLE && depth + 1 < kMaxTableDepth) {
      entry.value->Data<CTable>().WriteHtml(stream, depth + 1);
    }
  }
}

}  // namespace NTZR
