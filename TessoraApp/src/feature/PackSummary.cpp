/*
 * Builds the label in a single pass, appending one piece for each setting found in the pack table
 * and turning values into text through the tree's own ToString.
 */
#include "feature/PackSummary.h"

#include <array>

namespace {

std::string ValueText(const NTZR::CVal& pack, const char* key) {
  return pack.GetNode(key)->ToString();
}

// The pre-orientation mode's mark; an unknown mode has none.
const char* RotateModeText(int mode) {
  static constexpr std::array<const char*, 6> kTexts = {".  ", "H ", "V ", "X ", "Y ", "Z "};
  // The range test comes before the index, so 1 gives "H " while -1 or 6 gives an empty text.
  return mode >= 0 && mode < static_cast<int>(kTexts.size()) ? kTexts[mode] : "";
}

}  // namespace

std::string GetPackSummary(const NTZR::CVal& pack) {
  std::string text = " ";
  if (pack.Exists("Resolution")) text += "Q" + ValueText(pack, "Resolution");
  if (pack.Exists("MaxMutations")) text += "M" + ValueText(pack, "MaxMutations");
  if (pack.Exists("MarginSize")) text += "Margin " + ValueText(pack, "MarginSize");
  if (pack.IsEnabled("Stacked")) text += "Stack ";
  // Three outcomes: an enabled entry gives "Box ", one that exists but is not enabled gives
  // "Frontier ", and a missing one adds nothing.
  if (pack.IsEnabled("BBoxMode"))
    text += "Box ";
  else if (pack.Exists("BBoxMode"))
    text += "Frontier ";
  if (pack.Exists("Rotate.Mode")) text += RotateModeText(pack.GetIntByPath("Rotate.Mode"));
  if (pack.Exists("Rotate.Step")) text += "Step=" + ValueText(pack, "Rotate.Step") + " ";
  if (pack.Exists("Rotate.Min")) text += "min=" + ValueText(pack, "Rotate.Min") + " ";
  if (pack.Exists("Rotate.Max")) text += "Max=" + ValueText(pack, "Rotate.Max") + " ";
  return text;
}
