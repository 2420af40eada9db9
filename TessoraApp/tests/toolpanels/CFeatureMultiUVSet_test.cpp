/*
 * Drives the UV sets panel the way a user would, by pressing its buttons, answering its name
 * dialog and double-clicking its list. A press either ends in a message box, which lands in the
 * recorded boxes, or issues a UV set command, which the tests read back as text. Once the command
 * has run, the list, the title and the name label are compared with the library's own state. The
 * fixture loads a mesh that has one set and remembers that set's name, since the name comes from
 * the file. The last test saves the sets to a file and reads them back.
 */
#include "toolpanels/CFeatureMultiUVSet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/meshfolder.h"
#include "testsupport/valuedescription.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeatureMultiUVSet;
using Box = std::pair<std::string, std::string>;

// Answers the name dialog of the title with the name (or cancels).
class CAnswerName : public wxExpectModalBase<wxTextEntryDialog, CAnswerName> {
 public:
  // The button is the dialog's result, so wxID_CANCEL plays a user who types a name and then backs
  // out.
  CAnswerName(const char* title, const char* name, int button = wxID_OK)
      : m_title(title), m_name(name), m_button(button) {}

 protected:
  // Runs in place of the modal loop, and the returned id becomes the result of ShowModal. The text
  // is set on a cancel too, so the cancel case shows that the panel goes by the button and not by
  // what was typed.
  int OnInvoked(wxTextEntryDialog* dialog) const override {
    EXPECT_EQ(dialog->GetTitle(), m_title);
    EXPECT_EQ(dialog->GetValue(), "") << "no default name";
    dialog->SetValue(m_name);
    return m_button;
  }

 private:
  wxString m_title;
  wxString m_name;
  int m_button;
};

// The UVs of every UV set by name.
std::map<std::string, std::vector<NTZR::CVector3>> SetUVs(const NTZR::CTessora& lib) {
  // The UVs stay in vertex order, so comparing two entries with == compares the sets vertex by
  // vertex.
  std::map<std::string, std::vector<NTZR::CVector3>> uvs;
  const NTZR::CTable& sets = lib.GetTableByPath("UVSets");
  for (auto it = sets.begin(); it != sets.end(); ++it) {
    const auto& mesh = static_cast<const NTZR::CMultiMeshUV&>(**it);
    // Indexing makes the entry even for a set without vertices, so the map's size equals the
    // number of sets.
    std::vector<NTZR::CVector3>& set = uvs[it.Key()];
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) set.push_back(mesh.GetVert(v).GetUVW());
  }
  return uvs;
}

// The UV sets panel of the program's registry, built in a titled panel of a
// frame as the main frame builds it, on a shared mesh.
class CFeatureMultiUVSetTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  // A skip in the base SetUp returns just from that function, so it has to be checked here before
  // the world is used. The panel is built before the mesh is loaded, so the load must reach a
  // panel that already exists.
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    TESSORA_REQUIRE_MESH_FOLDER();
    BuildInTitledPanel(Panel::FEATURE_ID, "Multi UV Sets");
    Load("suzanne_uv.obj");
  }

  // The cast to a reference throws std::bad_cast if the registry holds another type under this id,
  // so a wrong registration fails the test at once.
  Panel& UVSets() { return dynamic_cast<Panel&>(*world->App().GetFeatureToSet(Panel::FEATURE_ID)); }
  wxListBox& List() { return *UVSets().GetList(); }
  void Load(const std::string& file) {
    world->Load(file, true);
    first = world->App().GetLib().GetStringByPath("CurrentUVSetName");
    // An assertion in a helper leaves the helper alone; the calling test runs on with the failure
    // recorded.
    ASSERT_FALSE(first.empty());
  }
  // Keeps the order of the rows, so comparisons with it check the order as well as the names.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < List().GetCount(); ++i)
      entries.push_back(List().GetString(i).utf8_string());
    return entries;
  }
  void Choose(const std::string& name) { ASSERT_TRUE(List().SetStringSelection(name)) << name; }
  // Pressing a button clears what was recorded; so does a double click.
  void Press(int id) {
    world->App().boxes.clear();
    world->Press(Panel::FEATURE_ID, id);
  }
  void DoubleClick(const std::string& name) {
    Choose(name);
    world->App().issued.clear();
    world->App().boxes.clear();
    // The event is made by hand and no row is filled in, which is why the row is chosen in the
    // list beforehand.
    wxCommandEvent click(wxEVT_LISTBOX_DCLICK, List().GetId());
    click.SetEventObject(&List());
    List().GetEventHandler()->ProcessEvent(click);
    world->World().CollectUntilReady();
  }
  const std::vector<Box>& Boxes() { return world->App().boxes; }
  std::string Current() { return world->App().GetLib().GetStringByPath("CurrentUVSetName"); }
  // Checks the id and the echo flag, then gives the parameters as text, for example
  // {Mode="Create", Name="Set2"}. If nothing was issued, at() throws and the test fails there
  // instead of reading past the end.
  std::string IssuedUVSet(std::size_t i = 0) {
    const NTZRAppTest::SIssuedCommand& command = world->App().issued.at(i);
    EXPECT_EQ(command.id, TZRID_CMD_UVSET);
    EXPECT_TRUE(command.echo);
    return NTZR::NValueTest::Describe(*command.parameters);
  }

  // Name of the current set right after the latest Load. It is not updated when a test renames,
  // deletes or switches sets.
  std::string first;
};

