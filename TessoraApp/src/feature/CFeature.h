#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "feature/CColour.h"
#include "feature/CTZRGLWidgetBase.h"
#include "feature/FeatureIds.h"
#include "value/cref.h"
#include "value/cval.h"

class wxWindow;
class wxWindowDestroyEvent;
class wxMenu;
class wxSpinEvent;
class wxSpinDoubleEvent;
class CFeatureWidget;
class CTZRCheckBox;
class CTZRChoice;
class CTZRColorMapWindow;
class CTZRCtrlDouble;
class CTZRCtrlInt;
class CTZRCtrlText;

// One node of the application's feature tree: a command, panel, dialog,
// toggle or settings field. The root is the application object. A feature
// routes its windows' events up the tree (writing its bound value on the
// way), takes part in the two refresh walks after every worker result, and
// is the registry that lookups, hotkeys, help pages and scripts search.
//
// Runs on the GUI thread. Script and action threads only read the tree
// (lookups by id and scripting name, the echo line); the tree is built at
// start-up and not changed afterwards.
//
// A feature is a table value so that children can name it as their parent
// and a panel can keep dialog-local entries in its own table.
class CFeature : public NTZR::CVal {
 public:
  enum TYPE : int {
    TYPE_DEFAULT = 0,
    TYPE_BUTTON = 1,
    TYPE_TOGGLE = 2,
    TYPE_RADIO = 3,
    TYPE_INTEGER = 4,
    TYPE_REAL = 5,
    TYPE_STRING = 6,
    TYPE_SCRIPT_COMMAND = 7,
    TYPE_COLOR_MAP = 8,
    TYPE_COMPOSITE = 9,
  };

  using ChildMap = std::unordered_map<int, CFeature*>;

  CFeature();
  CFeature(const CFeature&) = delete;
  CFeature& operator=(const CFeature&) = delete;
  ~CFeature() override;

  // ---- Virtual operations ----------------------------------------------------

  // A worker result reached this feature; panels react here.
  virtual void OnDataChanged(NTZR::CRef changes);
  // Writes through the set binder; false (nothing written) when there is no
  // set binder or it is not a CBinder. Binder errors propagate.
  virtual bool SetValue(const NTZR::CVal& value);
  // Pushes bound values into the windows; nothing here.
  virtual void UpdateWidgets();
  // True when this disabled or hidden feature has already had its one last
  // data update. Throws the value tree's bad-type exception when a show or
  // enable binder does not hold a bool.
  virtual bool SkipDataUpdate();
  // Writes the help page to the settings folder and opens it.
  virtual void ShowHelp();
  // The command rule: stop and exit raise the stop request while a script
  // runs; while busy every other id is dropped; a bound feature writes its
  // value; then the event climbs to the parent.
  virtual void OnCommandEvent(wxCommandEvent& event);
  virtual void OnSpinEvent(wxSpinEvent& event);
  virtual void OnSpinDoubleEvent(wxSpinDoubleEvent& event);
  virtual void OnChoiceEvent(wxCommandEvent& event);
  // An image tag for the help page; empty here.
  virtual std::string GetHelpImageHtml(const std::string& folder);
  // Stores the current hotkey and, unless the tooltip flag is cleared,
  // rewrites the tooltip of every window of the feature.
  virtual void SetHotkey(const std::string& key);

