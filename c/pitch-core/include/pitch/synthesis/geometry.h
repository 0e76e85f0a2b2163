#pragma once
// Where a render reads and writes: the geometry of a selection rendered at an
// output rate, and the spans where a target pitch curve differs from the source
// or from an earlier target.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/synthesis_error.h"

namespace pitch {

struct EpochRun;

// Source frames [first, second).
using FrameSpan = std::pair<std::uint64_t, std::uint64_t>;

struct RenderGeometry {
  std::uint64_t context_start = 0;    // first source frame the render reads and writes
  std::uint64_t context_end = 0;      // end (exclusive) of that region
  std::uint64_t selection_start = 0;  // first requested source frame
  std::uint64_t selection_end = 0;    // end (exclusive) of the requested frames
  std::uint64_t output_start = 0;     // first output frame, at the output rate
  std::uint64_t output_end = 0;       // end (exclusive) output frame
  std::uint32_t output_rate = 0;      // Hz

  friend bool operator==(const RenderGeometry&, const RenderGeometry&) = default;
};

// The geometry of `selection` (all `frames` when absent) rendered at
// `output_rate` (0: the source rate). Positions are carried as
// (p * out + in / 2) / in; at another rate the context adds the interpolation
// taps -15 .. +16 around every output frame, clipped to the source. [any thread]
std::expected<RenderGeometry, SynthesisError> render_geometry(std::uint32_t source_rate,
                                                              std::uint64_t frames,
                                                              std::optional<FrameSpan> selection,
                                                              std::uint32_t output_rate);

// Whether two curves hold the same points (positions, and pitches or their
// absence); their rates and lengths are not compared. [any thread]
bool same_points(const SourcePitchCurve& a, const SourcePitchCurve& b) noexcept;

// The ordered spans where `source` and `target` are both voiced and differ by more
// than 0.005 cents. [any thread]
std::vector<FrameSpan> pitch_change_spans(const SourcePitchCurve& source,
                                          const SourcePitchCurve& target);

// The ordered spans that render differently under `new_target` than under
// `old_target`: over the whole source, or only inside the windows of `runs` when
// given. "mismatched pitch change clocks" unless all three curves share rate and
// length. [any thread]
std::expected<std::vector<FrameSpan>, SynthesisError> changed_render_spans(
    const SourcePitchCurve& source, const SourcePitchCurve& old_target,
    const SourcePitchCurve& new_target, std::optional<std::span<const EpochRun>> runs);

}  // namespace pitch
