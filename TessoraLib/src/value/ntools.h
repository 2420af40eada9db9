#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NTZR {

// A set of pairs of 32-bit element ids (edges as vertex pairs, adjacent
// islands, ...), each stored as one 64-bit key. An unordered set treats (a, b)
// and (b, a) as the same pair; an ordered one keeps them apart. The choice is
// made at construction and never changes.
class CIDPairSet {
 public:
  explicit CIDPairSet(bool unordered) : m_unordered(unordered) {}

  // Adds the pair; nothing happens when it is already there.
  void Insert(std::uint32_t a, std::uint32_t b);
  bool Contains(std::uint32_t a, std::uint32_t b) const;

 private:
  bool m_unordered;
  std::set<std::uint64_t> m_keys;
};

// A map from pairs of 32-bit element ids to an int, keyed as CIDPairSet.
class CIDPairMap {
 public:
  using Map = std::map<std::uint64_t, int>;

  explicit CIDPairMap(bool unordered) : m_unordered(unordered) {}

  // Adds the pair with its value; an entry already there keeps its value.
  void Insert(std::uint32_t a, std::uint32_t b, int value);
  // The entry of the pair, or End() when there is none.
  Map::iterator Find(std::uint32_t a, std::uint32_t b);
  Map::const_iterator Find(std::uint32_t a, std::uint32_t b) const;
  Map::iterator End() { return m_entries.end(); }
  Map::const_iterator End() const { return m_entries.end(); }

 private:
  bool m_unordered;
  Map m_entries;
};

// A timing probe placed at the start of a section of code. It records where it
// stands and the processor clock; Stop marks the section's end. Nothing is
// reported: the probes stay in the code as markers for profiling sessions.
class CProfileScope {
 public:
  CProfileScope(std::string file, int line, std::string text, int level);

  void Stop(const std::string& file, int line);

  const std::string& GetFile() const { return m_file; }
  int GetLine() const { return m_line; }
  const std::string& GetText() const { return m_text; }
  int GetLevel() const { return m_level; }
  std::clock_t GetStartClock() const { return m_startClock; }

 private:
  std::string m_file;
  int m_line;
  std::string m_text;
  int m_level;
  std::clock_t m_startClock;
};

// The numbers of the set bits of mask in increasing order, each followed by a
// blank: 41 gives "0 3 5 "; 0 gives "".
std::string BitsToString(std::uint32_t mask);

// One string per command-line argument, in order (the program path first).
// A count of 0 or less gives an empty list.
std::vector<std::string> ArgvToStrings(int count, char** values);

// Replaces, in text, every occurrence of from by to, left to right; the search
// resumes after the inserted text, so to may contain from. Throws CCodeEx when
// from is empty (there would be no end to the replacing).
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// The pieces of text between separators, as if read line by line with the
// separator as line end: "" gives no piece, two separators in a row give an
// empty piece, and a final separator adds no empty piece ("a--b-" gives "a",
// "", "b").
std::vector<std::string> Split(const std::string& text, char separator);

// A copy of text with the ASCII capitals A-Z lowered. Other bytes are kept, so
// the result never depends on the process locale and UTF-8 text stays valid.
std::string ToLower(const std::string& text);

// The decimal text of the tile number 1001 + u + v * columns. With 10 columns
// this is the UDIM numbering: (0, 0) is "1001", (1, 0) "1002", (0, 1) "1011".
std::string GetUDIMTileText(int u, int v, int columns);

}  // namespace NTZR
