/*
 * Tests the binders that link a control to a value in the application tree, in a panel or behind
 * function objects. Reads are checked against the value itself, while writes to application paths
 * are checked as commands recorded by CRecordingHost, which does not carry them out, so the tree
 * keeps its old value. Each test creates its host before any binder and, where needed, fills the
 * host's root first.
 */
#include "feature/CBinder.h"

#include <gtest/gtest.h>

#include "feature/CFeature.h"
#include "support/recordinghost.h"

using NTZRAppTest::CRecordingHost;

namespace {

// at() throws for an index past the recorded commands, so a missing command fails the test instead
// of causing a bad read. The reference points into the host's record and must not outlive it.
const NTZR::CVal& SentValue(const CRecordingHost& host, std::size_t index = 0) {
  return *host.commands.at(index).parameters->GetNode("Value");
}

// Turns an exception into its message, so that a table of cases can compare texts. Only types
// derived from std::runtime_error are caught; any other leaves the function and fails the test.
// The fixed text for no exception differs from every expected message.
std::string ThrownText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "nothing thrown";
}

}  // namespace

// Three radios share one path whose value starts at 1, so only the radio with reference 1 reads as
// true.
TEST(CBinder, RadioBindersCompareAndWriteTheirReference) {
  CRecordingHost host;
  host.root->Add("Prefs.Mode", NTZR::NewVal(1));
  auto* panel = new CFeature();
  panel->m_id = 300;
  host.root->AddChild(panel);
  std::vector<CFeature*> radios;
  for (int reference : {0, 1, 2}) {
    auto* radio = new CFeature();
    radio->m_id = 200 + reference;
    radio->m_type = CFeature::TYPE_RADIO;
    radio->m_valueBinder = NTZR::CRef(new CBinder("Prefs.Mode", NTZR::CVal(reference)));
    // One binder serves both directions, so the reference compared on a read is also the value
    // written on a click.
    radio->m_setBinder = radio->m_valueBinder;
    panel->AddChild(radio);
    radios.push_back(radio);
  }
  for (int reference : {0, 1, 2}) {
    const NTZR::CVal& binder = *radios[reference]->m_valueBinder;
    EXPECT_EQ(binder.GetBool(), reference == 1) << reference;
    EXPECT_EQ(binder.GetType(), NTZR::CVal::TYPE_BOOL);  // never the int itself
  }
  // The click carries no value; the radio writes its own choice.
  wxCommandEvent click(wxEVT_BUTTON, 202);
  // The event's id 202 is this radio's own, 200 + 2.
  radios[2]->OnCommandEvent(click);
  ASSERT_EQ(host.commands.size(), 1u);
  // The write sends the reference as an int, although a read of the same binder gives a bool.
  EXPECT_EQ(SentValue(host).GetType(), NTZR::CVal::TYPE_INT);
  EXPECT_EQ(SentValue(host).GetInt(), 2);
  // Every read follows the tree.
  host.root->GetIntRefByPath("Prefs.Mode") = 2;
  // The host only recorded the click's command, so the tree had to be changed by hand for this
  // radio to read as true.
  EXPECT_TRUE(radios[2]->m_valueBinder->GetBool());
}

// A missing path shows at different moments: a read throws at once, while a write still posts its
// command and leaves the path to whoever carries it out.
TEST(CBinder, MissingPathThrowsOnReadAndTheSetCommandReportsItOnWrite) {
  CRecordingHost host;
  CBinder binder("Prefs.Missing", NTZR::CVal());
  EXPECT_THROW(binder.GetInt(), NTZR::CVal::CExNotFound);
  binder.Set(NTZR::CVal(3));
  // A count of 1 also shows that the failed read posted nothing.
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].parameters->GetStringByPath("Path"), "Prefs.Missing");
}

