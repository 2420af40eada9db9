#pragma once

#include <functional>
#include <string>
#include <vector>

#include "value/cex.h"

// A small state machine that mouse gestures are written as: named states
// with enter, process and leave actions, and guarded transitions between
// them, driven by one event at a time. The viewport panel, the transform
// gizmo and the island groups panel each hold one over CTZRGLMouseEvent.
//
// Declare the states first, then the transitions (a transition to a state
// that is not declared yet is refused), then set m_currentState to the idle
// state. Dispatch takes the first transition, in the order added, whose
// from-state is the current one or empty (any state) and whose guard holds;
// a change of state runs the old state's leave and the new state's enter,
// anything else (no transition, or one into the current state) runs the
// current state's process action. The process action therefore never sees
// the event that changed the state, and a self-transition does not re-enter.
//
// Runs on the GUI thread, inside the toolkit's mouse handlers; nothing is
// locked. Held by value inside its owner, which outlives every event.
template <class E>
class CMachine {
 public:
  using Action = std::function<void(E&)>;
  using Guard = std::function<bool(const E&)>;

  struct SState {
    std::string name;
    // Empty functions mean no action.
    Action enter;
    Action process;
    Action leave;
  };

  struct STransition {
    Guard guard;
    // Empty: the transition is tried in every state.
    std::string from;
    std::string to;
  };

  // Appends a state. A second state of the same name is accepted but never
  // found: the first one wins.
  void AddState(const std::string& name, Action enter = {}, Action process = {},
                Action leave = {}) {
    m_states.push_back({name, std::move(enter), std::move(process), std::move(leave)});
  }

  // Appends a guarded transition. Throws NTZR::CEx "[StateMachine error]
  // The state is not found: <to>" when no state of that name was added:
  // found only at dispatch, the machine would already have left its state.
  void AddTransition(Guard guard, const std::string& from, const std::string& to) {
    FindState(to);
    m_transitions.push_back({std::move(guard), from, to});
  }

  // The first transition, in the order added, that applies in the current
  // state and whose guard holds for the event; null when none does.
  const STransition* FindTransition(const E& event) const {
    for (const STransition& transition : m_transitions) {
      if (!transition.from.empty() && transition.from != m_currentState) continue;
      if (transition.guard && transition.guard(event)) return &transition;
    }
    return nullptr;
  }

  // The first state of that name; null for the empty name. Throws NTZR::CEx
  // "[StateMachine error] The state is not found: <name>" for a name no
  // state has (a current state set by the owner to an undeclared name).
  const SState* FindState(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const SState& state : m_states)
      if (state.name == name) return &state;
    throw NTZR::CEx("[StateMachine error] The state is not found: " + name);
  }

  // Runs the event through the machine and returns the current state after
  // it. The actions receive this copy of the event: what they change in it
  // does not reach the caller, who reads the returned state name instead.
  const std::string& Dispatch(E event) {
    const STransition* transition = FindTransition(event);
    if (transition && transition->to != m_currentState) {
      Run(&SState::leave, event);
      m_currentState = transition->to;
      Run(&SState::enter, event);
    } else {
      Run(&SState::process, event);
    }
    return m_currentState;
  }

  // No current state: the owner never set one.
  virtual bool IsEmpty() const { return m_currentState.empty(); }

  // Set by the owner to its idle state after the states are declared.
  std::string m_currentState;

 private:
  // The given action of the current state, when there is a state and it
  // has that action.
  void Run(Action SState::*action, E& event) {
    const SState* state = FindState(m_currentState);
    if (state && state->*action) (state->*action)(event);
  }

  std::vector<SState> m_states;
  std::vector<STransition> m_transitions;
};
