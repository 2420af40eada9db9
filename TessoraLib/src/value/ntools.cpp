/*
 * Packs id pairs into map and set keys, and turns small values into text or lists. Both pair
 * containers build their keys through PairKey with their own m_unordered flag, so a lookup finds
 * what an insert stored whichever way round an unordered pair is given. The text functions are
 * independent of each other and keep no state between calls; ReplaceAll edits its argument in
 * place, while the others return a new value.
 */
#include "value/ntools.h"

#include <cstdint>
#include <string>

#include "value/cex.h"

namespace NTZR {

namespace {

// Both orders of an unordered pair share the key built from (larger, smaller).
std::uint64_t PairKey(bool unordered, std::uint32_t a, std::uint32_t b) {
  std::uint32_t low = a;
  std::uint32_t high = b;
  if (unordered && a > b) {
    low = b;
    high = a;
  }
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Unordered
  // (7, 3) and (3, 7) both give 7 * 2^32 + 3, while ordered (7, 3) gives 3 * 2^32 + 7.
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

void CIDPairSet::Insert(std::uint32_t a, std::uint32_t b) {
  m_keys.insert(PairKey(m_unordered, a, b));
}

bool CIDPairSet::Contains(std::uint32_t a, std::uint32_t b) const {
  return m_keys.contains(PairKey(m_unordered, a, b));
}

void CIDPairMap::Insert(std::uint32_t a, std::uint32_t b, int value) {
  m_entries.emplace(PairKey(m_unordered, a, b), value);
}

CIDPairMap::Map::iterator CIDPairMap::Find(std::uint32_t a, std::uint32_t b) {
  return m_entries.find(PairKey(m_unordered, a, b));
}

CIDPairMap::Map::const_iterator CIDPairMap::Find(std::uint32_t a, std::uint32_t b) const {
  return m_entries.find(PairKey(m_unordered, a, b));
}

CProfileScope::CProfileScope(std::string file, int line, std::string text, int level)
    : m_file(std::move(file)),
      m_line(line),
      m_text(std::move(text)),
      m_level(level),
      m_startClock(std::clock()) {}

void CProfileScope::Stop(const std::string& /*file*/, int /*line*/) {}

std::string BitsToString(std::uint32_t mask) {
  std::string text;
  for (int bit = 0; bit < 32; ++bit) {
    // The shifted 1 is unsigned, so testing bit 31 does not touch a sign bit.
    if (mask & (std::uint32_t{1} << bit)) {
      text += std::to_string(bit);
      text += ' ';
    }
  }
  return text;
}

std::vector<std::string> ArgvToStrings(int count, char** values) {
  std::vector<std::string> strings;
  for (int i = 0; i < count; ++i) strings.emplace_back(values[i]);
  return strings;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) NTZR_THROW_CODE_EX("ReplaceAll: the text to replace is empty");
  std::string::size_type position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Skipping the inserted text keeps the loop finite: "a" to "aa" in "aba" goes through "aaba"
    // with position 2 and ends as "aabaa" with position 5.
    position += to.size();
  }
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find(separator, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    // After a final separator start equals text.size(), so the loop ends without adding an empty
    // piece.
    start = end + 1;
  }
  return pieces;
}

std::string ToLower(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string GetUDIMTileText(int u, int v, int columns) {
  // Wide arithmetic: a far-off tile must not overflow into a wrong number.
  const long long tile = 1001LL + u + static_cast<long long>(v) * columns;
  return std::to_string(tile);
}

}  // namespace NTZR