// With a panel as its root, a binder changes the entry directly, so the new value can be read back
// at once. The last constructor argument decides whether a command is posted as well.
TEST(CBinder, PanelRootedBinderWritesItsEntryAndPostsNothing) {
  CRecordingHost host;
  CFeature panel;
  panel.Add("SpacingSize", NTZR::NewVal(0.5));
  CBinder binder(&panel, "SpacingSize", NTZR::CVal(), false);
  binder.Set(NTZR::CVal(0.75));
  EXPECT_DOUBLE_EQ(panel.GetDoubleByPath("SpacingSize"), 0.75);
  EXPECT_DOUBLE_EQ(binder.GetDouble(), 0.75);
  EXPECT_TRUE(host.commands.empty());

  // With notify, an empty SET only makes the worker answer.
  CBinder notifying(&panel, "SpacingSize", NTZR::CVal(), true);
  notifying.Set(NTZR::CVal(1.0));
  ASSERT_EQ(host.commands.size(), 1u);
  // The command does not carry the 1.0: its path is "!" and its value has no type.
  EXPECT_EQ(host.commands[0].parameters->GetStringByPath("Path"), "!");
  EXPECT_EQ(SentValue(host).GetType(), NTZR::CVal::TYPE_NONE);
  // Set does not create a missing entry; it throws, even on a panel that exists.
  EXPECT_THROW(CBinder(&panel, "Nope", NTZR::CVal(), false).Set(NTZR::CVal(1.0)),
               NTZR::CVal::CExNotFound);
}

TEST(CBinderVector, ReadsAndWritesOneComponentOfAVector) {
  CRecordingHost host;
  host.root->Add("Prefs.Axis", NTZR::NewVal(NTZR::CVector3(4, 5, 6)));
  CBinderVector binder("Prefs.Axis", 1, NTZR::CVal());
  EXPECT_DOUBLE_EQ(binder.GetDouble(), 5.0);
  EXPECT_EQ(binder.GetType(), NTZR::CVal::TYPE_DOUBLE);

  binder.Set(NTZR::CVal(7.0));
  ASSERT_EQ(host.commands.size(), 1u);
  // The command carries the whole vector, not one component, so 4 and 6 have to be taken from the
  // tree: (4, 5, 6) becomes (4, 7, 6).
  const NTZR::CVector3 sent = SentValue(host).GetVector3d();
  EXPECT_EQ(sent.x, 4.0);
  EXPECT_EQ(sent.y, 7.0);
  EXPECT_EQ(sent.z, 6.0);
  EXPECT_EQ(host.root->GetVector3dByPath("Prefs.Axis").y, 5.0);  // the worker writes, not we
}

TEST(CBinderVector, RefusesWrongIndexValueAndType) {
  CRecordingHost host;
  host.root->Add("Prefs.Axis", NTZR::NewVal(NTZR::CVector3(4, 5, 6)));
  host.root->Add("Prefs.Name", NTZR::NewVal("x"));
  CBinderVector component("Prefs.Axis", 1, NTZR::CVal());
  // Index 3 is one past z. The constructor accepts it; the refusal comes with the read or the
  // write.
  CBinderVector pastZ("Prefs.Axis", 3, NTZR::CVal());
  CBinderVector onString("Prefs.Name", 0, NTZR::CVal());
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* text;
  };
  // Values are not converted to fit: an int and a float are both refused where the component is a
  // double.
  const Case cases[] = {
      {"int into a vector", [&] { component.Set(NTZR::CVal(7)); }, "val needs to be a double."},
      {"float into a vector", [&] { component.Set(NTZR::CVal(7.0f)); },
       "val needs to be a double."},
      {"read index 3", [&] { pastZ.GetDouble(); }, "A vector 3D has only 3 values."},
      {"write index 3", [&] { pastZ.Set(NTZR::CVal(1.0)); }, "A vector 3D has only 3 values."},
      {"read a string", [&] { onString.GetDouble(); }, "Unrecognized vector type"},
      {"write a string", [&] { onString.Set(NTZR::CVal(1.0)); }, "Unrecognized vector type"},
  };
  for (const Case& c : cases) EXPECT_EQ(ThrownText(c.action), c.text) << c.name;
  // The checks have to come before the command is posted, so the refused writes leave nothing at
  // the host.
  EXPECT_TRUE(host.commands.empty());
}

