#pragma once
// Clip windows: one clip over one window of the delivery clock, turned into
// audio. Planning decides the stages a window needs — a rate conversion from
// the clip's rate (the rate the clip's map and its stretch run at) to the
// window's rate, and a WSOLA stretch through the clip's time map, planned ahead
// over a prepared source (its attack analysis) when a provider has one.
// Rendering runs the plan on the window's source PCM, long stretches in chunks
// on the render pool. Also the position arithmetic of the delivery road and the
// assembly of a window's input from a source piece already rendered. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/invariant.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/stretch_plan.h"
#include "resample/time_map.h"
#include "resample/window_render.h"
#include "resample/wsola_profile.h"

namespace ludmark {

using FrameSpan = resample::FrameSpan;
using SharedBuffer = std::shared_ptr<const pcm::AudioBuffer>;

// A window of the delivery clock: frames [start, end) at `rate`.
struct WindowRequest {
  std::uint32_t rate = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A stretch planned ahead over a prepared source, and the source frames it reads.
struct PlannedStretch {
  resample::StretchPlan plan;
  FrameSpan source{};
};

struct ClipWindowPlan {
  // Absent for an identity map: the window's PCM is used as it comes.
  std::optional<resample::WsolaProfile> profile;
  std::optional<PlannedStretch> planned;
  resample::TimeMap map;  // the clip's map, kept for stretching at render time
  // The render-timeline frames the stretch covers (at the clip's rate).
  FrameSpan stretch_window{};
  resample::ResampleWindowPlan conversion{};
  bool conversion_active = false;
  std::uint64_t requested_length = 0;

  // The source frames the window's input must hold: the planned stretch's, else
  // 0 to the map's source end.
  FrameSpan source_range() const noexcept;
};

// A provider plans [start, end) of the render timeline over its prepared source:
// a plan, nothing (no prepared source: stretch from the input at render time), or
// its error.
using ProviderResult = std::expected<std::optional<PlannedStretch>, EngineError>;

// Checks that the prepared source is at the profile's rate (SourceFormat), then
// plans the window with the token polled. Errors as Stretch.
std::expected<PlannedStretch, EngineError> stretch_prepared_window(
    const resample::WsolaProfile& profile, const resample::AttackList& prepared,
    const resample::TimeMap& map, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& token);

// Cancelled when the token is set; SourceFormat for input at another rate;
// otherwise the attack analysis of the input.
resample::StretchResult<resample::AttackList> prepare_stretch_source(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& input,
    const pcm::CancelToken& token);

// Prepares `input` (source frames from 0), plans [start, end) and renders it.
resample::StretchResult<pcm::AudioBuffer> stretch_window_from_input(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& input,
    const resample::TimeMap& map, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& token);

// The caller's own prepared source, planned over directly.
struct PreparedSourceProvider {
  std::shared_ptr<const resample::AttackList> prepared;
  const pcm::CancelToken* token = nullptr;

  ProviderResult operator()(const resample::WsolaProfile& profile, const resample::TimeMap& map,
                            std::uint64_t start, std::uint64_t end) const;
};

// The clip's prepared sources when its render context already holds them.
struct PreparedPair {
  std::shared_ptr<const resample::AttackList> plain;
  std::shared_ptr<const resample::AttackList> retargeted;  // may be absent
};

class RenderRuntime;
struct AssetFingerprint;

// The attack-prepared provider: the context's prepared pair (the retargeted
// source when asked for and present, else the plain one), else the asset's
// attack analysis from the runtime's attack cache, retargeted onto a map that
// moves frames when asked for (its marks carried through the map by
// resample::render_attacks, so the plan then needs a map that keeps the
// source's length; the errors as Stretch).
struct AttackCacheProvider {
  const PreparedPair* pair = nullptr;
  bool retarget = false;
  RenderRuntime* runtime = nullptr;
  const AssetFingerprint* fingerprint = nullptr;
  const pcm::AudioBuffer* asset = nullptr;
  const pcm::CancelToken* token = nullptr;

