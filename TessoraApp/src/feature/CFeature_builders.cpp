// The Add operations that declare a feature's children, the feature's own
// window, menu items and the window list.
#include "feature/CFeature.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "value/cex.h"

namespace {

// A custom binder's function objects need to know the feature they serve.
void TellCustomBinder(const NTZR::CRef& binder, int id) {
  // Binders of other kinds have no field for the id, so a failed cast simply leaves them as they
  // are.
  if (auto* custom = dynamic_cast<CCustomBinder*>(binder.Get())) custom->m_featureId = id;
}

// The fields every Add operation sets, in the order they are set.
struct SWidgetFields {
  int id = 0;
  wxString idName;
  int type = CFeature::TYPE_DEFAULT;
  wxString label;
  wxString help;
  // Stays empty for features without a bound value; Attach then sets neither binder member.
  NTZR::CRef binder;
};

// The new widget is in no tree yet. Callers fill in the fields of their own kind and then pass it
// to Attach, which links it to the parent.
CFeatureWidget* NewWidget(const SWidgetFields& fields) {
  if (fields.binder) TellCustomBinder(fields.binder, fields.id);
  auto* widget = new CFeatureWidget();
  widget->m_id = fields.id;
  widget->m_type = fields.type;
  widget->m_longName = fields.label;
  widget->m_help = fields.help;
  return widget;
}

void SetHotkeyAndIcon(CFeatureWidget& widget, const wxString& hotkey, int iconRow, int iconColumn) {
  // Both start with the declared key. Menu labels, tooltips and hotkey lookups read m_hotkey, so
  // that is the one in force.
  widget.m_defaultHotkey = hotkey;
  widget.m_hotkey = hotkey;
  widget.m_iconRow = iconRow;
  widget.m_iconColumn = iconColumn;
}

void SetIntRanges(CFeatureWidget& widget, int min, int max, int sliderMin, int sliderMax) {
  widget.m_intMin = min;
  widget.m_intMax = max;
  widget.m_intSliderMin = sliderMin;
  widget.m_intSliderMax = sliderMax;
}

// Binders, id name and attachment: the last steps of every Add operation.
CFeatureWidget& Attach(CFeature& parent, CFeatureWidget* widget, const SWidgetFields& fields) {
  // One handle goes into both members, so the value UpdateWidgets shows and the one behind
  // m_setBinder belong to the same binder.
  if (fields.binder) {
    widget->m_valueBinder = fields.binder;
    widget->m_setBinder = fields.binder;
  }
  widget->m_idName = fields.idName;
  // Id, type and names are all in place before AddChild, so the parent receives a child that can
  // already be found by id or scripting name.
  widget->m_scriptingName = CFeature::MakeScriptingName(fields.idName);
  parent.AddChild(widget);
  return *widget;
}

// The commands a user triggers: buttons, toggles and radios, with hotkeys
// and icons.
CFeatureWidget& AddCommandWidget(CFeature& parent, const SWidgetFields& fields,
                                 const wxString& hotkey, int iconRow, int iconColumn) {
  CFeatureWidget* widget = NewWidget(fields);
  SetHotkeyAndIcon(*widget, hotkey, iconRow, iconColumn);
  return Attach(parent, widget, fields);
}

}  // namespace

// ---- Add operations -------------------------------------------------------------------

CFeatureWidget& CFeature::AddButton(int id, const wxString& idName, const wxString& label,
                                    const wxString& hotkey, const wxString& help, int iconRow,
                                    int iconColumn) {
  // The empty braces at the end stand for a null binder: a button triggers something but holds no
  // value, so UpdateWidgets has nothing to push into it.
  return AddCommandWidget(*this, {id, idName, TYPE_BUTTON, label, help, {}}, hotkey, iconRow,
                          iconColumn);
}

CFeatureWidget& CFeature::AddColorMap(int id, const wxString& idName,
                                      const ColourMapProvider& provider, const wxString& label,
                                      const wxString& help) {
  const SWidgetFields fields{id, idName, TYPE_COLOR_MAP, label, help, {}};
  CFeatureWidget* widget = NewWidget(fields);
  // NewColorMapWindow and UpdateWidgets take the provider from the feature, so it is stored here
  // and not in any window.
  widget->m_colourMapProvider = provider;
  return Attach(*this, widget, fields);
}

