// Live and peak heap bytes under a sanitizer, from its allocator's hooks (see
// peak_rss.hpp). Nothing in a build without one.
#include "support/peak_rss.hpp"

#if TESSARYN_HEAP_BY_HOOKS
#include <atomic>
#include <cstddef>
#include <cstdint>

// The sanitizer runtime's own entry points.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace tessaryn::testing {
namespace {

// Signed: blocks allocated before the hooks were installed may be freed after.
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

void on_malloc(const volatile void*, std::size_t size) {
  std::int64_t now = live.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                     static_cast<std::int64_t>(size);
  std::int64_t high = peak.load(std::memory_order_relaxed);
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

// Called while the block is still allocated, so its size is known.
void on_free(const volatile void* p) {
  if (p) live.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;

std::size_t non_negative(std::int64_t v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

}  // namespace

std::size_t heap_live_bytes() { return non_negative(live.load(std::memory_order_relaxed)); }
std::size_t heap_peak_bytes() { return non_negative(peak.load(std::memory_order_relaxed)); }
void reset_heap_peak() {
  (void)installed;
  peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace tessaryn::testing
#endif