  ProviderResult operator()(const resample::WsolaProfile& profile, const resample::TimeMap& map,
                            std::uint64_t start, std::uint64_t end) const;
};

namespace detail {
// Steps 1 and 2 of every planner: the conversion stage, the stretch window and
// the identity test. Returns true when the plan is complete (identity map).
std::expected<bool, EngineError> plan_conversion(std::uint32_t clip_rate,
                                                 const resample::TimeMap& map,
                                                 const WindowRequest& request,
                                                 ClipWindowPlan& plan);
}  // namespace detail

// Plans one window. `clip_rate` is the rate of the clip's map and stretch.
// Resample when no conversion can be planned; Stretch for a profile rate outside
// 8000..192000 Hz; the provider's error unchanged. A stretch window whose end
// lies before its start is a broken invariant ("ordered clip window", aborts).
template <class Provider>
std::expected<ClipWindowPlan, EngineError> plan_clip_window(std::uint32_t clip_rate,
                                                            const resample::TimeMap& map,
                                                            const WindowRequest& request,
                                                            bool profile_only,
                                                            Provider&& provider) {
  ClipWindowPlan plan;
  auto identity = detail::plan_conversion(clip_rate, map, request, plan);
  if (!identity) return std::unexpected(std::move(identity.error()));
  if (*identity) return plan;
  auto profile = resample::WsolaProfile::create(clip_rate);
  if (!profile) return std::unexpected(EngineError(profile.error()));
  plan.profile = std::move(*profile);
  plan.map = map;
  if (profile_only) return plan;
  if (plan.stretch_window.end < plan.stretch_window.start)
    base::fail_invariant("ordered clip window");
  ProviderResult planned =
      provider(*plan.profile, map, plan.stretch_window.start, plan.stretch_window.end);
  if (!planned) return std::unexpected(std::move(planned.error()));
  plan.planned = std::move(*planned);
  return plan;
}

// Runs a plan over the window's input (source frames from `source_range().start`).
// An identity plan at equal rates hands the input itself back. Stretch errors
// as Stretch, the pool's errors unchanged, the final conversion's as
// ResampleWindow.
std::expected<SharedBuffer, EngineError> render_clip_window(const ClipWindowPlan& plan,
                                                            SharedBuffer input,
                                                            RenderWorkers& workers,
                                                            const pcm::CancelToken& token);

// The plan's stretch stage alone: the window at the clip's rate, before any
// conversion (the input itself for an identity map). Errors as above.
std::expected<SharedBuffer, EngineError> stretch_clip_window(const ClipWindowPlan& plan,
                                                             SharedBuffer input,
                                                             RenderWorkers& workers,
                                                             const pcm::CancelToken& token);

// The plan's conversion stage alone over its stretched window (frames from
// `stretch_window.start`); the window itself when the plan converts nothing.
// Errors as ResampleWindow.
std::expected<SharedBuffer, EngineError> convert_clip_window(const ClipWindowPlan& plan,
                                                             SharedBuffer stretched,
                                                             const pcm::CancelToken& token);

// Renders frames [a, b) of the render timeline at the clip's rate, as the
// plan's stretch stage gives them.
using StretchedReader =
    std::function<std::expected<pcm::AudioBuffer, EngineError>(std::uint64_t, std::uint64_t)>;

// A converted window after its stretched window changed over `changed`
// (render-timeline frames at the clip's rate): a copy of `previous` (output
// frames from `output_start`) in which only the output frames that depend on a
// changed frame are converted again, from the stretched frames their filter
// reads (rendered by `stretched`), bit for bit what converting all of it would
// give. Nothing is kept of the stretched window between renders. A plan that
// converts nothing is a caller's fault (InvalidInput). Resample for an impact
// that cannot be planned; the reader's errors unchanged; the conversion's as
// ResampleWindow.
std::expected<SharedBuffer, EngineError> reconvert_clip_window(
    const ClipWindowPlan& plan, const pcm::AudioBuffer& previous, std::uint64_t output_start,
    const std::vector<FrameSpan>& changed, const StretchedReader& stretched,
    const pcm::CancelToken& token);

// (start − origin, end − origin); InvalidInput "PCM selection precedes its source"
// when origin > start, origin > end or end < start.
std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> window_offsets(
    std::uint64_t start, std::uint64_t end, std::uint64_t origin);

// The position as a signed frame; InvalidInput "mix position exceeds its signed
// frame range" from 2^63 on.
std::expected<std::int64_t, EngineError> check_mix_position(std::uint64_t position);

// floor((position × to + floor(from / 2)) / from) in 128 bits; InvalidInput
// "converted position exceeds the delivery clock" when it does not fit 64 bits.
std::expected<std::uint64_t, EngineError> convert_position(std::uint64_t position,
                                                           std::uint32_t from_rate,
                                                           std::uint32_t to_rate);

// Rendered source frames [start, end) of a clip, handed on to spare a second read.
struct SourcePiece {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  SharedBuffer buffer;
};

// Frames [start, end) of a piece beginning at `origin`: the piece's own buffer
// when they are all of it, else a copy (PcmError as Audio).
std::expected<SharedBuffer, EngineError> slice_source_piece(const SourcePiece& piece,
                                                            std::uint64_t origin,
                                                            std::uint64_t start, std::uint64_t end);

// Reads source frames [start, end) fresh.
using WindowReader =
    std::function<std::expected<pcm::AudioBuffer, EngineError>(std::uint64_t, std::uint64_t)>;

// The input for [start, end) from a piece covering part of it: the head before
// and the tail after the piece read fresh, the overlap taken from the piece,
// joined in order. The reader's error or a PcmError (as Audio) ends it.
std::expected<SharedBuffer, EngineError> stitch_source_window(std::uint64_t start,
                                                              std::uint64_t end,
                                                              const SourcePiece& piece,
                                                              const WindowReader& read);

// A lead window's input: read fresh without a piece, the piece's frames when it
// covers the window, else stitched.
std::expected<SharedBuffer, EngineError> assemble_window_input(
    std::uint64_t start, std::uint64_t end, const std::optional<SourcePiece>& piece,
    const WindowReader& read);

}  // namespace ludmark
