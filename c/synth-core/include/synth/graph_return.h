#pragma once
// The last stage of a modular voice frame: the selected output node's sub-samples of one
// output frame, times the voice's amplitude delayed by the graph's own latency, brought
// back to the output rate. While both sides stay bit-identical only one decimator runs.
// Built with the voice (allocates the ring); frames run on the voice's audio thread and
// allocate nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "dsp/memory/shared.h"
#include "synth/generator_return.h"

namespace synth {

// The shared return coefficient table (103 binary64 entries, halfband then final stage),
// held by a counted reference: a standard shared pointer, or a share of the instrument's
// prepared block (which copying takes without allocating).
class ReturnCoefficientTable {
 public:
  ReturnCoefficientTable() = default;
  ReturnCoefficientTable(std::nullptr_t) noexcept {}
  template <typename T>
  ReturnCoefficientTable(std::shared_ptr<T> table) noexcept
      : reference_(std::shared_ptr<const GeneratorReturnPlan>(std::move(table))) {}
  explicit ReturnCoefficientTable(dsp::SharedBacking<GeneratorReturnPlan> table) noexcept
      : reference_(std::move(table)) {}

  explicit operator bool() const noexcept { return get() != nullptr; }
  const GeneratorReturnPlan& operator*() const noexcept { return *get(); }
  const GeneratorReturnPlan* get() const noexcept {
    if (const auto* p = std::get_if<std::shared_ptr<const GeneratorReturnPlan>>(&reference_))
      return p->get();
    if (const auto* b = std::get_if<dsp::SharedBacking<GeneratorReturnPlan>>(&reference_))
      return &**b;
    return nullptr;
  }

 private:
  std::variant<std::monostate, std::shared_ptr<const GeneratorReturnPlan>,
               dsp::SharedBacking<GeneratorReturnPlan>>
      reference_;
};

// The decimator's latency in sub-samples for an oversampling index: 0 for index 0, e for
// 1, 2e + g for 2, with e and g read from the table's last non-zero entries (NaN counts
// as non-zero).
std::uint64_t return_decimator_latency(const GeneratorReturnPlan& table,
                                       std::uint8_t index) noexcept;

struct ReturnLane {
  ReturnCoefficientTable table;
  ReturnDecimatorState history{};
  std::uint8_t index = 0;
};

struct DecimatedReturn {
  std::array<ReturnLane, 2> lanes;
  std::vector<float> gain_ring;
  std::uint64_t gain_pos = 0;
  std::uint64_t subsample_count = 1;
  std::uint64_t tail_frames = 0;
  std::uint64_t tail_left = 0;
  bool mono = true;
};

// The legacy return's stereo history: while both sides are bit-identical one decimator
// (the left) serves both; the first frame that differs copies the left state into the
// right and splits them for good.
struct LegacyReturn {
  std::array<GraphReturnStage, 2> lanes;
  std::uint64_t subsample_count = 1;  // 1, 2 or 4 sub-samples per side and frame
  bool mono = true;                   // linked: both sides share the left history

  // [audio thread] `subsample_count` entries on each side; one sub-sample returns the
  // first of each side times the gain, whatever the linked state. More than 4 aborts.
  std::pair<float, float> render_frame(const float* left, const float* right, float gain) noexcept;
  // [audio thread] The outputs of `count` (at most GraphReturnStage::kBlockFrames)
  // successive render_frame calls, bit for bit: frame k's sub-samples at left[4 k] and
  // right[4 k], its gain at gains[k].
  void render_frames(const float* left, const float* right, const float* gains, std::size_t count,
                     float* left_out, float* right_out) noexcept;
};
using StereoHistory = LegacyReturn;

// The program's return resources and output layout as construction needs them.
struct ReturnOutputLayout {
  bool has_delay_line = false;
  std::uint64_t delay = 0;        // sub-samples, with a delay line
  std::uint64_t legacy_taps = 0;  // the legacy final filter's taps, without one
};

class GraphReturn {
 public:
  // [worker] A table needs a delay-line layout and no table a legacy one;
  // anything else, or an index above 2, is a broken invariant.
  GraphReturn(std::uint8_t oversampling_index, ReturnCoefficientTable table,
              const ReturnOutputLayout& layout);

  // [audio thread] `subsample_count` entries on each side.
  std::pair<float, float> render_frame(const float* left, const float* right, float gain,
                                       float fade) noexcept;
  // [audio thread] The legacy return, which keeps no tail, runs frames in blocks; null for
  // the decimated one, whose tail decides frame by frame whether the voice still sounds.
  LegacyReturn* legacy_frames() noexcept { return std::get_if<LegacyReturn>(&state_); }
  // [audio thread] Both sides of one program; the table references stay.
  void copy_from_checkpoint(const GraphReturn& other) noexcept;
  // [audio thread] Back to the starting state.
  void reset() noexcept;

  // The voice pool counts a voice whose decimated return still has a tail as sounding.
  std::uint64_t tail_left() const noexcept {
    const DecimatedReturn* d = decimated();
    return d ? d->tail_left : 0;
  }
  const DecimatedReturn* decimated() const noexcept {
    return std::get_if<DecimatedReturn>(&state_);
  }
  const LegacyReturn* legacy() const noexcept { return std::get_if<LegacyReturn>(&state_); }

 private:
  std::variant<DecimatedReturn, LegacyReturn> state_;
};

}  // namespace synth