CFeatureWidget& CFeature::AddScriptCommand(int id, const wxString& idName, const wxString& label,
                                           const wxString& help,
                                           const NTZR::CVal& defaultParameters) {
  const SWidgetFields fields{id, idName, TYPE_SCRIPT_COMMAND, label, help, {}};
  CFeatureWidget* widget = NewWidget(fields);
  // GetScriptingHelpHtml prints these: a table with its entries, another value by its type name,
  // and nothing when the type is TYPE_NONE.
  widget->m_defaultParameters = defaultParameters;
  return Attach(*this, widget, fields);
}

// Links a feature the caller has built, which may be of any subclass, instead of making a
// CFeatureWidget. It must not be null, as its fields are written at once. Label and help are not
// set here, so the feature brings its own. The window makers go through GetWidgetToSet and throw
// for such a child unless it happens to be a CFeatureWidget.
CFeature& CFeature::AddComposite(int id, const wxString& idName, CFeature* feature) {
  feature->m_type = TYPE_COMPOSITE;
  feature->m_id = id;
  feature->m_idName = idName;
  feature->m_scriptingName = MakeScriptingName(idName);
  AddChild(feature);
  return *feature;
}

CFeatureWidget& CFeature::AddRealValue(int id, const wxString& idName, const NTZR::CRef& binder,
                                       const wxString& label, const wxString& help, double min,
                                       double max, double sliderMin, double sliderMax,
                                       double step) {
  const SWidgetFields fields{id, idName, TYPE_REAL, label, help, binder};
  CFeatureWidget* widget = NewWidget(fields);
  // The limits are only stored here. NewCtrlDouble later gives min, max and step to the control's
  // constructor and the slider pair to its slider setters, so a slider can cover a narrower span
  // than the field accepts.
  widget->m_min = min;
  widget->m_max = max;
  widget->m_sliderMin = sliderMin;
  widget->m_sliderMax = sliderMax;
  widget->m_step = step;
  return Attach(*this, widget, fields);
}

CFeatureWidget& CFeature::AddInteger(int id, const wxString& idName, const wxString& label,
                                     const wxString& help, int min, int max, int sliderMin,
                                     int sliderMax) {
  // An empty handle means no binder: the integer keeps its ranges, but UpdateWidgets leaves its
  // controls at the value they have.
  return AddBoundInteger(id, idName, NTZR::CRef(), label, help, min, max, sliderMin, sliderMax);
}

CFeatureWidget& CFeature::AddBoundInteger(int id, const wxString& idName, const NTZR::CRef& binder,
                                          const wxString& label, const wxString& help, int min,
                                          int max, int sliderMin, int sliderMax) {
  const SWidgetFields fields{id, idName, TYPE_INTEGER, label, help, binder};
  CFeatureWidget* widget = NewWidget(fields);
  SetIntRanges(*widget, min, max, sliderMin, sliderMax);
  return Attach(*this, widget, fields);
}

CFeatureWidget& CFeature::AddRadio(int id, const wxString& idName, const NTZR::CRef& binder,
                                   const wxString& label, const wxString& hotkey,
                                   const wxString& help, int iconRow, int iconColumn) {
  return AddCommandWidget(*this, {id, idName, TYPE_RADIO, label, help, binder}, hotkey, iconRow,
                          iconColumn);
}

CFeatureWidget& CFeature::AddString(int id, const wxString& idName, const NTZR::CRef& binder,
                                    const wxString& label, const wxString& help) {
  const SWidgetFields fields{id, idName, TYPE_STRING, label, help, binder};
  return Attach(*this, NewWidget(fields), fields);
}

CFeatureWidget& CFeature::AddToggle(int id, const wxString& idName, const wxString& label,
                                    const wxString& hotkey, const wxString& help, int iconRow,
                                    int iconColumn) {
  // Unbound form of the toggle: with an empty handle UpdateWidgets does not touch its state, so
  // whoever owns the control has to set it.
  return AddBoundToggle(id, idName, NTZR::CRef(), label, hotkey, help, iconRow, iconColumn);
}

CFeatureWidget& CFeature::AddBoundToggle(int id, const wxString& idName, const NTZR::CRef& binder,
                                         const wxString& label, const wxString& hotkey,
                                         const wxString& help, int iconRow, int iconColumn) {
  return AddCommandWidget(*this, {id, idName, TYPE_TOGGLE, label, help, binder}, hotkey, iconRow,
                          iconColumn);
}

// ---- The feature's own window, menu items, window list ----------------------------------

