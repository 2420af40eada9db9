#include "shell/CFeatureKeyboardMouseCustomizer.h"

#include <string>

#include "feature/CFeature.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CMouseBindingTable.h"
#include "shell/CTaskDataTreeChange.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

constexpr const char* kPresetModeKey = "MousePresetMode";
constexpr const char* kPresetKey = "MousePreset";
constexpr const char* kHotkeysKey = "Hotkeys";

bool HasHotkeyKind(const CFeature& feature) {
  return feature.m_type == CFeature::TYPE_BUTTON || feature.m_type == CFeature::TYPE_TOGGLE ||
         feature.m_type == CFeature::TYPE_RADIO;
}

std::int32_t TypeOf(const CRef& value) { return value ? value->GetType() : CVal::TYPE_NONE; }

void RequireType(const CRef& value, std::int32_t type, const std::string& name) {
  if (TypeOf(value) != type) throw CVal::CExBadType(name, type, TypeOf(value));
}

// A hotkey table is a table of strings.
void CheckHotkeysTypes(const CVal& hotkeys) {
  if (!hotkeys.IsTable()) throw CVal::CExBadType(kHotkeysKey, CVal::TYPE_TABLE, hotkeys.GetType());
  const NTZR::CTable& table = hotkeys.GetTable();
  for (auto entry = table.begin(); entry != table.end(); ++entry) {
    RequireType(*entry, CVal::TYPE_STRING, entry.Key());
  }
}

// The entry under exactly this key (no path), null when absent.
CRef FindEntry(const CVal& table, const char* key) {
  const int index = table.GetTable().Find(key);
  return index < 0 ? CRef() : table.GetTable().At(static_cast<std::size_t>(index));
}

// A preference change collected into the pending combination, echoed.
void CollectPreferenceChange(CApp& app, const std::string& path, const CRef& value) {
  app.RunCommand(TZRID_CMD_SET, CTaskDataTreeChangeParam(path, value, false, false), true);
}

}  // namespace

CRef CFeatureKeyboardMouseCustomizer::GetHotkeysTable(const CFeature& root, bool assignedOnly) {
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [id, feature] : root.GetFeaturesSortedById()) {
    if (!HasHotkeyKind(*feature) || feature->m_idName.empty()) continue;
    if (assignedOnly && feature->m_hotkey.empty()) continue;
    table->Add(feature->m_idName.utf8_string(), NTZR::NewVal(feature->m_hotkey.utf8_string()));
  }
  return table;
}

void CFeatureKeyboardMouseCustomizer::ApplyHotkeys(CApp& app, const CVal& hotkeys) {
  // Checked first: a bad entry must not leave every hotkey cleared.
  CheckHotkeysTypes(hotkeys);
  const std::map<std::string, CFeature*> features = app.GetFeaturesByIdName();
  for (const auto& [idName, feature] : features) app.SetFeatureHotkey(*feature, "", false);
  const NTZR::CTable& table = hotkeys.GetTable();
  for (auto entry = table.begin(); entry != table.end(); ++entry) {
    const auto found = features.find(entry.Key());
    if (found == features.end()) continue;
    app.SetFeatureHotkey(*found->second, (*entry)->GetString(), false);
  }
}

CRef CFeatureKeyboardMouseCustomizer::GetConfigTable(CApp& app) {
  const CVal& prefs = app.GetPrefs();
  CRef config = NTZR::NewValOfType(CVal::TYPE_TABLE);
  config->Add(kPresetModeKey, NTZR::NewVal(prefs.GetIntByPath("MousePresetMode")));
  config->Add(kPresetKey, CRef(prefs.Get("CustomMousePreset")->Clone()));
  config->Add(kHotkeysKey, GetHotkeysTable(app, true));
  return config;
}

void CFeatureKeyboardMouseCustomizer::ApplyConfigTable(CApp& app, const CVal& config, bool post) {
  if (!config.IsTable()) return;
  const CRef hotkeys = FindEntry(config, kHotkeysKey);
  const CRef preset = FindEntry(config, kPresetKey);
  const CRef presetMode = FindEntry(config, kPresetModeKey);
  // Every entry is checked before any is applied: a file with one bad entry
  // changes nothing.
  if (hotkeys) CheckHotkeysTypes(*hotkeys);
  if (preset) CMouseBindingTable::CheckTableTypes(*preset, kPresetKey);
  if (presetMode) RequireType(presetMode, CVal::TYPE_INT, kPresetModeKey);

  if (hotkeys) ApplyHotkeys(app, *hotkeys);
  if (preset) {
    CollectPreferenceChange(app, "Prefs.CustomMousePreset",
                            CMouseBindingTable::CopyKnownEntries(*preset));
  }
  if (presetMode) {
    CollectPreferenceChange(app, "Prefs.MousePresetMode", NTZR::NewVal(presetMode->GetInt()));
  }
  if (post) app.PostPendingCombo(0);
}
