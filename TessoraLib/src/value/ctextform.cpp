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
// - run-length counts and table nesting read from a text are bounded.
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
// Tables read from a text nest at most this deep, far from the stack's end.
constexpr int kMaxTableDepth = 1000;
// The table readers in progress on this thread (the reader recurses).
thread_local int t_tableDepth = 0;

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
// sets failbit.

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
// which sets failbit when the text is no number. A number that lies whole in
// the buffer's ready characters, ended by another one, is parsed in place.
template <class Parse>
bool ReadNumberText(std::istream& stream, bool real, Parse parse) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return false;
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
  if (!SkipSpace(stream, *buffer)) return false;
  CStreamCursor cursor(*buffer);
  ScanNumber(cursor, real);
  if (cursor.Peek() == kEnd) stream.setstate(std::ios_base::eofbit);
  return parse(std::string_view(cursor.Text()));
}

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
// "inf" and "-inf" besides: an overflow fails, an underflow gives zero.
template <class Real>
bool ReadReal(std::istream& stream, Real& value) {
  return ReadNumberText(stream, true, [&stream, &value](std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text == "nan" || text == "inf") {
      const Real word = text == "nan" ? std::numeric_limits<Real>::quiet_NaN()
                                      : std::numeric_limits<Real>::infinity();
      value = negative ? -word : word;
      return true;
    }
    Real parsed = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    const bool whole = result.ptr == text.data() + text.size() && !text.empty();
    if (whole && result.ec == std::errc::result_out_of_range && !IsLargeMagnitude(text)) {
      parsed = 0;
    } else if (!whole || result.ec != std::errc()) {
      stream.setstate(std::ios_base::failbit);
      return false;
    }
    value = negative ? -parsed : parsed;
    return true;
  });
}

// A decimal integer with an optional sign, as the stream's int extraction.
template <class Integer>
bool ReadInteger(std::istream& stream, Integer& value) {
  return ReadNumberText(stream, false, [&stream, &value](std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    Integer parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
      stream.setstate(std::ios_base::failbit);
      return false;
    }
    value = parsed;
    return true;
  });
}

bool ReadNumber(std::istream& stream, int& value) { return ReadInteger(stream, value); }
bool ReadNumber(std::istream& stream, float& value) { return ReadReal(stream, value); }
bool ReadNumber(std::istream& stream, double& value) { return ReadReal(stream, value); }

bool ReadReals(std::istream& stream, double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!ReadReal(stream, values[i])) return false;
  }
  return true;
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

// A string item: everything up to and including the first quote is skipped;
// when a backslash came right before that quote the text is escaped, else its
// bytes are taken as they are up to the next quote. Appends to text; false
// (failbit) when the text ends first.
bool ReadQuotedText(std::istream& stream, std::string& text) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return false;
  int previous = kEnd;
  while (true) {
    const int c = buffer->sbumpc();
    if (c == kEnd) {
      stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return false;
    }
    if (c == '"') break;
    previous = c;
  }
  if (previous == '\\') return ReadEscapedRest(stream, *buffer, text);
  while (true) {
    const int c = buffer->sbumpc();
    if (c == kEnd) {
      stream.setstate(std::ios_base::eofbit | std::ios_base::failbit);
      return false;
    }
    if (c == '"') return true;
    text.push_back(static_cast<char>(c));
  }
}

// A table key: after white space, either escaped text or a bare word up to
// the next white space. False (failbit) when the text ends before a key.
bool ReadKey(std::istream& stream, std::string& key) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr || !SkipSpace(stream, *buffer)) return false;
  int c = buffer->sgetc();
  if (c == '\\') {
    c = buffer->snextc();
    if (c == '"') {
      buffer->sbumpc();
      return ReadEscapedRest(stream, *buffer, key);
    }
    key.push_back('\\');
  }
  while (c != kEnd && !IsSpace(c)) {
    key.push_back(static_cast<char>(c));
    c = buffer->snextc();
  }
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
  return true;
}

// The next character without consuming it; eofbit at the end.
int PeekChar(std::istream& stream) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return kEnd;
  const int c = buffer->sgetc();
  if (c == kEnd) stream.setstate(std::ios_base::eofbit);
  return c;
}

// Throws when count more elements would take an array of size elements
// past the limit.
void CheckArraySize(std::uint64_t size, std::uint64_t count) {
  if (count <= kMaxArrayElements - size) return;
  const std::string limit = std::to_string(kMaxArrayElements);
  if (count == 1) throw CEx("Array longer than " + limit + " elements while reading stream");
  throw CEx("Run length " + std::to_string(count) +
            " too large while reading stream: an array holds at most " + limit + " elements");
}

// A run count: decimal digits, which may not be negative. A count beyond the
// integer range counts as the largest one, which the size check refuses.
bool ReadRunCount(std::istream& stream, std::uint64_t& count) {
  return ReadNumberText(stream, false, [&stream, &count](std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text.empty()) {
      stream.setstate(std::ios_base::failbit);
      return false;
    }
    std::uint64_t parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
      parsed = std::numeric_limits<std::uint64_t>::max();
    }
    if (negative && parsed != 0) {
      throw CEx("Negative run length -" + std::string(text) + " while reading stream");
    }
    count = parsed;
    return true;
  });
}

