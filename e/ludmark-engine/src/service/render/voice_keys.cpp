/*
 * Builds the cache keys for harmony voices and uses them to avoid preparing or rendering a voice
 * twice. Lookup has two levels: a request key leads to the stored digests of a prepared input, and
 * such a digest, together with map, rate and range, leads to rendered audio. resolve_voice_input
 * fills the first level; voice_render_cached only reads both. The fields that go into a key decide
 * when an entry may be shared, so an input that changes the prepared voice has to be written
 * there.
 */
#include "ludmark/service/render/voice_keys.h"

#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/voice_json.h"

namespace ludmark {

void serialize_analysis_digests(base::json::Writer& w, const AnalysisDigests& digests) {
  w.begin_object();
  w.key("pitch");
  write_digest(w, digests.pitch);
  w.key("notes");
  write_digest(w, digests.notes);
  w.end_object();
}

std::expected<CacheKey, EngineError> voice_request_key(
    const AssetFingerprint& fingerprint, const ClipId& clip, const AnalysisDigests& digests,
    const pitch::VoiceSpec& voice, pitch::RenderMode engine, float a4_hz,
    const std::optional<base::Sha256Digest>& lead) {
  // Offset and mix are reset in a copy before the settings are written, so moving a voice or
  // changing its level finds the same prepared input. The caller's settings stay as they are.
  pitch::VoiceSettings neutral = voice.settings;
  neutral.offset_frames = 0;
  neutral.mix = mix::StemMix{};
  return cache_key("ludmark/voice-request-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, fingerprint);
    w.string(base::to_string(clip.uuid));
    serialize_analysis_digests(w, digests);
    w.unsigned_integer(voice.id);
    VoiceModeCodec::write(w, voice.mode);
    VoiceSettingsCodec::write(w, neutral);
    RenderModeCodec::write(w, engine);
    w.f32(a4_hz);
    // Written only when present, so a request without a lead digest gets a different key from one
    // that has it.
    if (lead) write_digest(w, *lead);
  });
}

std::expected<CacheKey, EngineError> voice_origin_key(const AssetFingerprint& fingerprint,
                                                      const base::Sha256Digest& digest,
                                                      pitch::RenderMode engine, const ClipId& clip,
                                                      std::uint64_t voice) {
  return cache_key("ludmark/voice-origin-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, fingerprint);
    write_digest(w, digest);
    RenderModeCodec::write(w, engine);
    w.string(base::to_string(clip.uuid));
    w.unsigned_integer(voice);
  });
}

// Besides the voice and its analysis, this key takes in the rate and the range, so 0-1000 and
// 0-2000 of the same voice are separate entries.
std::expected<CacheKey, EngineError> voice_state_key(const AssetFingerprint& fingerprint,
                                                     const ClipId& clip,
                                                     const base::Sha256Digest& analysis,
                                                     std::uint64_t voice, pitch::RenderMode engine,
                                                     std::uint32_t rate, std::uint64_t start,
                                                     std::uint64_t end) {
  return cache_key("ludmark/voice-state-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, fingerprint);
    w.string(base::to_string(clip.uuid));
    write_digest(w, analysis);
    w.unsigned_integer(voice);
    RenderModeCodec::write(w, engine);
    w.unsigned_integer(rate);
    w.begin_array();
    w.unsigned_integer(start);
    w.unsigned_integer(end);
    w.end_array();
  });
}

namespace {
std::expected<CacheKey, EngineError> request_key_of(RenderRuntime& runtime,
                                                    const VoiceRequest& request) {
  auto digests = runtime.contour_identity().digests(request.analysis);
  if (!digests) return std::unexpected(std::move(digests.error()));
  return voice_request_key(request.fingerprint, request.clip, *digests, request.voice,
                           request.engine, request.a4_hz, request.lead);
}
}  // namespace

// On a hit the caller gets only the stored digests, not the prepared input; only a miss runs
// prepare and returns the full input. Callers have to handle both alternatives.
std::expected<std::variant<std::shared_ptr<const VoiceInputDigests>, PreparedVoiceInput>,
              EngineError>
resolve_voice_input(RenderRuntime& runtime, const VoiceRequest& request,
                    const PrepareVoiceInput& prepare, const pcm::CancelToken& token) {
  using Out = std::variant<std::shared_ptr<const VoiceInputDigests>, PreparedVoiceInput>;
  auto key = request_key_of(runtime, request);
  if (!key) return std::unexpected(std::move(key.error()));
  // The cast gives null both for a missing entry and for one of another type, and either counts as
  // a miss.
  if (auto hit = std::dynamic_pointer_cast<const VoiceInputDigests>(runtime.voice_inputs.get(*key)))
    return Out(std::move(hit));
  auto prepared = prepare(token);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // Once cancellation has been asked for, the input is still returned but not stored, so the cache
  // takes no entry from a cancelled run.
  if (!token.is_cancelled())
    runtime.voice_inputs.insert(
        *key, std::make_shared<const VoiceInputDigests>(prepared->input_key, prepared->origin_key),
        kVoiceRequestWeight);
  return Out(std::move(*prepared));
}

// Answers from the caches alone and never prepares or renders. The answer holds for the moment of
// the call.
std::expected<bool, EngineError> voice_render_cached(RenderRuntime& runtime,
                                                     const VoiceRequest& request,
                                                     const resample::TimeMap& map,
                                                     TransientSource comparison, std::uint32_t rate,
                                                     std::uint64_t start, std::uint64_t end) {
  auto key = request_key_of(runtime, request);
  if (!key) return std::unexpected(std::move(key.error()));
  auto stored = std::dynamic_pointer_cast<const VoiceInputDigests>(runtime.voice_inputs.get(*key));
  // Without the stored digests the render key cannot be formed, so the answer is no, even if
  // matching audio should still be in the cache.
  if (!stored) return false;
  auto render =
      voice_render_key(VoiceRenderKey{stored->input, &map, comparison, rate, {start, end}});
  if (!render) return std::unexpected(std::move(render.error()));
  return runtime.rendered.get(*render) != nullptr;
}

}  // namespace ludmark
