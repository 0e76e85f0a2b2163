/*
 * Stores a sample span as the array [start, end] and refuses other lengths and reversed spans when
 * reading.
 */
#include "ludmark/domain/sample_span_json.h"

#include <algorithm>

namespace ludmark {
namespace json = base::json;

std::expected<pcm::SampleSpan, json::JsonError> SampleSpanCodec::read(const json::Value& v) {
  constexpr std::string_view kExpected = "an array of length 2";
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, kExpected));
  const json::Array& a = v.as_array();
  std::uint64_t ends[2] = {0, 0};
  // Elements are read before the length is judged, so a bad first element is reported ahead of a
  // missing second one. The cap of two keeps a longer array from writing past ends.
  for (std::size_t i = 0; i < std::min<std::size_t>(a.size(), 2); ++i)
    BASE_JSON_READ(ends[i], json::read<std::uint64_t>(a[i]));
  if (a.size() < 2)
    return std::unexpected(json::invalid_length(a.size(), kExpected, v.end_position()));
  if (a.size() > 2) return std::unexpected(json::trailing_characters(a[2].position()));
  // Equal ends are allowed: [5, 5] passes and [5, 4] is refused.
  if (ends[1] < ends[0]) {
    const json::Position at = v.end_position();
    return std::unexpected(json::JsonError{"sample span is reversed", at.line, at.column});
  }
  return pcm::SampleSpan{ends[0], ends[1]};
}

void SampleSpanCodec::write(json::Writer& w, const pcm::SampleSpan& span) {
  w.begin_array();
  w.unsigned_integer(span.start);
  w.unsigned_integer(span.end);
  w.end_array();
}

}  // namespace ludmark
