// Lookups, scripting names and the texts that describe a feature.
#include "feature/CFeature.h"

#include <sstream>

#include <wx/accel.h>
#include <wx/window.h>

#include "feature/CAppHost.h"
#include "value/cex.h"

// Looks among direct children only and throws for an unknown id, so callers such as GetWidgetToSet
// use the result without a null test.
CFeature* CFeature::GetFeatureToSet(int id) {
  auto found = m_children.find(id);
  if (found == m_children.end()) throw NTZR::CEx("Feature to set doesn't exist.");
  return found->second;
}

const CFeature* CFeature::GetFeatureToGet(int id) const {
  auto found = m_children.find(id);
  if (found == m_children.end()) throw NTZR::CEx("Feature to get doesn't exist.");
  return found->second;
}

int CFeature::GetChildIdByScriptingName(const wxString& name) const {
  for (const auto& [id, child] : m_children) {
    // The comparison is case-sensitive, and the first match in the order of m_children wins if two
    // children share a name.
    if (child->m_scriptingName == name) return id;
  }
  return TZRID_NO_FEATURE_ID;
}

const CFeature* CFeature::GetChildByScriptingName(const wxString& name) const {
  // An unknown name arrives here as TZRID_NO_FEATURE_ID. No child may be registered under that id,
  // because the throw for unknown names depends on its not being found.
  return GetFeatureToGet(GetChildIdByScriptingName(name));
}

std::vector<CFeature*> CFeature::FindFeatsRecursive(int id) const {
  std::vector<CFeature*> found;
  VisitFeatures([&](CFeature& feature) {
    if (feature.m_id == id) found.push_back(&feature);
  });
  return found;
}

CFeature* CFeature::FindFeatRecursive(int id) const {
  std::vector<CFeature*> found = FindFeatsRecursive(id);
  if (found.empty()) return nullptr;
  // An id used twice is an error here and not a silent choice of the first; callers that expect
  // several use FindFeatsRecursive.
  if (found.size() > 1) {
    throw NTZR::CEx("FindFeatRecursive: The feature '" +
                    std::string(found.front()->m_longName.utf8_str()) +
                    "' is present more than one time. Use FindFeatsRecursive instead or remove "
                    "one of them.");
  }
  return found.front();
}

// Climbs from the window through its parents until one is recorded by a feature. An event from the
// inner text field of a number control thus leads to the feature that recorded the control. A null
// window, or a chain with no recorded window, gives nullptr.
CFeature* CFeature::FindFeatByWindow(wxWindow* window) const {
  for (; window != nullptr; window = window->GetParent()) {
    std::vector<CFeature*> found;
    VisitFeatures([&](CFeature& feature) {
      for (wxWindow* own : feature.m_windows) {
        if (own == window) {
          found.push_back(&feature);
          // One hit per feature is enough: a window recorded twice by the same feature would
          // otherwise look like two features sharing it.
          break;
        }
      }
    });
    if (found.size() > 1) {
      throw NTZR::CEx("FindFeatByWindow: Two features reference the same window'");
    }
    if (found.size() == 1) return found.front();
  }
  return nullptr;
}

std::vector<CFeature*> CFeature::FindFeatsByHotkey(const wxString& key) const {
  std::vector<CFeature*> found;
  VisitFeatures([&](CFeature& feature) {
    if (IsSameHotkey(feature.m_hotkey, key)) found.push_back(&feature);
  });
  return found;
}

