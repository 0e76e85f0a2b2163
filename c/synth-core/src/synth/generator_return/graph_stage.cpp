#include "synth/generator_return.h"

namespace synth {

GraphReturnStage::GraphReturnStage(std::uint8_t f, std::size_t length)
    : lowpass_taps(design_return_lowpass(length)),
      lowpass_ring{},
      lowpass_position(0),
      halfband_taps(design_halfband_taps()),
      halfband_ring{},
      halfband_position(0),
      factor(f) {}

namespace {

// The 47-tap half-band at the newest slot: the centre (0.5, 23 slots back), then
// the odd offsets.
float halfband_output(const GraphReturnStage& s) noexcept {
  const std::uint64_t p = s.halfband_position;
  float acc = 0.5f * s.halfband_ring[(p - 23) & 63];
  for (std::uint64_t i = 0; i < kHalfbandTaps; ++i)
    acc = s.halfband_ring[(p - 2 * i) & 63] * s.halfband_taps[i] + acc;
  return acc;
}

float lowpass_output(const GraphReturnStage& s) noexcept {
  const std::uint64_t q = s.lowpass_position;
  float acc = 0.0f;
  for (std::size_t j = 0; j < s.lowpass_taps.size(); ++j)
    acc = s.lowpass_ring[(q - j) & 127] * s.lowpass_taps[j] + acc;
  return acc;
}

void push_halfband(GraphReturnStage& s, float a, float b) noexcept {
  s.halfband_ring[(s.halfband_position + 1) & 63] = a;
  s.halfband_ring[(s.halfband_position + 2) & 63] = b;
  s.halfband_position += 2;
}

void push_lowpass(GraphReturnStage& s, float a, float b) noexcept {
  s.lowpass_ring[(s.lowpass_position + 1) & 127] = a;
  s.lowpass_ring[(s.lowpass_position + 2) & 127] = b;
  s.lowpass_position += 2;
}

}  // namespace

float GraphReturnStage::process(std::span<const float> inputs) noexcept {
  if (factor == 0) return inputs[0];
  if (factor == 1) {
    push_lowpass(*this, inputs[0], inputs[1]);
    return lowpass_output(*this);
  }
  push_halfband(*this, inputs[0], inputs[1]);
  const float a = halfband_output(*this);
  push_halfband(*this, inputs[2], inputs[3]);
  const float b = halfband_output(*this);
  push_lowpass(*this, a, b);
  return lowpass_output(*this);
}

std::pair<std::size_t, std::size_t> graph_return_default_length() noexcept {
  return {kReturnLowpassTaps, kReturnLowpassTaps * sizeof(float)};
}

}  // namespace synth