TEST_F(CFeatureMultiUVSetTest, OneSetRefusesDeleteAndCopyOnceAnEntryIsChosen) {
  // The refusals below depend on the mesh having exactly one set.
  ASSERT_EQ(Entries(), std::vector<std::string>{first});
  for (const int button : {TZRID_MULTI_UV_SET_DELETE_UI, TZRID_MULTI_UV_SET_COPY_UI,
                           TZRID_MULTI_UV_SET_SET_CURRENT_UI}) {
    Press(button);
    EXPECT_TRUE(Boxes().empty()) << button << ": nothing chosen, nothing happens";
    EXPECT_TRUE(world->IssuedIds().empty());
  }
  // A refusal leaves the list and its selection alone, so this one choice serves all three
  // presses.
  Choose(first);
  const struct {
    int button;
    const char* text;
  } refusals[] = {
      {TZRID_MULTI_UV_SET_DELETE_UI, "Cannot delete the last UV Set."},
      {TZRID_MULTI_UV_SET_COPY_UI,
       "There is only one UV Set. Please create another UV Set before."},
      {TZRID_MULTI_UV_SET_SET_CURRENT_UI, "This UV Set is already current"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.text);
    Press(refusal.button);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{refusal.text, "Error"}}));
    EXPECT_TRUE(world->IssuedIds().empty());
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{first});
}

TEST_F(CFeatureMultiUVSetTest, CreateAsksTheNameAndTheRefreshShowsTheNewList) {
  // The macro runs the press with the answer hooked in and fails if the expected dialog does not
  // appear.
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_CREATE_UI), CAnswerName("New UV Set's Name", "Set2"));
  EXPECT_EQ(IssuedUVSet(), R"({Mode="Create", Name="Set2"})");
  EXPECT_TRUE(world->Errors().empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{first, "Set2"}));
  EXPECT_EQ(List().GetSelection(), wxNOT_FOUND) << "rebuilt with nothing chosen";
  // Creating a set does not switch to it: the title and the label still name the first set.
  EXPECT_EQ(titled->GetTitle(), "UV Channel (" + first + ")");
  EXPECT_EQ(UVSets().GetNameLabel()->GetLabel(), first);
  EXPECT_TRUE(UVSets().GetNameLabel()->GetFont().GetWeight() == wxFONTWEIGHT_BOLD &&
              UVSets().GetNameLabel()->GetFont().GetStyle() == wxFONTSTYLE_ITALIC);

  // With two sets the current one can be neither deleted nor copied.
  Choose(first);
  Press(TZRID_MULTI_UV_SET_DELETE_UI);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"It is not possible to delete the current UV Set. Please "
                                        "switch to another set before",
                                        "Error"}}));
  Choose(first);
  Press(TZRID_MULTI_UV_SET_COPY_UI);
  EXPECT_EQ(Boxes(),
            (std::vector<Box>{
                {"Cannot copy the UV Set on itself. Please select another UV Set.", "Error"}}));
  EXPECT_TRUE(world->IssuedIds().empty());

  // A double click makes a set current, as Set Current does.
  DoubleClick("Set2");
  EXPECT_EQ(IssuedUVSet(), R"({Mode="SetCurrent", Name="Set2"})");
  EXPECT_EQ(Current(), "Set2");
  EXPECT_EQ(titled->GetTitle(), "UV Channel (Set2)");
  // Set2 is current now, so the set whose deletion was refused above can go.
  Choose(first);
  Press(TZRID_MULTI_UV_SET_DELETE_UI);
  EXPECT_EQ(IssuedUVSet(), R"({Mode="Delete", Name=")" + first + R"("})");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Set2"});
}

TEST_F(CFeatureMultiUVSetTest, AnEmptyNameIsRefusedAndCancelSendsNothing) {
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_CREATE_UI), CAnswerName("New UV Set's Name", ""));
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"An UV Set name cannot be empty.", "Error"}}));
  EXPECT_TRUE(world->IssuedIds().empty());
  // Rename is pressed without a chosen row throughout this test: it applies to the current set and
  // needs no choice.
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_RENAME_UI), CAnswerName("UV Set's New Name", ""));
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"An UV Set name cannot be empty.", "Error"}}));
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_RENAME_UI),
                CAnswerName("UV Set's New Name", "Other", wxID_CANCEL));
  // The box of the empty name before this is gone because Press clears the record, so this speaks
  // for the cancel alone.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(world->IssuedIds().empty());

  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_RENAME_UI), CAnswerName("UV Set's New Name", "Renamed"));
  EXPECT_EQ(IssuedUVSet(), R"({Mode="Rename", Name="Renamed"})");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Renamed"});
}