wxWindow* CFeature::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                            const wxString& name) {
  wxWindow* window = nullptr;
  // Modes up to 2 give a panel embedded in the parent, higher ones a small tool frame that floats
  // above it. The name argument is the window name of the panel but the visible title of the
  // frame.
  if (mode <= 2) {
    window = new wxPanel(parent, id, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE, name);
  } else {
    window = new wxFrame(
        parent, id, name, wxDefaultPosition, size,
        wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT,
        "frame");
  }
  window->SetToolTip(wxString::FromUTF8(GetToolTip()));
  window->SetHelpText(m_help);
  // From here on FindFeatByWindow can lead from this window, or from an unrecorded one inside it,
  // back to the feature.
  RecordWindow(window);
  return window;
}

void CFeature::AppendMenuItem(int id, wxMenu* menu) {
  // Looks through the whole visited tree, not just the direct children, so an item can stand for a
  // deeper feature. An id present twice throws inside the lookup, before the menu is changed.
  CFeature* feature = FindFeatRecursive(id);
  if (feature == nullptr) throw NTZR::CEx("Feature to set doesn't exist.");
  feature->m_inMenu = true;
  // The found feature is the receiver, not the one whose method this is, so a command from the
  // menu arrives at the same handler as a click on that feature's button.
  menu->Bind(wxEVT_MENU, &CFeature::OnCommandEvent, feature, id);
  const wxString text = MakeMenuItemLabel(feature->m_longName, feature->m_hotkey);
  switch (feature->m_type) {
    case TYPE_BUTTON:
      menu->Append(id, text, feature->m_help);
      break;
    case TYPE_TOGGLE:
      menu->AppendCheckItem(id, text, feature->m_help);
      break;
    case TYPE_RADIO:
      // wxWidgets groups neighbouring radio items, so the order of the calls decides which of them
      // exclude one another; another kind of item in between starts a new group.
      menu->AppendRadioItem(id, text, feature->m_help);
      break;
    default:
      // Other kinds get no menu item, so the flag set above is taken back.
      feature->m_inMenu = false;
      break;
  }
}

// Builds the item text so that wxWidgets registers the hotkey, except for arrow keys without
// modifiers. Text after a tab becomes a menu accelerator, and a bare arrow registered that way
// would be taken from the control that has the focus. "Next" with "Up" therefore becomes "Next
// (Up)", which only shows the key, while "Next" with "Ctrl+Up" has a modifier flag and takes the
// tab form.
wxString CFeature::MakeMenuItemLabel(const wxString& name, const wxString& hotkey) {
  wxAcceleratorEntry key;
  if (!hotkey.empty() && key.FromString(hotkey) && key.GetFlags() == wxACCEL_NORMAL) {
    switch (key.GetKeyCode()) {
      case WXK_UP:
      case WXK_DOWN:
      case WXK_LEFT:
      case WXK_RIGHT:
      case WXK_NUMPAD_UP:
      case WXK_NUMPAD_DOWN:
      case WXK_NUMPAD_LEFT:
      case WXK_NUMPAD_RIGHT:
        return name + " (" + hotkey + ")";
      default:
        break;
    }
  }
  return name + "\t" + hotkey;
}

void CFeature::RecordWindow(wxWindow* window) {
  // Each call adds an entry here, but m_watchedWindows holds a window once, so the destroy handler
  // is bound once. A window recorded twice has two entries in this list and one there.
  m_windows.push_back(window);
  if (std::find(m_watchedWindows.begin(), m_watchedWindows.end(), window) !=
      m_watchedWindows.end()) {
    return;
  }
  m_watchedWindows.push_back(window);
  window->Bind(wxEVT_DESTROY, &CFeature::OnWindowDestroyed, this);
}

void CFeature::OnWindowDestroyed(wxWindowDestroyEvent& event) {
  // A child's destroy event may travel up to a recorded parent: only the
  // window that goes leaves the list.
  auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
  // A window not on the watched list, or an event object that is no window at all, changes
  // nothing.
  if (std::find(m_watchedWindows.begin(), m_watchedWindows.end(), window) ==
      m_watchedWindows.end()) {
    event.Skip();
    return;
  }
  // Erasing by value drops every entry of the window, also when it was recorded more than once.
  // Without this UpdateWidgets and FindFeatByWindow would follow a pointer to a destroyed window.
  std::erase(m_watchedWindows, window);
  std::erase(m_windows, window);
  // Skipping passes the event on, so other features that recorded the same window can clean their
  // lists too.
  event.Skip();
}
