/*
 * Checks a render request, finds which voiced stretches have a changed pitch, and runs the chosen
 * algorithm on each. Both render_prepared and render_source end in render_changes, the first with
 * epochs tracked earlier, the second tracking just the region it needs. There each change span is
 * cut against the epoch runs, place_pulses prepares the segment, and one of the two renderers
 * writes it into a copy of the source. Whatever no segment covers stays as source audio, and
 * finish_render converts the result. Cancellation is polled along the way and returned as an
 * error.
 */
#include "pitch/synthesis/render.h"

#include <algorithm>
#include <optional>

#include "synthesis/render/segment.h"

namespace pitch {

namespace {

using synthesis::GrainSum;
using synthesis::KernelBank;
using synthesis::ModeParameters;
using synthesis::RenderSegment;

// The shortest fades are 8 ms and 4 ms: at 48000 Hz, 384 frames for natural and 192 for classic.
// The ratio limits bound the target period in place_pulses, where a smaller min_ratio permits a
// longer period.
ModeParameters parameters_of(RenderMode mode, std::uint32_t rate) noexcept {
  if (mode == RenderMode::Natural) return {0.6, 1.85, std::uint64_t{rate} * 8 / 1000};
  return {0.25, 4.0, std::uint64_t{rate} * 4 / 1000};
}

bool rate_supported(std::uint32_t rate) noexcept {
  return rate >= 8000 && rate <= 192000;
}

// Both ranges exclude their end: 100 .. 300 and 250 .. 400 share 50 frames. Disjoint ranges give 0
// instead of a wrapped difference.
std::uint64_t overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0,
                      std::uint64_t b1) noexcept {
  const std::uint64_t lo = std::max(a0, b0), hi = std::min(a1, b1);
  return hi > lo ? hi - lo : 0;
}

std::unexpected<SynthesisError> invalid(std::string_view text) {
  return std::unexpected(SynthesisError::invalid_input(text));
}

}  // namespace

std::string_view render_mode_name(RenderMode mode) noexcept {
  return mode == RenderMode::Natural ? "natural" : "classic";
}

// Accepts exactly the two strings render_mode_name produces, case included.
std::optional<RenderMode> parse_render_mode(std::string_view name) noexcept {
  if (name == "natural") return RenderMode::Natural;
  if (name == "classic") return RenderMode::Classic;
  return std::nullopt;
}

// These strings are separate from the mode names, so parse_render_mode does not accept them.
std::string_view RenderProfile::id() const noexcept {
  return mode_ == RenderMode::Natural ? "td-psola-v1" : "period-splice-v1";
}

// Expects a target on the same time base as the source; both callers check this first. The
// algorithms read source.audio() and write only to the region, so a frame already rendered is not
// read back as input for another.
std::expected<RenderedSelection, SynthesisError> render_changes(RenderMode mode,
                                                                const PreparedSource& source,
                                                                const SourcePitchCurve& target,
                                                                const RenderGeometry& g,
                                                                const pcm::CancelToken& cancel) {
  // The region covers the selection as well as the context, since either may reach further on a
  // side.
  const std::uint64_t from = std::min(g.context_start, g.selection_start);
  const std::uint64_t to = std::max(g.context_end, g.selection_end);
  if (from < source.region_start() || to > source.region_end()) {
    return invalid("render selection needs waveform context outside the prepared region");
  }
  if (to < from) return invalid("invalid source selection");
  auto frames = source.audio().slice_frames(from, to);
  if (!frames) return std::unexpected(SynthesisError::pcm_failed(frames.error()));
  RenderRegion region(std::move(*frames), from, g.selection_start, g.selection_end);
  // With no output frames or an unchanged curve there is nothing to render, and the statistics
  // stay at their initial values.
  if (g.output_start == g.output_end || same_points(target, source.curve())) {
    return finish_render(std::move(region).take_buffer(), g, region.stats(), cancel);
  }

  const ModeParameters mode_parameters = parameters_of(mode, source.audio().sample_rate);
  const std::vector<EpochRun>& runs = source.runs();
  std::optional<KernelBank> kernels;  // built at the first classic segment
  // The accumulator and the segment live outside the loop so that their vectors keep their
  // capacity between segments.
  std::vector<GrainSum> accumulator;
  RenderSegment segment;
  for (const FrameSpan& span : pitch_change_spans(source.curve(), target)) {
    const auto [cs, ce] = span;
    if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
    if (overlap(cs, ce, g.context_start, g.context_end) == 0 &&
        overlap(cs, ce, g.selection_start, g.selection_end) == 0) {
      continue;
    }
    // Starts as the selected part of the span, and each run takes off what it covers. If 1000
    // selected frames changed and the runs cover 700, the other 300 are reported as untracked and
    // keep the source sound.
    std::uint64_t untracked = overlap(cs, ce, g.selection_start, g.selection_end);
    // The binary search relies on the runs being in time order. It finds the first run that ends
    // after the span starts.
    auto run = std::partition_point(runs.begin(), runs.end(),
                                    [cs](const EpochRun& r) { return r.last <= cs; });
    for (; run != runs.end() && run->first < ce; ++run) {
      segment.run = &*run;
      segment.start = std::max(run->first, cs);
      segment.end = std::min(run->last, ce);
      untracked -= std::min(
          untracked, overlap(segment.start, segment.end, g.selection_start, g.selection_end));
      // Only writing is clipped. The pulse chain still begins from segment.start, so its phase is
      // the same whichever part of the segment is rendered.
      segment.clipped_start = std::max(segment.start, from);
      segment.clipped_end = std::min(segment.end, to);
      if (segment.clipped_start >= segment.clipped_end) continue;
      if (auto placed = synthesis::place_pulses(segment, target, mode_parameters, cancel);
          !placed) {
        return std::unexpected(placed.error());
      }
      std::expected<void, SynthesisError> rendered;
      if (mode == RenderMode::Natural) {
        rendered = synthesis::render_natural(segment, source.audio(), accumulator, region, cancel);
      } else {
        // Built on first use and kept for the remaining segments; natural renders never pay for
        // it.
        if (!kernels) kernels.emplace();
        rendered = synthesis::render_classic(segment, source.audio(), *kernels, region, cancel);
      }
      if (!rendered) return std::unexpected(rendered.error());
    }
    region.stats().untracked_frames += untracked;
  }
  // Copied out before the region gives up its buffer.
  const RenderStats stats = region.stats();
  return finish_render(std::move(region).take_buffer(), g, stats, cancel);
}

