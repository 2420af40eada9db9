/*
 * Drives CMachine with mouse events and checks which state actions run and in what order. Table
 * cases feed one parameterised test, which declares three logging states, adds the case's
 * transitions, sets the current state by hand, dispatches the events and compares the log. The
 * separate tests cover undeclared and duplicate state names and the copying of events. States must
 * be added before the transitions that lead to them, because AddTransition throws for an unknown
 * target.
 */
#include "feature/CMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/event.h>

#include "feature/CEditMode.h"
#include "feature/CTZRGLMouseEvent.h"
#include "value/cex.h"

namespace {

using Machine = CMachine<CTZRGLMouseEvent>;
using Log = std::vector<std::string>;

CTZRGLMouseEvent Event(wxEventType type) {
  return CTZRGLMouseEvent(wxMouseEvent(type), 0, CEditMode());
}

// A transition whose guard holds for events of one type.
struct STransitionCase {
  wxEventType type;
  std::string from;
  std::string to;
};

struct SDispatchCase {
  const char* name;
  std::string initial;
  std::vector<STransitionCase> transitions;
  std::vector<wxEventType> events;
  Log expected;
};

// "Initial", "Drag" and "Other", each logging "<action> <state>".
void AddLoggingStates(Machine& machine, Log& log) {
  for (const char* name : {"Initial", "Drag", "Other"}) {
    // The actions run long after this loop has ended, so they hold their own copy of the name. The
    // log is held by reference and must outlive every Dispatch.
    const std::string state = name;
    machine.AddState(
        state, [&log, state](CTZRGLMouseEvent&) { log.push_back("enter " + state); },
        [&log, state](CTZRGLMouseEvent&) { log.push_back("process " + state); },
        [&log, state](CTZRGLMouseEvent&) { log.push_back("leave " + state); });
  }
}

class CMachineDispatch : public testing::TestWithParam<SDispatchCase> {};

TEST_P(CMachineDispatch, RunsTheActionsInOrder) {
  const SDispatchCase& c = GetParam();
  Log log;
  Machine machine;
  AddLoggingStates(machine, log);
  for (const STransitionCase& t : c.transitions)
    machine.AddTransition(
        [type = t.type](const CTZRGLMouseEvent& e) { return e.GetEventType() == type; }, t.from,
        t.to);
  // Assigned directly, so no enter action runs for the starting state and the log begins with the
  // first dispatched event.
  machine.m_currentState = c.initial;
  // Starts at the initial state so that the final comparison also holds for a case with no events.
  std::string last = c.initial;
  for (wxEventType type : c.events) last = machine.Dispatch(Event(type));
  EXPECT_EQ(log, c.expected);
  EXPECT_EQ(last, machine.m_currentState);
}

const wxEventType DOWN = wxEVT_LEFT_DOWN;
const wxEventType MOTION = wxEVT_MOTION;
const wxEventType UP = wxEVT_LEFT_UP;

// In the gesture case, DOWN moves Initial to Drag, two MOTIONs are processed there, UP goes back
// to Initial and the last MOTION is processed in Initial. The event that causes a transition runs
// only leave and enter, not process. In the last case the first DOWN passes over the transition
// that starts from Drag, and the second DOWN, now in Drag, takes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CMachineDispatch,
    testing::Values(
        SDispatchCase{
            "UnsetStateEntersWithoutLeave", "", {{DOWN, "", "Drag"}}, {DOWN}, {"enter Drag"}},
        SDispatchCase{
            "UnsetStateWithoutTransitionRunsNothing", "", {{DOWN, "", "Drag"}}, {MOTION}, {}},
        SDispatchCase{"FirstOfTwoTrueGuardsWins",
                      "Initial",
                      {{DOWN, "", "Drag"}, {DOWN, "", "Other"}},
                      {DOWN},
                      {"leave Initial", "enter Drag"}},
        SDispatchCase{"PressIntoTheCurrentStateProcesses",
                      "Drag",
                      {{DOWN, "", "Drag"}},
                      {DOWN},
                      {"process Drag"}},
        SDispatchCase{"GestureProcessesUntilTheReleaseLeavesIt",
                      "Initial",
                      {{DOWN, "", "Drag"}, {UP, "Drag", "Initial"}},
                      {DOWN, MOTION, MOTION, UP, MOTION},
                      {"leave Initial", "enter Drag", "process Drag", "process Drag", "leave Drag",
                       "enter Initial", "process Initial"}},
        SDispatchCase{"TransitionFromAnotherStateIsSkipped",
                      "Initial",
                      {{DOWN, "Drag", "Other"}, {DOWN, "Initial", "Drag"}},
                      {DOWN, DOWN},
                      {"leave Initial", "enter Drag", "leave Drag", "enter Other"}}),
    [](const testing::TestParamInfo<SDispatchCase>& info) { return info.param.name; });

TEST(CMachine, TransitionToAnUndeclaredStateIsRefusedWhenAdded) {
  Machine machine;
  machine.AddState("Initial");
  const auto always = [](const CTZRGLMouseEvent&) { return true; };
  // Caught by hand because the message is compared as well as the type. FAIL ends the test if
  // nothing is thrown.
  try {
    machine.AddTransition(always, "", "Drag");
    FAIL() << "no throw";
  } catch (const NTZR::CEx& e) {
    EXPECT_STREQ(e.what(), "[StateMachine error] The state is not found: Drag");
  }
  // Refused means not kept: the machine still answers events.
  machine.m_currentState = "Initial";
  // The guard is true for any event, so a transition that had been kept would be found here.
  EXPECT_EQ(machine.FindTransition(Event(DOWN)), nullptr);
  EXPECT_EQ(machine.Dispatch(Event(DOWN)), "Initial");
}

TEST(CMachine, UndeclaredCurrentStateThrowsOnDispatch) {
  Machine machine;
  machine.AddState("Initial");
  machine.m_currentState = "Gone";
  // No declared state is called "Gone", so there is no state to run, and Dispatch throws instead
  // of ignoring the event.
  EXPECT_THROW(machine.Dispatch(Event(MOTION)), NTZR::CEx);
  EXPECT_EQ(machine.FindState(""), nullptr);
  EXPECT_FALSE(machine.IsEmpty());
  EXPECT_TRUE(Machine().IsEmpty());
}

TEST(CMachine, FirstStateOfADuplicateNameIsTheOneRun) {
  Log log;
  Machine machine;
  machine.AddState("Initial", {}, [&](CTZRGLMouseEvent&) { log.push_back("first"); });
  // A repeated name is accepted without an error, but the lookup stops at the state added first,
  // so this action is never reached.
  machine.AddState("Initial", {}, [&](CTZRGLMouseEvent&) { log.push_back("second"); });
  machine.m_currentState = "Initial";
  machine.Dispatch(Event(MOTION));
  EXPECT_EQ(log, Log{"first"});
}

TEST(CMachine, ActionsChangeTheirOwnCopyOfTheEvent) {
  Machine machine;
  machine.AddState("Initial", {}, [](CTZRGLMouseEvent& e) { e.m_capturedId = 7; });
  machine.m_currentState = "Initial";
  CTZRGLMouseEvent event = Event(MOTION);
  machine.Dispatch(event);
  // The action wrote 7 into the copy it was given, so the caller's event keeps the -1 it was built
  // with.
  EXPECT_EQ(event.m_capturedId, -1);
}

}  // namespace
