#pragma once
// The JSON form of a SampleSpan, shared by every record that holds one: the array
// [start,end] of two unsigned 64-bit frames. [any thread]

#include <expected>

#include "base/json.h"
#include "pcm/sample_span.h"

namespace pcm {

base::json::Value sample_span_to_json(SampleSpan span);
// Exactly two unsigned integers ("an array of length 2"); end before start fails
// with "sample span is reversed"; an empty span reads.
std::expected<SampleSpan, base::json::JsonError> sample_span_from_json(
    const base::json::Value& value);

}  // namespace pcm
