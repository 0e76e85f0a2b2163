#pragma once
// A node's parameter values in the one precision its patch gives them, the few
// conversions that node state builders and the compiled layout read them through, the
// switch of a whole patch's saved mapping values between the two precisions, the valid-
// lane masks of smoother lists, the start states of unison oscillators and grain slots and
// the value ranges of periodic frames. Every result
// list has capacity equal to its length. [worker]

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/periodic/table.h"
#include "synth/grain_cloud.h"
#include "synth/modular_patch.h"

namespace synth {

struct ParameterValueList {
  std::variant<std::vector<float>, std::vector<double>> values;

  bool binary64() const noexcept { return values.index() == 1; }
  std::size_t size() const noexcept;
};

// The first n values widened exactly / rounded to nearest. An n beyond the list is a
// broken invariant.
std::vector<double> values_as_f64(const ParameterValueList& list, std::size_t n);
std::vector<float> values_as_f32(const ParameterValueList& list, std::size_t n);
// The first n values of a binary32 list; a binary64 list is a broken invariant.
std::vector<float> values_binary32(const ParameterValueList& list, std::size_t n);

// Sets the saved mapping law and rewrites every macro value and depth and every cable and
// route scale and offset in that precision (binary32 widens exactly, binary64 rounds to
// nearest; a value already in that precision is unchanged).
void set_mapping_precision(ModularPatch& patch, bool binary64);

// The mask words after the first of a list of n entries (bit b of word k set when entry
// 64k + b exists): `words` words, the caller asking for ceil(n / 64) - 1.
std::vector<std::uint64_t> lane_masks(std::uint64_t n, std::size_t words);

// One unison oscillator's start state; the constant fields belong to the unison renderer.
struct UnisonStartState {
  double spread = 0.0;  // -1..1 across the oscillators
  std::int64_t word0 = -1;
  double one0 = 1.0;
  std::int64_t word1 = -1;
  double one1 = 1.0;
  double one2 = 1.0;
  float rate = 8000.0f;  // Hz
  float zero = 0.0f;
  float h = 0.0f;     // min(0.45 r, 440) / r
  float half = 0.5f;
  float minus_one = -1.0f;
  float pole = 0.0f;  // 1 - max(1 / (0.15 r), 0.25 h)
  std::uint8_t flag = 0;
};

// n start states at rate R (finite and above 8000, else 8000).
std::vector<UnisonStartState> unison_start_states(std::size_t n, float sample_rate,
                                                  std::uint8_t flag);

// n grain slots, each idle: no grain, the default window (width and skew 0.5, the
// Gaussian floor e^-2), unit rate and gains.
std::vector<Grain> idle_grain_states(std::size_t n);

// For each of the first n frames (lowest, highest) over its pieces' ranges on [0, 1]; a
// NaN bound gives way to the next piece's. A frame without pieces, or an n beyond the
// frames, is a broken invariant.
std::vector<dsp::Enclosure> frame_value_ranges(std::span<const dsp::PeriodicTable> frames,
                                               std::size_t n);

}  // namespace synth
