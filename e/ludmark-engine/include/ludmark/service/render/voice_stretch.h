#pragma once
// A harmony voice's render state and the decisions around it: whether the
// voice must follow the clip's warp at all, whether the previous render can be
// handed back unchanged after an edit, what the cached states weigh, and how
// the voice's fader and pan come out of its own mix and its track's. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/profile.h"
#include "ludmark/service/render/window.h"
#include "pitch/voices/harmony_render_error.h"
#include "pitch/voices/voice_plan.h"
#include "resample/time_map.h"

namespace ludmark {

// The dry voice's stretch source: paged pages with their assembled attacks, or
// one unpaged prepared source.
using VoiceDrySource = std::variant<ProfilePages, std::shared_ptr<const resample::AttackList>>;

// What the next render of the voice starts from.
struct VoiceRenderState final : CachedResult {
  std::shared_ptr<const pitch::HarmonyVoicePlan> plan;
  VoiceDrySource dry;
  std::optional<ProfilePages> stretched;                 // only when the voice was stretched
  std::shared_ptr<const resample::TimeMap> stretch_map;  // the voice map it went through
  SharedBuffer result;
  // The stretch windows the result was rendered through, when they were
  // planned over the voice's own dry source (a later plan over refreshed
  // pages renders again the windows that are not among them).
  std::vector<resample::StretchWindow> windows;
  GainCurve removed;  // the deleted notes silenced in the dry voice
};

VoiceRenderState voice_state(SharedBuffer result,
                             std::shared_ptr<const pitch::HarmonyVoicePlan> plan,
                             VoiceDrySource dry, std::optional<ProfilePages> stretched,
                             std::shared_ptr<const resample::TimeMap> stretch_map);

// The charged bytes of a voice state, and of a plain source with its optional
// retargeted twin (saturating).
std::uint64_t voice_state_size(const VoiceRenderState& state) noexcept;
std::uint64_t prepared_pair_size(const resample::AttackList& plain,
                                 const resample::AttackList* retargeted) noexcept;

// Only a voice whose own map and whose clip's map both move frames is stretched.
bool voice_stretch_needed(const pitch::HarmonyVoicePlan& plan,
                          const resample::TimeMap& clip_map) noexcept;

// A planner failure as Harmony carrying it; success unchanged.
std::expected<pitch::HarmonyVoicePlan, EngineError> harmony_plan_error(
    std::expected<pitch::HarmonyVoicePlan, pitch::HarmonyRenderError> planned);

// What the voice window planner reports about the window to render.
struct PlannedVoiceWindow {
  std::uint64_t support_start = 0;  // a change before this source frame invalidates it
  bool stretched = false;           // the plan stretches a window
};

// The stretch of the voice's dry source over the current map, compared with the
// same stretch over the previous map.
struct VoiceStretchComparison {
  std::uint64_t support_end = 0;  // end of the current stretch plan's source support
  bool windows_differ = false;
};

struct VoiceReuseRequest {
  const VoiceRenderState* previous = nullptr;
  const resample::TimeMap* voice_map = nullptr;  // the current voice map
  const resample::TimeMap* clip_map = nullptr;   // the lead clip's map
  std::vector<FrameSpan> changed;                // source ranges changed since `previous`
  std::function<std::expected<PlannedVoiceWindow, EngineError>()> plan_window;
  std::function<std::expected<VoiceStretchComparison, EngineError>()> compare_stretch;
};

struct VoiceNotApplicable {};

// The previous result when nothing the window depends on moved, else the
// not-applicable answer (the caller renders afresh); the planner's and the
// comparison's errors unchanged.
std::expected<std::variant<SharedBuffer, VoiceNotApplicable>, EngineError> reuse_harmony_voice(
    const VoiceReuseRequest& request);

// Renders the dry voice over source frames [start, end).
using DryVoiceRender =
    std::function<std::expected<pcm::AudioBuffer, EngineError>(std::uint64_t, std::uint64_t)>;

// The dry voice as a stretch source: paged, its attack pages with their
// assembled list (so that an edit re-profiles only the pages under it); else
// one attack list. Cancelled before anything; the preparation's failures
// (SourceFormat for PCM at another rate than the profile's) as Stretch.
std::expected<VoiceDrySource, EngineError> prepare_voice_source(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& dry, bool paged,
    const pcm::CancelToken& token);

// The attack list a dry source plans over.
const std::shared_ptr<const resample::AttackList>& dry_attacks(const VoiceDrySource& dry) noexcept;

// The paged dry source after the dry voice changed over `changed` (source
// ranges): the pages under them rendered again (exactly those frames, by
// `render_dry`) and every page assembled anew; no page under a change keeps
// the pages and their list. The page arithmetic's errors and a rendered piece
// of the wrong length as Stretch; the renderer's errors unchanged.
std::expected<ProfilePages, EngineError> refresh_voice_source(const ProfilePages& previous,
                                                              const std::vector<FrameSpan>& changed,
                                                              const DryVoiceRender& render_dry,
                                                              const pcm::CancelToken& token);

// The voice's window from its dry voice over the source frames `range`: the
// frames a cached dry block holds taken from it, the head and tail around it
// rendered fresh (all of it without a block), then the plan's stretch and
// conversion on the render workers. The renderer's and the workers' errors
// unchanged.
std::expected<SharedBuffer, EngineError> render_voice_window(
    const ClipWindowPlan& plan, FrameSpan range, const std::optional<SourcePiece>& cached,
    const DryVoiceRender& render_dry, RenderWorkers& workers, const pcm::CancelToken& token);

// "ludmark/voice-attacks-v1": the voice's input digest and whether the clip's
// map moves frames.
std::expected<CacheKey, EngineError> voice_attacks_key(const base::Sha256Digest& voice_input,
                                                       bool clip_map_moves);

struct VoiceStretchRequest {
  // The voice's last state over the same window, when there is one.
  const VoiceRenderState* previous = nullptr;
  std::shared_ptr<const pitch::HarmonyVoicePlan> plan;
  // The clip map the window goes through; a previous state over another map
  // is patched only when `affected` renders again every window the previous
  // state does not hold (`windows_compared`) and the map's render end stayed.
  std::shared_ptr<const resample::TimeMap> map;
  bool windows_compared = false;
  FrameSpan dry{};  // the source frames of the voice's window
  // The source ranges where the voice renders differently from the previous
  // state's plan.
  std::function<std::expected<std::vector<FrameSpan>, EngineError>()> changed;
  DryVoiceRender render_dry;
  // The window's stretch and conversion of the whole dry voice.
  std::function<std::expected<SharedBuffer, EngineError>(pcm::AudioBuffer)> finish;
  // Set when the result can be patched: the window's frames (from 0, at the
  // clip's rate before any conversion) that changed source ranges reach, and
  // a renderer of those frames [a, b).
  std::function<std::vector<FrameSpan>(const std::vector<FrameSpan>&)> affected;
  DryVoiceRender render_part;
  // The voice's own dry source when the stretch is planned over it, and the
  // plan's windows: both kept in the new state.
  std::optional<VoiceDrySource> dry_source;
  std::vector<resample::StretchWindow> windows;
  // Set to render the whole window in place of the dry voice and `finish`.
  std::function<std::expected<SharedBuffer, EngineError>()> render_window;
  // Set when the window converts: the previous result with the output frames
  // that hear the reached window frames converted again.
  std::function<std::expected<SharedBuffer, EngineError>(const pcm::AudioBuffer&,
                                                         const std::vector<FrameSpan>&)>
      reconvert;
};

// The voice's window and its new state. With a patchable result and a
// previous state over the same map and frames, only the window frames the
// changed ranges reach are rendered again, over a copy of the previous result
// (a converting window converts again only the output frames that hear them);
// otherwise the whole dry voice is rendered and finished. The renderers' and
// the comparison's errors unchanged; the previous state is never touched.
std::expected<VoiceRenderState, EngineError> stretch_harmony_voice(
    const VoiceStretchRequest& request, const pcm::CancelToken& token);

// A voice's buffer, fader and pan as the mix takes them.
struct HarmonyVoiceMix {
  SharedBuffer audio;
  float gain = 1.0f;
  float pan = 0.0f;
};

// m = voice mix level × track gain: above 16 the buffer is scaled by m / 16
// (PcmError as Audio) and the fader is 16, else the fader is m; the pan is the
// sum of both pans clamped to [-1, 1].
std::expected<HarmonyVoiceMix, EngineError> harmony_voice_mix(SharedBuffer audio, float voice_gain,
                                                              float voice_pan, float track_gain,
                                                              float track_pan);

}  // namespace ludmark