TEST_F(CFeatureMultiUVSetTest, TheNameFilterTakesLettersAndDigitsOnly) {
  const std::unique_ptr<wxTextEntryDialog> dialog = Panel::MakeNameDialog("Title", "Prompt");
  wxTextValidator* filter = dialog->GetTextValidator();
  ASSERT_NE(filter, nullptr);
  // IsValid returns an error message, so an empty string means the text is accepted.
  for (const char* accepted : {"Set2", "UV", "0"}) EXPECT_TRUE(filter->IsValid(accepted).empty());
  for (const char* refused : {"a b", "a_b", "a.b", "#a"}) {
    EXPECT_FALSE(filter->IsValid(refused).empty()) << refused;
  }
}

TEST_F(CFeatureMultiUVSetTest, ADoubleClickWhileAScriptRunsDoesNothing) {
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_CREATE_UI), CAnswerName("New UV Set's Name", "Set2"));
  // Set after the creation, which has to go through normally. DoubleClick clears the issued
  // commands first, so the create command is not counted in the check below.
  world->App().SetScriptRunning(true);
  DoubleClick("Set2");
  world->App().SetScriptRunning(false);
  EXPECT_TRUE(world->App().issued.empty());
  EXPECT_EQ(Current(), first);
}

TEST_F(CFeatureMultiUVSetTest, SetsMadeInThePanelSurviveAnFBXRoundTrip) {
  Load("suzanne_uv_7400_binary.fbx");
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_CREATE_UI), CAnswerName("New UV Set's Name", "Set2"));
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_CREATE_UI), CAnswerName("New UV Set's Name", "Set3"));
  // Makes Set3 the target: Copy writes the chosen set into the current one, and Rename then
  // renames the current one. The sets go from first, Set2, Set3 to first, Set2, Copied.
  DoubleClick("Set3");
  Choose(first);
  Press(TZRID_MULTI_UV_SET_COPY_UI);
  EXPECT_EQ(IssuedUVSet(), R"({Mode="Copy", Name=")" + first + R"("})");
  wxTEST_DIALOG(Press(TZRID_MULTI_UV_SET_RENAME_UI), CAnswerName("UV Set's New Name", "Copied"));
  EXPECT_TRUE(world->Errors().empty());
  ASSERT_EQ(Entries(), (std::vector<std::string>{first, "Set2", "Copied"}));
  const auto before = SetUVs(world->App().GetLib());
  ASSERT_EQ(before.at("Copied"), before.at(first)) << "copied into the current set";
  // Without a set that differs, a file that stored the same UVs under all the names would pass the
  // comparison below.
  ASSERT_NE(before.at("Set2"), before.at(first)) << "a new set starts from the 3D positions";

  // The process id keeps test processes that run at the same time from sharing a file.
  const fs::path file =
      fs::temp_directory_path() / ("tessora-uvsets-" + std::to_string(::getpid()) + ".fbx");
  CVal save(CVal::TYPE_TABLE);
  save.Add("File.Path", NewVal(file.string()));
  save.Add("File.UVWProps", NewVal(true));
  world->World().RunCommand(TZRID_CMD_SAVE, save);
  ASSERT_TRUE(fs::exists(file));
  world->World().ImportWithUVs(file.string());
  // Removed ahead of the checks, so a failing one leaves no file behind.
  fs::remove(file);
  EXPECT_TRUE(world->Errors().empty());

  // The file holds the current set first; every set keeps its name and its
  // UVs (compared as sorted lists: a set read back numbers its vertices
  // from the file's corners).
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  // The expected names are written in sorted order, which holds as long as the first set's name
  // sorts after "Set2".
  EXPECT_EQ(names, (std::vector<std::string>{"Copied", "Set2", first}));
  const auto after = SetUVs(world->App().GetLib());
  ASSERT_EQ(after.size(), before.size());
  // Takes a copy, so the maps stay as they were. Orders by x and then by y: (0.5, 0.2), (0.1,
  // 0.9), (0.5, 0.1) becomes (0.1, 0.9), (0.5, 0.1), (0.5, 0.2).
  const auto sorted = [](std::vector<NTZR::CVector3> uvs) {
    std::sort(uvs.begin(), uvs.end(), [](const NTZR::CVector3& a, const NTZR::CVector3& b) {
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    return uvs;
  };
  for (const auto& [name, uvs] : before) {
    SCOPED_TRACE(name);
    const std::vector<NTZR::CVector3> expected = sorted(uvs);
    const std::vector<NTZR::CVector3> read = sorted(after.at(name));
    ASSERT_EQ(read.size(), expected.size());
    double largest = 0.0;
    for (std::size_t v = 0; v < expected.size(); ++v) {
      // Keeps the largest difference in x or y over the whole set, so one vertex that is off is
      // enough to fail. The third coordinate is not compared.
      largest = std::max(
          {largest, std::abs(read[v].x - expected[v].x), std::abs(read[v].y - expected[v].y)});
    }
    EXPECT_LT(largest, 1e-6);
  }
}

}  // namespace