// Renders from epochs tracked beforehand, so one PreparedSource can serve many targets. Only the
// target is checked against the audio here, because preparation already matched the source curve
// to it.
std::expected<RenderedSelection, SynthesisError> render_prepared(
    RenderMode mode, const PreparedSource& source, const SourcePitchCurve& target,
    std::optional<FrameSpan> selection, std::uint32_t output_rate, const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
  const pcm::AudioBuffer& audio = source.audio();
  if (!rate_supported(audio.sample_rate)) return invalid("sample rate must be 8000 to 192000 Hz");
  if (target.rate() != audio.sample_rate || target.frames() != audio.frames()) {
    return invalid("pitch curve does not match the PCM time base");
  }
  auto geometry =
      render_geometry(source.curve().rate(), source.curve().frames(), selection, output_rate);
  if (!geometry) return std::unexpected(geometry.error());
  return render_changes(mode, source, target, *geometry, cancel);
}

// Does everything in one call, from checking the request to tracking epochs and rendering. Both
// curves must match the audio in rate and length.
std::expected<RenderedSelection, SynthesisError> render_source(RenderMode mode,
                                                               const RenderRequest& request,
                                                               const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
  const pcm::AudioBuffer& audio = request.audio;
  const SourcePitchCurve& curve = request.source_curve;
  const SourcePitchCurve& target = request.target_curve;
  if (!rate_supported(audio.sample_rate)) return invalid("sample rate must be 8000 to 192000 Hz");
  if (curve.rate() != audio.sample_rate || curve.frames() != audio.frames() ||
      target.rate() != curve.rate() || target.frames() != audio.frames()) {
    return invalid("pitch curve does not match the PCM time base");
  }
  auto g =
      render_geometry(audio.sample_rate, audio.frames(), request.selection, request.output_rate);
  if (!g) return std::unexpected(g.error());
  if (same_points(target, curve) || g->output_start == g->output_end) {
    // Nothing to resynthesise: the context converted as it is, without tracking.
    if (auto valid = audio.validate(); !valid) {
      return std::unexpected(SynthesisError::pcm_failed(valid.error()));
    }
    if (g->context_end < g->context_start) return invalid("invalid source selection");
    auto frames = audio.slice_frames(g->context_start, g->context_end);
    if (!frames) return std::unexpected(SynthesisError::pcm_failed(frames.error()));
    return finish_render(std::move(*frames), *g, RenderStats{}, cancel);
  }
  // The same union of context and selection that render_changes computes; a smaller region would
  // fail its bounds check.
  const FrameSpan region{std::min(g->context_start, g->selection_start),
                         std::max(g->context_end, g->selection_end)};
  // The prepared source only borrows the request's audio and curve, so it must not outlive this
  // call.
  auto prepared = PreparedSource::prepare_borrowed(audio, curve, region, cancel);
  if (!prepared) return std::unexpected(prepared.error());
  return render_changes(mode, *prepared, target, *g, cancel);
}

}  // namespace pitch
