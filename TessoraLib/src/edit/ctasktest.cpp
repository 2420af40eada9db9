#include "edit/ctasktest.h"

#include <boost/icl/interval_set.hpp>
#include <locale>
#include <sstream>

#include "engine/ctessora.h"

namespace NTZR {

CTaskTest::CTaskTest(CRef params)
    : CTask(UNDO_MESH, "Tests", false), m_params(params ? CRef(params->Clone()) : CRef()) {}

CTaskTest::CTaskTest(const CTaskTest& other) : CTask(other), m_params(other.m_params) {}

CTaskTest::~CTaskTest() = default;

CVal* CTaskTest::Clone() const { return new CTaskTest(*this); }

void CTaskTest::Do(CTessora& lib) { TestIntervalSets(lib, m_params); }

std::string CTaskTest::TestIntervalSets(CTessora& lib, const CRef& /*params*/) {
  using CIntervals = boost::icl::interval_set<double>;
  using CInterval = boost::icl::interval<double>;
  CIntervals first;
  first += CInterval::right_open(1.0, 3.0);
  first += CInterval::right_open(6.0, 8.5);
  first += CInterval::right_open(10.0, 13.0);
  CIntervals second;
  second += CInterval::right_open(0.0, 2.99);

  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << first << '\n' << second;
  lib.SendMessage(NewVal(text.str()), CTessora::MESSAGE_DEBUG);
  return text.str();
}

}  // namespace NTZR