  // Creates this feature's own window: a panel for modes 0 to 2 (0 the whole
  // panel, 1 and 2 the parts of a panel shown in two places), a floating tool
  // frame for mode 3 and above. The window gets the feature's tooltip and
  // help and joins its window list. Panels call this first and lay their
  // controls out in the result.
  virtual wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                            const wxString& name);

  // ---- Add operations ----------------------------------------------------------
  // Each makes a CFeatureWidget child with the id and id name (a TZRID_ text
  // from which the scripting name is derived) and the fields given; a bound
  // one reads and writes through the binder, and a CCustomBinder learns the
  // id it serves. Called at start-up, before any window exists.

  CFeatureWidget& AddButton(int id, const wxString& idName, const wxString& label,
                            const wxString& hotkey, const wxString& help, int iconRow,
                            int iconColumn);
  CFeatureWidget& AddColorMap(int id, const wxString& idName, const ColourMapProvider& provider,
                              const wxString& label, const wxString& help);
  CFeatureWidget& AddScriptCommand(int id, const wxString& idName, const wxString& label,
                                   const wxString& help, const NTZR::CVal& defaultParameters);
  // Adopts feature (kind Composite) under the id; its other fields stay as its
  // constructor set them.
  CFeature& AddComposite(int id, const wxString& idName, CFeature* feature);
  CFeatureWidget& AddRealValue(int id, const wxString& idName, const NTZR::CRef& binder,
                               const wxString& label, const wxString& help, double min, double max,
                               double sliderMin, double sliderMax, double step);
  CFeatureWidget& AddInteger(int id, const wxString& idName, const wxString& label,
                             const wxString& help, int min, int max, int sliderMin, int sliderMax);
  CFeatureWidget& AddBoundInteger(int id, const wxString& idName, const NTZR::CRef& binder,
                                  const wxString& label, const wxString& help, int min, int max,
                                  int sliderMin, int sliderMax);
  CFeatureWidget& AddRadio(int id, const wxString& idName, const NTZR::CRef& binder,
                           const wxString& label, const wxString& hotkey, const wxString& help,
                           int iconRow, int iconColumn);
  CFeatureWidget& AddString(int id, const wxString& idName, const NTZR::CRef& binder,
                            const wxString& label, const wxString& help);
  CFeatureWidget& AddToggle(int id, const wxString& idName, const wxString& label,
                            const wxString& hotkey, const wxString& help, int iconRow,
                            int iconColumn);
  CFeatureWidget& AddBoundToggle(int id, const wxString& idName, const NTZR::CRef& binder,
                                 const wxString& label, const wxString& hotkey,
                                 const wxString& help, int iconRow, int iconColumn);

  // ---- Window makers -------------------------------------------------------------
  // Each makes one control for the direct child with the id (the control's
  // window id), binds the control's event for that id to the child's event
  // operation, gives it the child's tooltip and help, and records it in the
  // child's window list. A missing id throws NTZR::CEx "Feature to set
  // doesn't exist."; a child that is not a CFeatureWidget, std::bad_cast.
  // A default size lets the control choose.

  // A Toggle or Radio child gets an image CTZRToggleButton, any other an
  // image CTZRButton, with the child's icon; a default size is 32 x 32.
  wxWindow* NewBitmapButton(wxWindow* parent, int id, const wxSize& size = wxDefaultSize,
                            int style = 0, const wxString& label = wxEmptyString);
  // A text toggle (Toggle or Radio child) or push button; an empty label
  // shows the child's long name.
  wxWindow* NewButton(wxWindow* parent, int id, const wxString& label = wxEmptyString,
                      const wxSize& size = wxDefaultSize, int style = 0);
  // Toggle children only (else NTZR::CEx); style 0 becomes 1.
  CTZRCheckBox* NewCheckBox(wxWindow* parent, int id, const wxString& label = wxEmptyString,
                            const wxSize& size = wxDefaultSize, int style = 0);
  // Style 0 becomes 1.
  CTZRChoice* NewChoice(wxWindow* parent, int id, const wxArrayString& choices,
                        const wxString& label = wxEmptyString, const wxSize& size = wxDefaultSize,
                        int style = 0);
  // Holds a copy of the child's colour-map provider; no event, tip or help.
  CTZRColorMapWindow* NewColorMapWindow(wxWindow* parent, int id,
                                        const wxString& label = wxEmptyString);
  CTZRCtrlDouble* NewCtrlDouble(wxWindow* parent, int id, const wxSize& size = wxDefaultSize,
                                int style = 0, const wxString& label = wxEmptyString);
  CTZRCtrlInt* NewCtrlInt(wxWindow* parent, int id, const wxSize& size = wxDefaultSize,
                          int style = 0, const wxString& label = wxEmptyString);
  // String children only (else NTZR::CEx); an empty label shows the long name.
  CTZRCtrlText* NewCtrlText(wxWindow* parent, int id, const wxString& label = wxEmptyString,
                            const wxSize& size = wxDefaultSize, int style = 0);
  // A titled panel whose pin is the toggle child (a CFeatureWidget): the
  // content child is shown exactly while the toggle is on. The size is not
  // used.
  wxWindow* NewPanel(int orientation, wxWindow* parent, const wxString& title, int contentId,
                     int toggleId, int style, const wxSize& size, int flags, int border);
  // A "?" button (window id 41) that opens this feature's help page.
  wxWindow* NewHelpButton(wxWindow* parent);
  // Appends the feature with the id (anywhere in this subtree) to the menu:
  // a Button as a normal item, a Toggle as a check item, a Radio as a radio
  // item, labelled as MakeMenuItemLabel says; any other kind appends
  // nothing. Throws NTZR::CEx "Feature to set doesn't exist." for an
  // unknown id.
  void AppendMenuItem(int id, wxMenu* menu);
  // "name\thotkey": the hotkey in the menu's accelerator column. A bare
  // arrow key, which GTK refuses as an accelerator (and needs for moving
  // through an open menu), is shown after the name instead: "name (UP)".
  static wxString MakeMenuItemLabel(const wxString& name, const wxString& hotkey);

  // Adds the window to the window list; the entry goes when the toolkit
  // destroys the window, so refreshes only meet live windows.
  void RecordWindow(wxWindow* window);

  // ---- Tree ------------------------------------------------------------------

  // Makes this the child's parent and enters it under its id (set before the
  // call); a child that is not a window is owned and deleted with this one.
  // A second child with the same id replaces the entry.
  void AddChild(CFeature* child);
  // f on this feature, then on each child's subtree (pre-order).
  void Walk(const std::function<void(const CFeature&)>& f) const;
  const ChildMap& GetChildren() const { return m_children; }
  // The children in the order they were first added (a replaced child takes
  // its predecessor's place): the order of listings of the application's
  // commands and panels.
  std::vector<CFeature*> GetChildrenInRegistrationOrder() const;
  // Gives up every GL widget of the list (a canvas that still names one
  // keeps it until its next rebuild, see CTZRGLWidgetBase) and empties it.
  void DeleteGLWidgets();
  // The two refresh walks after a worker result, in this order.
  void UpdateDataRecursive(NTZR::CRef changes);
  void UpdateUIRecursive();

  // ---- Lookups (children) ----------------------------------------------------

  // Throws NTZR::CEx "Feature to set doesn't exist." when no child has the id.
  CFeature* GetFeatureToSet(int id);
  // Throws NTZR::CEx "Feature to get doesn't exist." when no child has the id.
  const CFeature* GetFeatureToGet(int id) const;
  // The id of the first child whose scripting name equals name exactly;
  // 5002 when none does.
  int GetChildIdByScriptingName(const wxString& name) const;
  const CFeature* GetChildByScriptingName(const wxString& name) const;

  // ---- Lookups (subtree, pre-order) -------------------------------------------

  std::vector<CFeature*> FindFeatsRecursive(int id) const;
  // Null when none; throws NTZR::CEx when two or more have the id.
  CFeature* FindFeatRecursive(int id) const;
  // The feature whose windows hold the window, else that of its nearest
  // parent window; null when none. Throws when two features hold one window.
  CFeature* FindFeatByWindow(wxWindow* window) const;
  std::vector<CFeature*> FindFeatsByHotkey(const wxString& key) const;
  // The one feature a key press means: the only one with the key, or, among
  // several, the nearest in the tree to the feature of the event's window.
  CFeature* FindFeatByHotkey(const wxString& key, wxWindow* window) const;
  std::unordered_map<int, CFeature*> GetFeaturesById() const;
  std::map<int, CFeature*> GetFeaturesSortedById() const;
  std::map<std::string, CFeature*> GetFeaturesByIdName() const;

  // ---- Names and texts -------------------------------------------------------

  // "TZRID_CMD_GET_AS_STRING" -> "TzrGetAsString".
  static wxString MakeScriptingName(const wxString& idName);
  static std::string GetTypeName(int type);
  std::string GetToolTip() const;
  wxString GetHelpWithShortcut() const;
  // scripting name + "(" + parameters in display form + ")\n".
  std::string ToScriptLine(const NTZR::CVal& parameters) const;
  std::string GetHelpHtml(const std::string& imageFolder);
  wxString GetScriptingHelpHtml() const;

  // ---- Fields ----------------------------------------------------------------

  int m_id = TZRID_NO_FEATURE_ID;
  int m_type = TYPE_DEFAULT;
  wxString m_scriptingName = "DefaultScriptingName";
  wxString m_idName;
  wxString m_longName = "DefaultName";
  wxString m_help = "No help defined for this feature";
  wxString m_defaultHotkey;
  wxString m_hotkey;
  NTZR::CVal m_defaultParameters;
  bool m_inMenu = false;
  NTZR::CRef m_valueBinder;
  NTZR::CRef m_setBinder;
  NTZR::CRef m_showBinder;
  NTZR::CRef m_enableBinder;
  // Not owned: the toolkit destroys windows with their parents. Windows
  // recorded with RecordWindow leave the list when they are destroyed.
  std::vector<wxWindow*> m_windows;
  std::unordered_map<int, std::unique_ptr<CFeature>> m_ownedChildren;
  // The feature's in-viewport widgets, in drawing order; owned.
  std::list<CTZRGLWidgetPtr> m_glWidgets;
  bool m_skipMemory = false;
  bool m_toolTipFollowsHotkey = true;
  ChildMap m_children;
  // Child ids in the order they were first added.
  std::vector<int> m_registrationOrder;
  int m_itemBorder = 2;
  int m_margin = 5;
  int m_boxBorder = 3;

 private:
  void VisitFeatures(const std::function<void(CFeature&)>& f) const;
  void OnWindowDestroyed(wxWindowDestroyEvent& event);

  // The live windows whose destruction this feature watches (RecordWindow).
  std::vector<wxWindow*> m_watchedWindows;
  // The direct child with the id as a CFeatureWidget (see the makers).
  CFeatureWidget& GetWidgetToSet(int id);
};

// Whether two key texts ("Ctrl-R", "Ctrl+R") name the same key.
bool IsSameHotkey(const wxString& a, const wxString& b);
// The number of parent links between two nodes of the value tree.
int GetTreeDistance(const NTZR::CVal* a, const NTZR::CVal* b);
