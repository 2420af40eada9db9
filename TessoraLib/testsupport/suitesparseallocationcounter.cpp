/*
 * Swaps SuiteSparse's four allocation functions for counting ones while an object lives, and puts
 * the saved configuration back at its end. The replacements are plain function pointers without a
 * context argument, so the cap and the count are file statics shared by all objects. Where the
 * configuration symbol isn't found nothing is hooked, so IsActive must be checked before the count
 * means anything.
 */
#include "testsupport/suitesparseallocationcounter.h"

#include <dlfcn.h>
#include <suitesparse/SuiteSparse_config.h>

#include <cstdlib>

namespace NTZR::Testing {

namespace {

std::size_t s_cap = 0;
long s_live = 0;

void* Counted(void* p) {
  if (p != nullptr) ++s_live;
  return p;
}

}  // namespace

struct CSuiteSparseAllocationCounter::SHooks {
  SuiteSparse_config_struct* config = nullptr;
  SuiteSparse_config_struct saved{};
};

CSuiteSparseAllocationCounter::CSuiteSparseAllocationCounter(std::size_t capBytes)
    : m_hooks(std::make_unique<SHooks>()) {
  m_hooks->config =
      static_cast<SuiteSparse_config_struct*>(dlsym(RTLD_DEFAULT, "SuiteSparse_config"));
  SuiteSparse_config_struct* config = m_hooks->config;
  if (config == nullptr) return;
  s_cap = capBytes;
  s_live = 0;
  m_hooks->saved = *config;
  config->malloc_func = [](std::size_t n) { return Counted(n > s_cap ? nullptr : std::malloc(n)); };
  config->calloc_func = [](std::size_t n, std::size_t size) {
    return Counted(n * size > s_cap ? nullptr : std::calloc(n, size));
  };
  config->realloc_func = [](void* p, std::size_t n) {
    if (n > s_cap) return static_cast<void*>(nullptr);
    void* q = std::realloc(p, n);
    // Resizing a live block leaves the count alone, one block replacing another; only a null p
    // makes a new one. A refusal above the cap leaves p allocated and counted, as a failed realloc
    // does.
    if (p == nullptr && q != nullptr) ++s_live;
    return q;
  };
  config->free_func = [](void* p) {
    if (p != nullptr) --s_live;
    std::free(p);
  };
}

CSuiteSparseAllocationCounter::~CSuiteSparseAllocationCounter() {
  if (m_hooks->config != nullptr) *m_hooks->config = m_hooks->saved;
}

bool CSuiteSparseAllocationCounter::IsActive() const { return m_hooks->config != nullptr; }

long CSuiteSparseAllocationCounter::GetLiveBlocks() const { return s_live; }

}  // namespace NTZR::Testing
