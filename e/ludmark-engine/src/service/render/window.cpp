/*
 * Produces the audio for one window of a clip by working backwards through frame ranges and then
 * forwards through samples. plan_conversion turns the requested output range into the stretched
 * range it needs, and the two providers turn that into source frames by planning against a list of
 * attacks. assemble_window_input gathers source frames, reusing a piece already in hand and
 * reading the rest, and render_clip_window stretches them before converting the rate.
 * ClipWindowPlan carries the ranges, which lie on different frame clocks, so each buffer must
 * travel with the absolute frame it starts at. Buffers are shared as const, and a step with
 * nothing to do hands back the one it was given.
 */
#include "ludmark/service/render/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/invariant.h"
#include "base/muldiv.h"
#include "ludmark/service/render/attacks.h"
#include "resample/stretch_source.h"
#include "resample/wsola_render.h"

namespace ludmark {

namespace detail {

// Fills the plan's stretch window and requested length, and returns whether the map is the
// identity, so true means success with no time change. A failed conversion returns before the plan
// is touched.
std::expected<bool, EngineError> plan_conversion(std::uint32_t clip_rate,
                                                 const resample::TimeMap& map,
                                                 const WindowRequest& request,
                                                 ClipWindowPlan& plan) {
  // The request is counted in frames at request.rate, but the stretch runs at clip_rate. With
  // differing rates the stretch window is therefore the input range the converter asks for; with
  // equal rates the two ranges are the same.
  if (clip_rate != request.rate) {
    auto conversion = resample::resample_selection(clip_rate, map.render_end(), request.rate,
                                                   request.start, request.end);
    if (!conversion) return std::unexpected(EngineError(conversion.error()));
    plan.conversion = *conversion;
    plan.conversion_active = true;
    plan.stretch_window = {conversion->input_start, conversion->input_end};
  } else {
    plan.stretch_window = {request.start, request.end};
  }
  // Both ranges must be ordered before the unsigned subtraction below, which would otherwise wrap
  // to a huge length.
  if (plan.stretch_window.end < plan.stretch_window.start || request.end < request.start)
    base::fail_invariant("ordered clip window");
  plan.requested_length = request.end - request.start;
  return map.is_identity();
}

}  // namespace detail

// A planned stretch names just the source frames that support it. Without one the range is the
// full source, because stretch_window_from_input finds the attacks from the buffer it is handed.
FrameSpan ClipWindowPlan::source_range() const noexcept {
  if (planned) return planned->source;
  return {0, map.source_end()};
}

// Plans a window from attacks that were found earlier, so no source audio is needed yet. start and
// end are frames on the map's render side, while the returned source span is on its source side.
std::expected<PlannedStretch, EngineError> stretch_prepared_window(
    const resample::WsolaProfile& profile, const resample::AttackList& prepared,
    const resample::TimeMap& map, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& token) {
  // Attack positions are frame numbers, so a list made at another rate would point at the wrong
  // moments.
  if (prepared.sample_rate != profile.rate)
    return std::unexpected(
        EngineError(resample::StretchError(resample::StretchErrorKind::SourceFormat)));
  auto plan = resample::plan_wsola_windows(profile, prepared, map, start, end, token);
  if (!plan) return std::unexpected(EngineError(plan.error()));
  PlannedStretch out;
  // The support range is copied out first, since the next line moves the plan away.
  out.source = {plan->support_start, plan->support_end};
  out.plan = std::move(*plan);
  return out;
}

// Checks cancellation and the rate before handing over to the profile, so neither case pays for
// the preparation.
resample::StretchResult<resample::AttackList> prepare_stretch_source(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& input,
    const pcm::CancelToken& token) {
  if (token.is_cancelled()) return resample::stretch_failure(resample::StretchErrorKind::Cancelled);
  if (input.sample_rate != profile.rate)
    return resample::stretch_failure(resample::StretchErrorKind::SourceFormat);
  return profile.prepare(input, token);
}

// The one-call route for a clip with no stored plan: prepare the attacks, plan the window, wrap
// the input and render. It runs without RenderWorkers, and as no offset is passed on, the input
// has to start at source frame zero.
resample::StretchResult<pcm::AudioBuffer> stretch_window_from_input(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& input,
    const resample::TimeMap& map, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& token) {
  auto attacks = prepare_stretch_source(profile, input, token);
  if (!attacks) return std::unexpected(attacks.error());
  auto plan = resample::plan_wsola_windows(profile, *attacks, map, start, end, token);
  if (!plan) return std::unexpected(plan.error());
  auto view = resample::StretchSourceView::create(input, profile.rate);
  if (!view) return std::unexpected(view.error());
  return resample::render_stretch_plan(profile, *plan, start, end, *view, token);
}

// Without a prepared list this succeeds with an empty optional, which callers must tell apart from
// an error. An empty ClipWindowPlan::planned is what sends stretch_clip_window down its unplanned
// route.
ProviderResult PreparedSourceProvider::operator()(const resample::WsolaProfile& profile,
                                                  const resample::TimeMap& map, std::uint64_t start,
                                                  std::uint64_t end) const {
  // Stands in when no token was supplied, so the planner can be given a reference in both cases.
  static const pcm::CancelToken never;
  if (!prepared) return std::optional<PlannedStretch>();
  auto planned =
      stretch_prepared_window(profile, *prepared, map, start, end, token ? *token : never);
  if (!planned) return std::unexpected(std::move(planned.error()));
  return std::optional<PlannedStretch>(std::move(*planned));
}

// Finds an attack list, from the given pair or from the cache, and plans the window with it.
// Unlike PreparedSourceProvider it dereferences its token without a check, and on success it
// returns a filled optional.
ProviderResult AttackCacheProvider::operator()(const resample::WsolaProfile& profile,
                                               const resample::TimeMap& map, std::uint64_t start,
                                               std::uint64_t end) const {
  std::shared_ptr<const resample::AttackList> source;
  // A pair that holds a plain list spares the cache lookup. Its retargeted list is used when
  // retarget is set and the list is present; otherwise the plain one serves.
  if (pair && pair->plain) {
    source = retarget && pair->retargeted ? pair->retargeted : pair->plain;
  } else {
    auto cached = cached_voice_attacks(*runtime, *fingerprint, *asset, *token);
    if (!cached) return std::unexpected(std::move(cached.error()));
    source = std::move(*cached);
    // An identity map leaves each mark where it is, so the shared cached list can be used without
    // building a second one.
    if (retarget && !map.is_identity()) {
      // The marks carried to where the map plays them. The cached source stays
      // as the detector found it; the retargeted one is this plan's own.
      auto retargeted = resample::render_attacks(*source, map);
      if (!retargeted) return std::unexpected(EngineError(retargeted.error()));
      source = std::make_shared<const resample::AttackList>(std::move(*retargeted));
    }
  }
  auto planned = stretch_prepared_window(profile, *source, map, start, end, *token);
  if (!planned) return std::unexpected(std::move(planned.error()));
  return std::optional<PlannedStretch>(std::move(*planned));
}

// Takes one of three routes. No profile means no stretch and returns the input buffer itself; a
// profile without a plan stretches on the calling thread; a stored plan goes to the workers.
std::expected<SharedBuffer, EngineError> stretch_clip_window(const ClipWindowPlan& plan,
                                                             SharedBuffer input,
                                                             RenderWorkers& workers,
                                                             const pcm::CancelToken& token) {
  if (!plan.profile) return input;
  if (!plan.planned) {
    auto out = stretch_window_from_input(*plan.profile, *input, plan.map, plan.stretch_window.start,
                                         plan.stretch_window.end, token);
    if (!out) return std::unexpected(EngineError(out.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*out));
  }
  // Here the input holds just the planned source range, so its first frame is
  // planned->source.start and the workers need that offset to line it up with the plan.
  auto out = workers.stretch_selection(*plan.profile, plan.planned->plan, *input,
                                       plan.planned->source.start, token);
  if (!out) return std::unexpected(std::move(out.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*out));
}

std::expected<SharedBuffer, EngineError> convert_clip_window(const ClipWindowPlan& plan,
                                                             SharedBuffer stretched,
                                                             const pcm::CancelToken& token) {
  if (!plan.conversion_active) return stretched;
  // The stretched buffer begins at stretch_window.start rather than at frame zero, and the
  // converter needs that position to place its input.
  auto converted = resample::render_finite_window_default(plan.conversion, *stretched,
                                                          plan.stretch_window.start, token);
  if (!converted) return std::unexpected(EngineError(converted.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*converted));
}

std::expected<SharedBuffer, EngineError> render_clip_window(const ClipWindowPlan& plan,
                                                            SharedBuffer input,
                                                            RenderWorkers& workers,
                                                            const pcm::CancelToken& token) {
  auto stretched = stretch_clip_window(plan, std::move(input), workers, token);
  if (!stretched) return stretched;
  return convert_clip_window(plan, std::move(*stretched), token);
}

// Updates an earlier conversion after parts of its stretched input changed. The changed spans are
// on the stretched clock; each is mapped to the output frames it can influence, and those alone
// are converted again and written over a copy of the previous render. The previous buffer stays as
// it was, also on failure.
std::expected<SharedBuffer, EngineError> reconvert_clip_window(
    const ClipWindowPlan& plan, const pcm::AudioBuffer& previous, std::uint64_t output_start,
    const std::vector<FrameSpan>& changed, const StretchedReader& stretched,
    const pcm::CancelToken& token) {
  if (!plan.conversion_active)
    return std::unexpected(EngineError::invalid_input("clip window converts nothing"));
  const resample::ResampleWindowPlan& whole = plan.conversion;
  const std::uint64_t output_end = output_start + previous.frames();
  // The output frames the changes reach, merged where they overlap or touch.
  std::vector<FrameSpan> reach;
  for (const FrameSpan& c : changed) {
    // Cutting the span at the source end also lets the next test drop spans that are empty or lie
    // wholly past it.
    const std::uint64_t b = std::min(c.end, whole.source_frames);
    if (c.start >= b) continue;
    auto impact = resample::resampling_impact(whole.source_rate, whole.source_frames,
                                              whole.target_rate, c.start, b);
    if (!impact) return std::unexpected(EngineError(impact.error()));
    // The impact covers the whole clip's output, while the previous render holds only output_start
    // to output_end, so the part outside is discarded.
    const std::uint64_t lo = std::max(impact->start, output_start);
    const std::uint64_t hi = std::min(impact->end, output_end);
    if (lo < hi) reach.push_back({lo, hi});
  }
  // The merge below compares each span with the last merged one only, which works because the
  // starts are in ascending order.
  std::ranges::sort(reach, {}, &FrameSpan::start);
  std::vector<FrameSpan> merged;
  for (const FrameSpan& r : reach) {
    // Touching spans join too, so 0-10, 10-20 and 15-18 become 0-20. The max matters for the
    // third: taking its end directly would pull the merged span back to 18.
    if (!merged.empty() && r.start <= merged.back().end)
      merged.back().end = std::max(merged.back().end, r.end);
    else
      merged.push_back(r);
  }
  pcm::AudioBuffer out = previous;
  const std::uint64_t channels = out.channels();
  for (const FrameSpan& r : merged) {
    if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
    // Each span gets its own plan from the whole clip's rates and length, which yields the
    // stretched frames to fetch and the input_start that places them.
    auto part = resample::resample_selection(whole.source_rate, whole.source_frames,
                                             whole.target_rate, r.start, r.end);
    if (!part) return std::unexpected(EngineError(part.error()));
    auto input = stretched(part->input_start, part->input_end);
    if (!input) return std::unexpected(std::move(input.error()));
    auto converted = resample::render_finite_window_default(*part, *input, part->input_start, token);
    if (!converted) return std::unexpected(EngineError(converted.error()));
    // The copy below relies on all of this: an equal frame and channel count keeps it inside the
    // output, and the sample offset holds only for interleaved data.
    if (converted->frames() != r.end - r.start || converted->channels() != channels ||
        converted->planar || out.planar)
      return std::unexpected(EngineError(resample::ResampleWindowError(
          resample::ResampleError::processing("converted window does not fit its render"))));
    // Frame positions become sample positions by multiplying by the channel count. With
    // output_start 1000, a span starting at 1100 and two channels, writing begins at sample 200.
    std::copy(converted->samples.begin(), converted->samples.end(),
              out.samples.begin() + static_cast<std::ptrdiff_t>((r.start - output_start) * channels));
  }
  return std::make_shared<const pcm::AudioBuffer>(std::move(out));
}

// Turns absolute frames into offsets within a buffer that starts at origin: 1200 to 1500 with
// origin 1000 gives 200 and 500. The check comes first because the unsigned differences would
// wrap.
std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> window_offsets(
    std::uint64_t start, std::uint64_t end, std::uint64_t origin) {
  if (origin > start || origin > end || end < start)
    return std::unexpected(EngineError::invalid_input("PCM selection precedes its source"));
  return std::pair{start - origin, end - origin};
}

std::expected<std::int64_t, EngineError> check_mix_position(std::uint64_t position) {
  // Values from 2^63 upward have no signed 64-bit counterpart and would turn negative in the cast.
  if (position >= (std::uint64_t{1} << 63))
    return std::unexpected(
        EngineError::invalid_input("mix position exceeds its signed frame range"));
  return static_cast<std::int64_t>(position);
}

// Carries a frame position from one rate to another as position * to_rate / from_rate, so frame
// 96000 at 48000 becomes 88200 at 44100. A result the helper cannot give is reported as invalid
// input.
std::expected<std::uint64_t, EngineError> convert_position(std::uint64_t position,
                                                           std::uint32_t from_rate,
                                                           std::uint32_t to_rate) {
  auto converted = base::mul_div_half_up(position, to_rate, from_rate);
  if (!converted)
    return std::unexpected(
        EngineError::invalid_input("converted position exceeds the delivery clock"));
  return *converted;
}

std::expected<SharedBuffer, EngineError> slice_source_piece(const SourcePiece& piece,
                                                            std::uint64_t origin,
                                                            std::uint64_t start,
                                                            std::uint64_t end) {
  auto offsets = window_offsets(start, end, origin);
  if (!offsets) return std::unexpected(std::move(offsets.error()));
  // When the window is the whole piece, the shared buffer is returned and no samples are copied.
  if (offsets->first == 0 && offsets->second == piece.buffer->frames()) return piece.buffer;
  auto copy = piece.buffer->slice_frames(offsets->first, offsets->second);
  if (!copy) return std::unexpected(EngineError(copy.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*copy));
}

// Builds the window from up to three parts: a head read before the piece, the overlap taken from
// the piece, and a tail read after it. For window 100-500 and piece 200-400, it reads 100-200 and
// 400-500. The parts must be added in time order, as the splice joins them in sequence.
std::expected<SharedBuffer, EngineError> stitch_source_window(std::uint64_t start,
                                                              std::uint64_t end,
                                                              const SourcePiece& piece,
                                                              const WindowReader& read) {
  const std::uint64_t lo = std::max(start, piece.start);
  const std::uint64_t hi = std::min(end, piece.end);
  if (lo >= hi) {  // the piece misses the window: nothing of it serves
    auto fresh = read(start, end);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*fresh));
  }
  std::vector<pcm::SplicePiece> parts;
  if (start < lo) {
    auto head = read(start, lo);
    if (!head) return std::unexpected(std::move(head.error()));
    parts.emplace_back(std::move(*head));
  }
  // A piece wholly inside the window is used in full, whereas one that sticks out is sliced first.
  // For window 100-500 and piece 50-300, the slice is offsets 50 to 250 and the tail read is
  // 300-500.
  if (piece.start >= start && piece.end <= end) {
    parts.emplace_back(*piece.buffer);  // lent: the splice copies it once
  } else {
    auto offsets = window_offsets(lo, hi, piece.start);
    if (!offsets) return std::unexpected(std::move(offsets.error()));
    auto middle = piece.buffer->slice_frames(offsets->first, offsets->second);
    if (!middle) return std::unexpected(EngineError(middle.error()));
    parts.emplace_back(std::move(*middle));
  }
  if (hi < end) {
    auto tail = read(hi, end);
    if (!tail) return std::unexpected(std::move(tail.error()));
    parts.emplace_back(std::move(*tail));
  }
  auto joined = pcm::AudioBuffer::splice_regions(std::move(parts));
  if (!joined) return std::unexpected(EngineError(joined.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*joined));
}

// Chooses the cheapest way to fill the window: read it all when there is no piece, slice when the
// piece covers it, and stitch when the piece covers only part or misses it.
std::expected<SharedBuffer, EngineError> assemble_window_input(
    std::uint64_t start, std::uint64_t end, const std::optional<SourcePiece>& piece,
    const WindowReader& read) {
  if (!piece) {
    auto fresh = read(start, end);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*fresh));
  }
  if (piece->start <= start && end <= piece->end)
    return slice_source_piece(*piece, piece->start, start, end);
  return stitch_source_window(start, end, *piece, read);
}

}  // namespace ludmark
