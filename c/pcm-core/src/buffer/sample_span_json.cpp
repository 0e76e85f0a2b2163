/*
 * Writes a span as a two-element JSON array and reads it back, turning a bad shape or a reversed
 * range into an error.
 */
#include "pcm/sample_span_json.h"

namespace pcm {
namespace json = base::json;

json::Value sample_span_to_json(SampleSpan span) {
  json::Value v = json::Value::array();
  v.push(span.start).push(span.end);
  return v;
}

std::expected<SampleSpan, json::JsonError> sample_span_from_json(const json::Value& value) {
  auto array = json::read_fixed_array(value, 2);
  if (!array) return std::unexpected(std::move(array.error()));
  SampleSpan span;
  BASE_JSON_READ(span.start, json::read<std::uint64_t>(array->get()[0]));
  BASE_JSON_READ(span.end, json::read<std::uint64_t>(array->get()[1]));
  // Needs both ends, so it comes last: [5,5] reads as empty, [5,4] fails.
  if (span.end < span.start)
    return std::unexpected(json::custom_error(value, "sample span is reversed"));
  return span;
}

}  // namespace pcm
