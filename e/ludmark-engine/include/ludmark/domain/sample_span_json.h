#pragma once
// The JSON form of a SampleSpan, shared by every record that holds one: the array
// [start,end] of two unsigned 64-bit frames. [any thread]

#include <expected>

#include "base/json.h"
#include "pcm/sample_span.h"

namespace ludmark {

// Reading: an array ("an array of length 2") of two u64 values; fewer is the
// invalid-length error, a third element "trailing characters"; end before start
// "sample span is reversed". An empty span reads.
struct SampleSpanCodec {
  static std::expected<pcm::SampleSpan, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const pcm::SampleSpan& span);
};

}  // namespace ludmark
