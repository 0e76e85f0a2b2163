#pragma once
// The one stable sort of the score code: insertion sort for short lists (bend
// curves are mostly a handful of points), merge sort beyond.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "spectrum/total_order.h"

namespace brisquel::detail {

inline constexpr std::size_t kInsertionSortMax = 20;

template <typename T, typename Less>
void stable_sort_by(std::vector<T>& items, Less less) {
  if (items.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      T v = std::move(items[i]);
      std::size_t j = i;
      for (; j > 0 && less(v, items[j - 1]); --j) items[j] = std::move(items[j - 1]);
      items[j] = std::move(v);
    }
    return;
  }
  std::stable_sort(items.begin(), items.end(), less);
}

inline bool time_less(double a, double b) {
  return spectrum::total_order_less(a, b);
}
inline bool time_equal(double a, double b) {
  return spectrum::total_order_key(a) == spectrum::total_order_key(b);
}

}  // namespace brisquel::detail
