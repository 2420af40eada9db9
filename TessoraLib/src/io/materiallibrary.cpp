/*
 * Carries an OBJ file's material library through import and export. On import, ReadMaterialLibrary
 * looks up the record's library name in the OBJ's folder and stores the path it found and the
 * parsed colours in the record. On export, WriteMaterialLibrary chooses a name beside the new OBJ
 * and copies the library found at import, or falls back to text built from the record's names and
 * colours. An empty MaterialLibraryFile is what tells the export that there is no source to copy.
 */
#include "io/materiallibrary.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <system_error>

#include "io/atomicfilewriter.h"
#include "platform/fileservice.h"

namespace NTZR {

namespace {

constexpr std::uintmax_t kLargestLibrary = std::uintmax_t{64} << 20;

// Used where a material has no colour of its own: the grey OBJ readers give.
const CVector3 kDefaultColour{0.8, 0.8, 0.8};

// The result points into text, so it must not outlive it. Dropping '\r' matters for files with
// Windows line ends, as getline removes only the '\n'.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Reads count numbers separated by blanks from text; false when one is missing.
bool ReadNumbers(std::string_view text, double* values, int count) {
  const char* at = text.data();
  const char* end = at + text.size();
  for (int i = 0; i < count; ++i) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    const auto [next, error] = std::from_chars(at, end, values[i]);
    // Numbers read before the missing one are already in values, so callers may use them only when
    // the result is true.
    if (error != std::errc() || next == at) return false;
    at = next;
  }
  return true;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.8 becomes "0.8".
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  out.append(text, error == std::errc() ? end : text);
}

// The whole library at path, or nothing when it is not a regular file (a pipe
// is refused, not waited on) or is far larger than a page of text can be.
bool ReadLibrary(const std::filesystem::path& path, std::string& text) {
  return ReadSmallFile(path, kLargestLibrary, text) == EFileProblem::None;
}

// Asks the file system rather than comparing spellings, so two different paths to one file count
// as the same. An error, such as a target that does not exist yet, counts as different.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::map<std::string, CVector3> ParseMaterialColours(const std::string& text) {
  std::map<std::string, CVector3> colours;
  std::string current;
  // Stays false until the first "newmtl", so a "Kd" before it is ignored.
  bool named = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view view = Trim(line);
    if (view.rfind("newmtl", 0) == 0 && view.size() > 6 && (view[6] == ' ' || view[6] == '\t')) {
      current = std::string(Trim(view.substr(6)));
      named = !current.empty();
    } else if (named && view.rfind("Kd", 0) == 0 && view.size() > 2 &&
               (view[2] == ' ' || view[2] == '\t')) {
      double rgb[3];
      // A broken "Kd" stores nothing, so a later good one for the same material still counts;
      // after a good one, emplace ignores the rest.
      if (ReadNumbers(view.substr(2), rgb, 3))
        colours.emplace(current, CVector3{rgb[0], rgb[1], rgb[2]});
    }
  }
  return colours;
}

void ReadMaterialLibrary(const std::filesystem::path& objPath, CMeshIO& record) {
  // Cleared before the early returns, so that colours of a library read earlier cannot stay with
  // this record.
  record.MaterialLibraryFile.clear();
  record.MaterialColours.clear();
  const std::string name(Trim(record.MaterialLibrary));
  if (name.empty()) return;
  const std::filesystem::path library = objPath.parent_path() / name;
  std::string text;
  if (!ReadLibrary(library, text)) return;
  std::error_code error;
  // Made absolute so that the export still finds the file if the working directory changes in
  // between.
  record.MaterialLibraryFile = std::filesystem::absolute(library, error);
  record.MaterialColours = ParseMaterialColours(text);
}

// A material "red" without a known colour becomes "newmtl red" and "Kd 0.8 0.8 0.8", which
// ParseMaterialColours can read back.
std::string FormatMaterialLibrary(const CMeshIO& record) {
  std::string text = "# Materials written by Tessora\n";
  const std::vector<std::string> names = record.GetMaterialNames();
  for (std::size_t m = 1; m < names.size(); ++m) {
    const auto known = record.MaterialColours.find(names[m]);
    const CVector3& colour = known != record.MaterialColours.end() ? known->second : kDefaultColour;
    text += "\nnewmtl " + names[m] + "\nKd ";
    AppendNumber(text, colour.x);
    text += ' ';
    AppendNumber(text, colour.y);
    text += ' ';
    AppendNumber(text, colour.z);
    text += '\n';
  }
  return text;
}

std::string GetMaterialLibraryName(const CMeshIO& record, const std::filesystem::path& objPath) {
  // Only ever beside the OBJ file: a name with folders in it ("../x.mtl")
  // must not make the export write elsewhere.
  const std::string own =
      std::filesystem::path(std::string(Trim(record.MaterialLibrary))).filename().string();
  // "maps/x.mtl" gives "x.mtl"; a name that ends in a slash has an empty file name and falls
  // through to the OBJ's own.
  if (!own.empty() && own != "." && own != "..") return own;
  if (record.Materials.empty()) return {};
  return objPath.stem().string() + ".mtl";
}

int WriteMaterialLibrary(const CMeshIO& record, const std::filesystem::path& objPath) {
  const std::string name = GetMaterialLibraryName(record, objPath);
  if (name.empty()) return 0;
  const std::filesystem::path target = objPath.parent_path() / name;
  if (!record.MaterialLibraryFile.empty()) {
    // Must come before the copy, or exporting over the source OBJ would rewrite its library.
    if (IsSameFile(record.MaterialLibraryFile, target)) return 0;
    std::string bytes;
    // A source that can no longer be read is no failure: the names and colours kept in the record
    // are written instead.
    if (ReadLibrary(record.MaterialLibraryFile, bytes)) return WriteWholeFile(target, {bytes});
  }
  if (record.Materials.empty()) return 0;
  return WriteWholeFile(target, {FormatMaterialLibrary(record)});
}

}  // namespace NTZR
