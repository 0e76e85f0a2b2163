#pragma once
// The lead stretch profile: when a corrected lead is also time-stretched, WSOLA
// searches the corrected PCM, whose attack analysis is kept in pages (one state
// per clip in the runtime's lead slot). A later render compares its correction
// inputs with the stored ones and re-renders and re-profiles only the pages
// under the ranges that changed. `plan_lead_window` is the lead provider of the
// clip window planner. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/sha256.h"
#include "fx/formant/settings.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/service/render/window.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/prepared_source.h"
#include "resample/peak_profile.h"
#include "resample/wsola_profile.h"

namespace ludmark {

// A note edit as the lead render sees it (32 bytes).
struct LeadEditEntry {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double first = 0.0;
  double second = 0.0;
  friend bool operator==(const LeadEditEntry&, const LeadEditEntry&) = default;
};
// A correction point (24 bytes).
struct LeadCorrectionPoint {
  std::uint64_t frame = 0;
  double cents = 0.0;
  double strength = 0.0;
  friend bool operator==(const LeadCorrectionPoint&, const LeadCorrectionPoint&) = default;
};
// A point of the correction curve (16 bytes).
struct LeadCurvePoint {
  std::uint64_t frame = 0;
  double cents = 0.0;
  friend bool operator==(const LeadCurvePoint&, const LeadCurvePoint&) = default;
};
using LeadCurve = std::vector<LeadCurvePoint>;

// What the corrected lead is rendered from.
struct LeadCorrectionInputs {
  std::vector<LeadEditEntry> edits;
  fx::FormantSettings formant;
  std::vector<LeadCorrectionPoint> points;
  std::shared_ptr<const LeadCurve> curve;
};

// The lead request of one clip, as the lead planner reads it.
struct LeadRequest {
  bool off = false;  // the clip's lead stage is switched off
  std::uint64_t channels = 1;
  std::uint64_t samples = 0;  // of the asset's PCM
  LeadCorrectionInputs correction;
  bool second_input = false;  // the request's second optional correction input is present
  bool flag = false;          // the request's own need for the state

  std::uint64_t total_frames() const noexcept { return channels == 0 ? 0 : samples / channels; }
};

// Never when the lead is off or the map is the identity; else when a correction
// curve or the second input is present or the request's flag is set.
bool needs_lead_state(const LeadRequest& request, const resample::TimeMap& map) noexcept;

// The changed ranges of two correction inputs (the comparison laws of the
// correction records; the curve law may use the asset's prepared source).
struct LeadComparisons {
  std::function<std::expected<std::vector<FrameSpan>, EngineError>(
      const LeadCorrectionInputs& stored, const LeadCorrectionInputs& current,
      const pitch::PreparedSource* prepared)>
      curve_changes;
  std::function<std::vector<FrameSpan>(const std::vector<LeadCorrectionPoint>&,
                                       const std::vector<LeadCorrectionPoint>&)>
      point_changes;
  std::function<std::vector<FrameSpan>(const std::vector<LeadEditEntry>&,
                                       const std::vector<LeadEditEntry>&)>
      edit_changes;
};

// The cached state of one clip's lead.
struct LeadStretchState final : CachedResult {
  LeadCorrectionInputs inputs;
  resample::PeakProfile pages;
  std::shared_ptr<const resample::AttackList> assembled;
};

// The charged bytes of a state (saturating).
std::uint64_t lead_state_size(const LeadStretchState& state) noexcept;

// ["ludmark/lead-attacks-v1", clip id, fingerprint, analysis digest or null,
//  [render engine, render stage]].
std::expected<CacheKey, EngineError> lead_state_key(const ClipId& clip,
                                                    const AssetFingerprint& fingerprint,
                                                    const std::optional<base::Sha256Digest>& digest,
                                                    const RenderSettings& render);

// The page-aligned cover of every non-empty range, merged where they overlap or
// touch. Stretch when a range ends past the profile's frames.
std::expected<std::vector<FrameSpan>, EngineError> profile_page_union(
    const resample::PeakProfile& pages, const std::vector<FrameSpan>& ranges);

// The pages of the whole source and their assembled attacks (Cancelled before
// anything and between pages; SourceFormat for PCM at another rate).
struct ProfilePages {
  resample::PeakProfile pages;
  std::shared_ptr<const resample::AttackList> assembled;
};
resample::StretchResult<ProfilePages> prepare_profile_pages(const resample::WsolaProfile& profile,
                                                            const pcm::AudioBuffer& source,
                                                            const pcm::CancelToken& token);

// Everything the lead planner reads besides the window.
struct LeadContext {
  const LeadRequest* request = nullptr;
  ClipId clip;
  AssetFingerprint fingerprint;
  std::optional<base::Sha256Digest> analysis_digest;  // of the clip's analysis, when it has one
  RenderSettings render;
  bool reuse = false;  // the clip lets a stored state serve windows it does not touch
  RenderRuntime* runtime = nullptr;
  const pcm::CancelToken* token = nullptr;
  // The corrected lead over source frames [a, b).
  WindowReader read;
  // The asset's plain attack analysis (for leads that need no state).
  std::function<std::expected<std::shared_ptr<const resample::AttackList>, EngineError>()>
      plain_attacks;
  LeadComparisons compare;
  // Filled with the PCM rendered while profiling, for the window's input.
  std::optional<SourcePiece> piece;
};

// Plans a lead window (the clip window planner's steps with the lead provider).
std::expected<ClipWindowPlan, EngineError> plan_lead_window(std::uint32_t clip_rate,
                                                            const resample::TimeMap& map,
                                                            const WindowRequest& request,
                                                            LeadContext& context);

}  // namespace ludmark