// The frame of the array forms: "{", items separated by blanks or line feeds,
// "}". A "r count value" item appends the value count times when runs are
// allowed. A text that ends before "}" leaves the stream failed.
template <class T, class Push>
void ReadArrayItems(std::istream& stream, bool runs, std::uint64_t size, Push push) {
  SkipTo(stream, '{');
  SkipBlanks(stream);
  while (stream.good()) {
    const int c = PeekChar(stream);
    if (c == '}' || c == kEnd) break;
    std::uint64_t count = 1;
    if (runs && c == 'r') {
      stream.rdbuf()->sbumpc();
      if (!ReadRunCount(stream, count)) break;
    }
    CheckArraySize(size, count);
    T value{};
    if (!ReadNumber(stream, value)) break;
    push(value, count);
    size += count;
    SkipBlanks(stream);
  }
  SkipTo(stream, '}');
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
  SkipTo(stream, '{');
  SkipBlanks(stream);
  while (stream.good()) {
    const int c = PeekChar(stream);
    if (c == '}' || c == kEnd) break;
    std::string element;
    if (!ReadQuotedText(stream, element)) break;
    values.push_back(std::move(element));
    SkipBlanks(stream);
  }
  SkipTo(stream, '}');
}

// Counts the table readers in progress on this thread and refuses one more
// beyond the limit, so a crafted "{{{{..." cannot run the stack out.
class CTableDepthGuard {
 public:
  CTableDepthGuard() {
    if (t_tableDepth >= kMaxTableDepth) {
      throw CEx("Tables nested deeper than " + std::to_string(kMaxTableDepth) +
                " levels while reading stream");
    }
    ++t_tableDepth;
  }
  ~CTableDepthGuard() { --t_tableDepth; }
  CTableDepthGuard(const CTableDepthGuard&) = delete;
  CTableDepthGuard& operator=(const CTableDepthGuard&) = delete;
};

CRef BuildByTypeName(const std::string& typeName, CVal* parent) {
  CRef value = CVal::CreateByTypeName(typeName, parent);
  if (!value) throw CEx(kFailedToBuild + typeName);
  return value;
}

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

void SkipBlanks(std::istream& stream) {
  std::streambuf* buffer = BeginRead(stream);
  if (buffer == nullptr) return;
  const char* next = CGetArea::Next(*buffer);
  const char* end = CGetArea::End(*buffer);
  const char* blank = next;
  while (blank != end && (*blank == ' ' || *blank == '\n')) ++blank;
  CGetArea::Consume(*buffer, static_cast<std::size_t>(blank - next));
  if (blank != end) return;
  int c = buffer->sgetc();
  while (c == ' ' || c == '\n') c = buffer->snextc();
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
  CRef value = BuildByTypeName(ReadToken(stream), parent);
  value->Read(stream, 0);
  return value;
}

void CVal::Read(std::istream& stream, int mode) {
  switch (m_type) {
    case TYPE_NONE:
      break;
    case TYPE_TABLE:
      GetTableRef().Read(stream, mode != 0);
      break;
    case TYPE_INT: {
      int value = 0;
      if (ReadNumber(stream, value)) GetIntRef() = value;
      break;
    }
    case TYPE_FLOAT: {
      float value = 0;
      if (ReadNumber(stream, value)) GetFloatRef() = value;
      break;
    }
    case TYPE_DOUBLE: {
      double value = 0;
      if (ReadNumber(stream, value)) GetDoubleRef() = value;
      break;
    }
    case TYPE_STRING:
      ReadQuotedText(stream, GetStringRef());
      break;
    case TYPE_BOOL:
      GetBoolRef() = ReadToken(stream) == "true";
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
      if (ReadReals(stream, b, 6)) GetBox3dRef() = CBox3D(b[0], b[1], b[2], b[3], b[4], b[5]);
      break;
    }
    case TYPE_VECTOR3D: {
      double v[3];
      if (ReadReals(stream, v, 3)) GetVector3dRef() = CVector3(v[0], v[1], v[2]);
      break;
    }
    case TYPE_MATRIX3D: {
      CMatrix3 matrix;
      if (ReadReals(stream, matrix.m, 9)) GetMatrix3dRef() = matrix;
      break;
    }
    case TYPE_BOX2D: {
      double b[4];
      if (ReadReals(stream, b, 4)) GetBox2dRef() = CBox2D(b[0], b[1], b[2], b[3]);
      break;
    }
    default:
      throw CExUnknownType("");
  }
}

// ---- CTable ----------------------------------------------------------------------

void CTable::Write(std::ostream& stream) const {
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
  const CTableDepthGuard depth;
  if (clearFirst) Clear();
  SkipTo(stream, '{');
  while (true) {
    std::streambuf* buffer = BeginRead(stream);
    if (buffer == nullptr) return false;
    // Blanks and line breaks only: a "}" after a tab is read as a key.
    int c = buffer->sgetc();
    while (c == ' ' || c == '\r' || c == '\n') c = buffer->snextc();
    if (c == kEnd) {
      stream.setstate(std::ios_base::eofbit);
      return false;
    }
    if (c == '}') {
      buffer->sbumpc();
      return true;
    }
    std::string key;
    if (!ReadKey(stream, key)) return false;
    const std::string typeName = ReadToken(stream);
    if (typeName.empty() && stream.fail()) return false;  // the text ends after the key
    CRef value = BuildByTypeName(typeName, m_owner);
    value->Read(stream, 0);
    // A value cut short or malformed is dropped, so that it never overwrites
    // a good one; a table keeps the entries read before the break.
    if (stream.fail() && !value->IsTable()) return false;
    if (!clearFirst && Exists(key)) {
      value = CVal::Merge(Get(key), value, CVal::MERGE_SHARED_INTO_A, "", "");
    }
    Add(key, value, true);
  }
}

void CTable::WriteDisplay(std::ostream& stream) const {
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
    if (type == CVal::TYPE_TABLE) entry.value->Data<CTable>().WriteHtml(stream, depth + 1);
  }
}

}  // namespace NTZR
