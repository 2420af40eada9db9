// The value tree's text form: the storage form that preferences, .kbd files
// and OBJ property blocks are made of, the display form of messages, and the
// HTML outline of the help pages.
//
// Numbers never go through the stream's own formatting or extraction: the
// text is made and parsed here with the classic "C" rules (std::to_chars,
// std::from_chars), so neither the stream's locale nor the global one can put
// a decimal comma into a file, and arrays of millions of values do not pay
// the stream's per-call cost for every element. The output is the same as the
// stream's general notation at its precision.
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
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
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
  // General notation with the stream's precision, as "%.*g" in the C locale
  // writes it; non-finite values as "nan", "inf", "-inf".
  void PutReal(double value) {
    if (std::isnan(value)) return Put("nan");
    if (std::isinf(value)) return Put(value < 0.0 ? "-inf" : "inf");
    // Sign, point, exponent and the leading zeros of the fixed form come on
    // top of the digits.
    const std::size_t longest = static_cast<std::size_t>(std::max(m_precision, 0)) + 32;
    if (longest > m_capacity) {
      std::string text(longest, '\0');
      const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                        std::chars_format::general, m_precision);
      return Put(std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())));
    }
    Reserve(longest);
    Advance(std::to_chars(m_data + m_size, m_data + m_capacity, value, std::chars_format::general,
                          m_precision)
                .ptr);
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
void PutNumberList(COutBuffer& out, const double* values, int count, int mode,
                   bool trailingBlank, const char* displayOpen) {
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

// Collects the characters of one number from the buffer: what the stream's
// numeric extraction would take (sign, digits, point, exponent), or a sign and
// a word for the non-finite forms. Sets eofbit when the text ends there.
class CNumberText {
 public:
  bool Collect(std::istream& stream, bool real) {
    std::streambuf* buffer = BeginRead(stream);
    if (buffer == nullptr || !SkipSpace(stream, *buffer)) return false;
    int c = buffer->sgetc();
    if (c == '+' || c == '-') {
      Append(static_cast<char>(c));
      c = buffer->snextc();
    }
    if (real && (c == 'n' || c == 'i')) {
      while (c >= 'a' && c <= 'z' && m_size < 16) {
        Append(static_cast<char>(c));
        c = buffer->snextc();
      }
    } else {
      bool digits = false;
      bool point = false;
      while (true) {
        if (IsDigit(c)) {
          digits = true;
        } else if (!real || c != '.' || point) {
          break;
        } else {
          point = true;
        }
        Append(static_cast<char>(c));
        c = buffer->snextc();
      }
      if (real && digits && (c == 'e' || c == 'E')) {
        Append(static_cast<char>(c));
        c = buffer->snextc();
        if (c == '+' || c == '-') {
          Append(static_cast<char>(c));
          c = buffer->snextc();
        }
        while (IsDigit(c)) {
          Append(static_cast<char>(c));
          c = buffer->snextc();
        }
      }
    }
    if (c == kEnd) stream.setstate(std::ios_base::eofbit);
    return true;
  }

  std::string_view Text() const {
    return m_long.empty() ? std::string_view(m_data, m_size) : std::string_view(m_long);
  }

 private:
  void Append(char c) {
    if (m_long.empty() && m_size < sizeof(m_data)) {
      m_data[m_size++] = c;
      return;
    }
    if (m_long.empty()) m_long.assign(m_data, m_size);
    m_long.push_back(c);
  }

  char m_data[64];
  std::size_t m_size = 0;
  std::string m_long;  // digits beyond the inline block, rare
};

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

// Parses a real number the way the stream's extraction does, with "nan",
// "inf" and "-inf" besides: an overflow fails, an underflow gives zero.
template <class Real>
bool ReadReal(std::istream& stream, Real& value) {
  CNumberText number;
  if (!number.Collect(stream, true)) return false;
  std::string_view text = number.Text();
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
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                      std::chars_format::general);
  const bool whole = result.ptr == text.data() + text.size() && !text.empty();
  if (whole && result.ec == std::errc::result_out_of_range && !IsLargeMagnitude(text)) {
    parsed = 0;
  } else if (!whole || result.ec != std::errc()) {
    stream.setstate(std::ios_base::failbit);
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

// A decimal integer with an optional sign, as the stream's int extraction.
template <class Integer>
bool ReadInteger(std::istream& stream, Integer& value) {
  CNumberText number;
  if (!number.Collect(stream, false)) return false;
  std::string_view text = number.Text();
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  Integer parsed = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    stream.setstate(std::ios_base::failbit);
    return false;
  }
  value = parsed;
  return true;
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
  CNumberText number;
  if (!number.Collect(stream, false)) return false;
  std::string_view text = number.Text();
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
  if (result.ec == std::errc::result_out_of_range) parsed = std::numeric_limits<std::uint64_t>::max();
  if (negative && parsed != 0) {
    throw CEx("Negative run length -" + std::string(text) + " while reading stream");
  }
  count = parsed;
  return true;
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
    values.insert(values.end(), static_cast<std::size_t>(count), value);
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
  stream.imbue(std::locale::classic());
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
    if (!clearFirst && Exists(key)) value = CVal::Merge(Get(key), value, 0x2022, "", "");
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
