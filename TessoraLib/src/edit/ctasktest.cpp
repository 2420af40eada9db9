/*
 * Hands a private clone of its parameters to the library's self-test; the task is registered as
 * not undoable and captures nothing in Do.
 */
#include "edit/ctasktest.h"

#include "engine/ctessora.h"

namespace NTZR {

CTaskTest::CTaskTest(CRef params)
    : CTask(UNDO_MESH, "Tests", false), m_params(params ? CRef(params->Clone()) : CRef()) {}

CTaskTest::CTaskTest(const CTaskTest& other) : CTask(other), m_params(other.m_params) {}

CTaskTest::~CTaskTest() = default;

CVal* CTaskTest::Clone() const { return new CTaskTest(*this); }

void CTaskTest::Do(CTessora& lib) { lib.TestIntervalSets(m_params); }

}  // namespace NTZR
