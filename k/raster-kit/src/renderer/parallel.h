#pragma once
// The frame's parallel loops: every index of [0, n) once, on the process-wide oneTBB pool,
// the calling thread taking part, returning when all are done.
//
// Under the thread sanitizer the loop runs on plain threads instead: the packaged oneTBB
// is not instrumented, so its task hand-offs would be reported as races, and suppressing
// those would also hide races in the loop bodies, which are what the sanitizer must check.

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#else
#include <tbb/parallel_for.h>
#endif

namespace raster {

template <class Body>
void parallel_indices(std::size_t n, const Body& body) {
#if defined(__SANITIZE_THREAD__)
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) body(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t count = std::min<std::size_t>(3, n > 0 ? n - 1 : 0);
  for (std::size_t t = 0; t < count; ++t) helpers.emplace_back(work);
  work();
  for (auto& h : helpers) h.join();
#else
  tbb::parallel_for(std::size_t{0}, n, body);
#endif
}

}  // namespace raster
