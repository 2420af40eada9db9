/*
 * Works on paths purely as text, without touching the disk. The extension functions share one
 * search for the dot, and MakeSavePath uses them to slip a suffix in before the extension. Only
 * '/' separates folders here; CleanUserPath converts backslashes to it.
 */
#include "shell/NAppTools.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace AppTools {

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The position of the extension's dot in the file name, or npos.
std::size_t FindExtensionDot(const std::string& path) {
  const std::size_t nameStart =
      path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  // The dot in "a.b/file" belongs to a folder, and the one in ".name" starts the file name;
  // neither begins an extension.
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) return std::string::npos;
  return dot;
}

// The three characters as a decimal number, when all three are digits.
bool ReadThreeDigits(std::string_view text, int& number) {
  // The caller must pass exactly three characters, since the sum below indexes all of them.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  number = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
  return true;
}

}  // namespace

std::string MakeNewVersionPath(const std::string& path, const std::string& extension) {
  // Shorter paths could not lose the four characters cut below.
  if (path.size() <= 3) return path;
  const std::string dottedExtension = "." + extension;
  // A different ending is taken to be a dot and three characters: "scene.obj" with "abc" gives the
  // stem "scene", then "scene001.abc".
  const std::string stem = EndsWith(path, dottedExtension)
                               ? path.substr(0, path.size() - dottedExtension.size())
                               : path.substr(0, path.size() - 4);
  int number = 0;
  // At least one character must precede the digits, so the stem "123" becomes "123001" while
  // "a123" becomes "a124".
  if (stem.size() < 4 || !ReadThreeDigits(std::string_view(stem).substr(stem.size() - 3), number)) {
    return stem + "001" + dottedExtension;
  }
  char digits[16];
  // Three digits is a minimum width: "a009" gives "a010", and "a999" grows to "a1000".
  std::snprintf(digits, sizeof digits, "%03i", number + 1);
  return stem.substr(0, stem.size() - 3) + digits + dottedExtension;
}

std::string GetFileExtension(const std::string& path) {
  const std::size_t dot = FindExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string RemoveFileExtension(const std::string& path) {
  const std::size_t dot = FindExtensionDot(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string MakeSavePath(const std::string& lastLoadedFile, const std::string& suffix) {
  const std::string extension = GetFileExtension(lastLoadedFile);
  std::string base = RemoveFileExtension(lastLoadedFile);
  // Saving a file that already has the suffix keeps its name, so suffixes don't pile up.
  if (!EndsWith(base, suffix)) base += suffix;
  return extension.empty() ? base : base + "." + extension;
}

std::string CleanUserPath(const std::string& text) {
  std::string path = text;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Quotes go before the trimming, so blanks just inside them are trimmed too.
  path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first = std::find_if_not(path.begin(), path.end(), isBlank);
  const auto last = std::find_if_not(path.rbegin(), path.rend(), isBlank).base();
  // For blank-only text first is the end and last the beginning, hence the empty result.
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace AppTools
