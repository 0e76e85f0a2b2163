#pragma once
// The keys of a harmony voice's cached products — its request, its origin and
// its rendered PCM — and the request cache in front of the voice-input
// preparation: a request already prepared hands back the digests stored for it,
// so the expensive input is only prepared when its key is new. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/json.h"
#include "base/sha256.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project/digests.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/render.h"
#include "pitch/voices/voice_spec.h"
#include "resample/time_map.h"

namespace ludmark {

// {"pitch": [...], "notes": [...]}.
void serialize_analysis_digests(base::json::Writer& w, const AnalysisDigests& digests);

// "ludmark/voice-request-v1": the voice's placement and mix are written neutral
// (offset 0, gain 1, centred, neither muted nor soloed), so moving or mixing a
// voice keeps its request. `lead`, when given, is written last: the digest of
// the lead inputs (edits, correction, tuning) a voice planned from the corrected
// lead follows, which the analysis digests do not see.
std::expected<CacheKey, EngineError> voice_request_key(
    const AssetFingerprint& fingerprint, const ClipId& clip, const AnalysisDigests& digests,
    const pitch::VoiceSpec& voice, pitch::RenderMode engine, float a4_hz,
    const std::optional<base::Sha256Digest>& lead = std::nullopt);
// "ludmark/voice-origin-v1".
std::expected<CacheKey, EngineError> voice_origin_key(const AssetFingerprint& fingerprint,
                                                      const base::Sha256Digest& digest,
                                                      pitch::RenderMode engine, const ClipId& clip,
                                                      std::uint64_t voice);
// "ludmark/voice-state-v1": the last render state of one voice of a clip over
// one window under one analysis (its pitch digest), whatever its edits, so
// that the next render after an edit can start from it.
std::expected<CacheKey, EngineError> voice_state_key(const AssetFingerprint& fingerprint,
                                                     const ClipId& clip,
                                                     const base::Sha256Digest& analysis,
                                                     std::uint64_t voice, pitch::RenderMode engine,
                                                     std::uint32_t rate, std::uint64_t start,
                                                     std::uint64_t end);

// The rendered voice's own key ("ludmark/voice-v4") is `voice_render_key` of
// the project digests.

// The digests the request cache keeps for a prepared request.
struct VoiceInputDigests final : CachedResult {
  VoiceInputDigests(CacheKey in, CacheKey origin) : input(in), origin(origin) {}
  CacheKey input;
  CacheKey origin;
};
inline constexpr std::uint64_t kVoiceRequestWeight = 64;

// One voice request of a clip.
struct VoiceRequest {
  AssetFingerprint fingerprint;
  ClipId clip;
  std::shared_ptr<const AnalysisResult> analysis;
  pitch::VoiceSpec voice;
  pitch::RenderMode engine = pitch::RenderMode::Natural;
  float a4_hz = 440.0f;
  std::optional<base::Sha256Digest> lead;  // the lead inputs it follows, when they move
};

// A freshly prepared voice input with the keys of its input and its origin.
struct PreparedVoiceInput {
  std::shared_ptr<const void> input;
  CacheKey input_key{};
  CacheKey origin_key{};
};
using PrepareVoiceInput =
    std::function<std::expected<PreparedVoiceInput, EngineError>(const pcm::CancelToken&)>;

// The stored digests of the request, or the freshly prepared input (stored
// unless the token is set). Digest failures as Json; the preparation's unchanged.
std::expected<std::variant<std::shared_ptr<const VoiceInputDigests>, PreparedVoiceInput>,
              EngineError>
resolve_voice_input(RenderRuntime& runtime, const VoiceRequest& request,
                    const PrepareVoiceInput& prepare, const pcm::CancelToken& token);

// Whether the rendered voice of the request over [start, end) is in the render
// slot (never when the request itself was not prepared yet).
std::expected<bool, EngineError> voice_render_cached(RenderRuntime& runtime,
                                                     const VoiceRequest& request,
                                                     const resample::TimeMap& map,
                                                     TransientSource comparison, std::uint32_t rate,
                                                     std::uint64_t start, std::uint64_t end);

}  // namespace ludmark
