#pragma once
// The boundary walk shared by every "what changed between two span lists" question
// (gain curves, automation lists): the start and end frames of both lists, sorted and
// each once. Between two consecutive boundaries neither list changes, so comparing the
// two lists at the first frame of such a stretch answers for all of it.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ludmark {

// [any thread] `Span` has `start` and `end` frames.
template <class Span>
std::vector<std::uint64_t> span_boundaries(const std::vector<Span>& a, const std::vector<Span>& b) {
  std::vector<std::uint64_t> bounds;
  bounds.reserve(2 * (a.size() + b.size()));
  for (const auto* list : {&a, &b}) {
    for (const Span& span : *list) {
      bounds.push_back(span.start);
      bounds.push_back(span.end);
    }
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  return bounds;
}

}  // namespace ludmark