CFeature* CFeature::FindFeatByHotkey(const wxString& key, wxWindow* window) const {
  // IsSameHotkey treats two empty texts as equal, so an empty key would match every feature that
  // has no hotkey.
  if (key.empty()) return nullptr;
  std::vector<CFeature*> candidates = FindFeatsByHotkey(key);
  if (candidates.empty()) return nullptr;
  // A key used by one feature works from any window; the window matters only when several share
  // the key.
  if (candidates.size() == 1) return candidates.front();
  // Several candidates and no window to measure from: nothing is chosen, and this is not treated
  // as an error.
  if (window == nullptr) return nullptr;
  const CFeature* origin = FindFeatByWindow(window);
  if (origin == nullptr) throw NTZR::CEx("Associated feature to the event window not found");
  CFeature* nearest = nullptr;
  int nearestDistance = 0;
  for (CFeature* candidate : candidates) {
    const int distance = GetTreeDistance(candidate, origin);
    // The strict comparison keeps the candidate visited first when two are equally near.
    if (nearest == nullptr || distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  return nearest;
}

std::unordered_map<int, CFeature*> CFeature::GetFeaturesById() const {
  std::unordered_map<int, CFeature*> map;
  // If an id occurs more than once, the feature visited last stays in the map; the same holds for
  // the two maps below.
  VisitFeatures([&](CFeature& feature) { map[feature.m_id] = &feature; });
  return map;
}

std::map<int, CFeature*> CFeature::GetFeaturesSortedById() const {
  std::map<int, CFeature*> map;
  VisitFeatures([&](CFeature& feature) { map[feature.m_id] = &feature; });
  return map;
}

std::map<std::string, CFeature*> CFeature::GetFeaturesByIdName() const {
  std::map<std::string, CFeature*> map;
  VisitFeatures(
      [&](CFeature& feature) { map[std::string(feature.m_idName.utf8_str())] = &feature; });
  return map;
}

namespace {

wxAcceleratorEntry ParseHotkey(const wxString& text) {
  wxAcceleratorEntry entry;
  if (!entry.FromString(text)) entry = wxAcceleratorEntry();
  return entry;
}

}  // namespace

// Compares the parsed keys and not the spelling, so "Ctrl+S" equals "ctrl-S". Empty texts are
// settled first: two empty ones are equal, and an empty one never equals a filled one.
bool IsSameHotkey(const wxString& a, const wxString& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  const wxAcceleratorEntry first = ParseHotkey(a);
  const wxAcceleratorEntry second = ParseHotkey(b);
  return first.GetFlags() == second.GetFlags() && first.GetKeyCode() == second.GetKeyCode() &&
         first.GetCommand() == second.GetCommand();
}

// Counts the steps from a to b through their nearest common ancestor. The chain from a upwards is
// stored so that an index is the distance from a; then b climbs until it meets the chain. For two
// siblings the parent has index 1 and is reached after one step from b, giving 2; a node and
// itself give 0.
int GetTreeDistance(const NTZR::CVal* a, const NTZR::CVal* b) {
  std::vector<const NTZR::CVal*> chainOfA;
  for (const NTZR::CVal* node = a; node != nullptr; node = node->GetParent()) {
    chainOfA.push_back(node);
  }
  int countOfB = 0;
  for (const NTZR::CVal* node = b; node != nullptr; node = node->GetParent(), ++countOfB) {
    for (std::size_t distance = 0; distance < chainOfA.size(); ++distance) {
      if (chainOfA[distance] == node) return countOfB + static_cast<int>(distance);
    }
  }
  // No common ancestor: the result is the length of both chains together, such as 5 for chains of
  // 2 and 3 nodes.
  return countOfB + static_cast<int>(chainOfA.size());
}

// Turns an id name into capitalised words without underscores. "TZRID_CMD_MESH_CUT" first becomes
// "TZR_MESH_CUT", then "TzrMeshCut": a letter at the start or after an underscore is taken as
// written, the others from the lowered copy. A name in small letters gains no capitals, so
// "mesh_cut" gives "meshcut".
wxString CFeature::MakeScriptingName(const wxString& idName) {
  wxString replaced = idName;
  // The false argument limits the replacement to the first occurrence.
  replaced.Replace("TZRID_CMD_", "TZR_", false);
  const wxString lower = replaced.Lower();
  wxString name;
  bool marked = true;  // the first character is taken as written
  for (std::size_t i = 0; i < replaced.length(); ++i) {
    const wxUniChar c = replaced[i];
    if (c == '_') {
      marked = true;
      continue;
    }
    name += marked ? c : lower[i];
    marked = false;
  }
  return name;
}

std::string CFeature::GetTypeName(int type) {
  switch (type) {
    case TYPE_DEFAULT:
      return "Default";
    case TYPE_BUTTON:
      return "Button";
    case TYPE_TOGGLE:
      return "Toggle";
    case TYPE_RADIO:
      return "Radio";
    case TYPE_INTEGER:
      return "Integer";
    case TYPE_REAL:
      return "Real Value";
    case TYPE_STRING:
      return "String";
    case TYPE_SCRIPT_COMMAND:
      return "Script Command";
    case TYPE_COMPOSITE:
      return "Composite";
    default:
      return {};
  }
}

std::string CFeature::GetToolTip() const {
  const std::string name(m_longName.utf8_str());
  const std::string help(m_help.utf8_str());
  if (m_hotkey.empty()) return name + "\n\n" + help;
  return name + " (Hotkey: " + std::string(m_hotkey.utf8_str()) + ")" + "\n\n" + help;
}

wxString CFeature::GetHelpWithShortcut() const {
  if (m_hotkey.empty()) return m_help;
  return m_help + " (Shortcut : " + m_hotkey + ")";
}

// Writes a call as a script line, for example TzrMeshCut(...) with the parameters between the
// brackets and a newline at the end.
std::string CFeature::ToScriptLine(const NTZR::CVal& parameters) const {
  std::ostringstream line;
  line << m_scriptingName.utf8_str() << "(";
  parameters.WriteValue(line, 1);
  line << ")\n";
  return line.str();
}

wxString CFeature::GetScriptingHelpHtml() const {
  std::ostringstream html;
  html << "<h5>" << m_scriptingName.utf8_str() << "</h5>";
  if (!m_help.empty()) html << "<i>" << m_help.utf8_str() << "</i><br>\n";
  html << "<b>Long Name:</b> " << m_longName.utf8_str() << "<br>\n";
  html << "<b>UI Type:</b> " << GetTypeName(m_type) << "<br>\n";
  if (!m_hotkey.empty()) html << "<b>ShortCut:</b> " << m_hotkey.utf8_str() << "<br>\n";
  if (m_defaultParameters.GetType() != NTZR::CVal::TYPE_NONE) {
    html << "<h6>Parameters:</h6>\n";
    if (m_defaultParameters.IsTable()) {
      html << "<table>";
      m_defaultParameters.GetTable().WriteHtml(html, 0);
      html << "</table>\n";
    } else {
      html << NTZR::CVal::TypeName(m_defaultParameters.GetType()) << "<br>\n";
    }
  }
  // Every text went into the stream as UTF-8, so the whole is decoded once here.
  return wxString::FromUTF8(html.str());
}
