#pragma once
// A stable sort that never allocates (std::stable_sort may): insertion sort for short
// lists, else runs of that length merged bottom-up through scratch the caller reserved
// (at least as long as the list). [audio thread]

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "vst3/abi/com_object.h"

namespace vst3host {

inline constexpr std::size_t kInsertionSortLimit = 20;

template <class T, class Less>
void insertion_sort(std::span<T> items, Less less) noexcept {
  for (std::size_t i = 1; i < items.size(); ++i) {
    T item = items[i];
    std::size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

template <class T, class Less>
void stable_sort_bounded(std::span<T> items, std::span<T> scratch, Less less) noexcept {
  const std::size_t n = items.size();
  if (n <= kInsertionSortLimit) {
    insertion_sort(items, less);
    return;
  }
  if (scratch.size() < n) vst3::abi::broken_invariant("sort scratch covers the list");
  for (std::size_t lo = 0; lo < n; lo += kInsertionSortLimit)
    insertion_sort(items.subspan(lo, std::min(kInsertionSortLimit, n - lo)), less);
  T* from = items.data();
  T* to = scratch.data();
  for (std::size_t width = kInsertionSortLimit; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t a = lo, b = mid, out = lo;
      // Equal items keep their order: the left run's goes first.
      while (a < mid && b < hi) to[out++] = less(from[b], from[a]) ? from[b++] : from[a++];
      while (a < mid) to[out++] = from[a++];
      while (b < hi) to[out++] = from[b++];
    }
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + n, items.data());
}

}  // namespace vst3host
