#include "platform/idlecoreteams.h"

#include <omp.h>

namespace NTZR {

CIdleCoreTeams::CIdleCoreTeams() : m_wasDynamic(omp_get_dynamic() != 0) { omp_set_dynamic(1); }

CIdleCoreTeams::~CIdleCoreTeams() { omp_set_dynamic(m_wasDynamic ? 1 : 0); }

}  // namespace NTZR