// In a bool array the valid indexes depend on its length: with two elements, index 1 works and
// index 2 throws.
TEST(CBinderVector, BoolArrayElementsAndTheirEnd) {
  CRecordingHost host;
  NTZR::CRef flags = NTZR::NewValOfType(NTZR::CVal::TYPE_BOOLS);
  flags->GetBoolsRef() = {false, true};
  host.root->Add("Prefs.Flags", flags);
  CBinderVector second("Prefs.Flags", 1, NTZR::CVal());
  EXPECT_TRUE(second.GetBool());
  second.Set(NTZR::CVal(false));
  ASSERT_EQ(host.commands.size(), 1u);
  // The whole array is sent here too: element 1 turns from true to false, and element 0 keeps its
  // false.
  EXPECT_EQ(SentValue(host).GetBools(), (std::vector<bool>{false, false}));
  EXPECT_EQ(ThrownText([&] { second.Set(NTZR::CVal(1)); }), "val needs to be a bool.");

  CBinderVector pastEnd("Prefs.Flags", 2, NTZR::CVal());
  EXPECT_THROW(pastEnd.GetBool(), std::runtime_error);
  EXPECT_THROW(pastEnd.Set(NTZR::CVal(true)), std::runtime_error);
  EXPECT_EQ(host.commands.size(), 1u);  // nothing written past the end
}

// A reference switches a component binder off in both directions, even when it equals the
// component, as 5.0 does here. This differs from CBinder, which compares its reference and writes
// it.
TEST(CBinderVector, WithAReferenceItReadsAndWritesNothing) {
  CRecordingHost host;
  host.root->Add("Prefs.Axis", NTZR::NewVal(NTZR::CVector3(4, 5, 6)));
  CBinderVector binder("Prefs.Axis", 1, NTZR::CVal(5.0));
  EXPECT_EQ(binder.GetType(), NTZR::CVal::TYPE_NONE);
  binder.Set(NTZR::CVal(7.0));
  EXPECT_TRUE(host.commands.empty());
}

// Without a read function the value stays at the int default of 0, and without a write function
// Set leaves it there.
TEST(CCustomBinder, FunctionObjectsReadAndWriteAndEmptyOnesDoNothing) {
  CRecordingHost host;
  CCustomBinder empty(NTZR::CVal::TYPE_INT, {}, {});
  EXPECT_EQ(empty.GetInt(), 0);
  empty.Set(NTZR::CVal(5));
  EXPECT_EQ(empty.GetInt(), 0);
  EXPECT_EQ(empty.m_featureId, -1);

  int stored = 3;
  // The read function copies stored into the binder's own value, while the write function changes
  // only stored; a later read sees the change because it calls the read function again.
  CCustomBinder custom(
      NTZR::CVal::TYPE_INT, [&](CCustomBinder& self) { self.GetIntRef() = stored; },
      [&](CCustomBinder&, const NTZR::CVal& value) { stored = value.GetInt(); });
  EXPECT_EQ(custom.GetInt(), 3);
  CFeature feature;
  // This binder writes to the same variable that custom reads, so the 9 set through the feature
  // has to appear in custom's next read.
  feature.m_setBinder = NTZR::CRef(new CCustomBinder(
      NTZR::CVal::TYPE_INT, {}, [&](CCustomBinder&, const NTZR::CVal& v) { stored = v.GetInt(); }));
  EXPECT_TRUE(feature.SetValue(NTZR::CVal(9)));
  EXPECT_EQ(custom.GetInt(), 9);
}
