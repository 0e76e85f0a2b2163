#pragma once
// RenderRuntime: the one shared services object of the pitch engine, built once
// from its EngineConfig and shared by every analysis, render and delivery job.
// It holds the limits every job checks, the opener of media files, the lazily
// made neural pitch detector and eleven result caches. Every cache is keyed by
// the SHA-256 of a versioned namespace and the exact inputs of the computation,
// so no project edit needs to invalidate anything: a changed input is a new key
// and old entries age out. Also the two cached steps everything stands on:
// decoding a project asset and preparing its synthesis source. [any thread]

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "base/sha256.h"
#include "codec/decode.h"
#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pcm/result_cache.h"
#include "pitch/contour/contour_detector.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/analysis/note_spectrum.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/prepared_source.h"

namespace vst3 {
class JobProgress;
}

namespace ludmark {

class RenderRuntime;

// Where a long step reports how far it got: (done, total) in the step's own
// units (frames for decoding). May be empty. [worker]
using ProgressSink = pitch::PitchProgress;

// The analysis part of a job's progress bar: min(done / total, 1) × 0.8 raised
// into `progress`; pairs with a total of 0 say nothing and are ignored.
inline constexpr float kAnalysisProgressShare = 0.8f;
ProgressSink job_progress_sink(vst3::JobProgress& progress);

// What a media file holds, as its container states it.
struct MediaDescription {
  codec::ContainerKind container = codec::ContainerKind::Other;
  std::uint64_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint64_t> frames;  // when the container states it
};

// Opens media files for the runtime. Tests put their own in place to count or
// refuse opens. [any thread]
class MediaOpener {
 public:
  virtual ~MediaOpener() = default;
  virtual std::expected<codec::StreamingDecoder, EngineError> open(
      const std::filesystem::path& path, const RenderRuntime& runtime) const = 0;
};
// Opens local files under the runtime's import limits (byte ceiling, mono or
// stereo, the duration limit, 8000..=192000 Hz) in packets of its packet capacity.
std::shared_ptr<const MediaOpener> default_media_opener();

// A result whose value type comes with the render step that fills its slot.
struct CachedResult {
  virtual ~CachedResult() = default;
};

using pcm::CacheKey;

// The content digests of one analysis: its pitch track and its note sequence.
struct AnalysisDigests {
  base::Sha256Digest pitch{};
  base::Sha256Digest notes{};
};

// The contour identity FIFO: the digests of the last 128 analyses it was asked
// about, known by their shared handle. An entry holds only a weak reference, and
// entries are matched by owner, never by address: the address of a freed
// analysis is reused by the next, and its digests would then name other audio.
class AnalysisDigestCache {
 public:
  static constexpr std::size_t kCapacity = 128;
  // JSON when a record cannot be written.
  std::expected<AnalysisDigests, EngineError> digests(
      const std::shared_ptr<const AnalysisResult>& analysis);
  std::size_t size();
  // Whether the digests of this very analysis object are held.
  bool holds(const std::shared_ptr<const AnalysisResult>& analysis);

 private:
  struct Entry {
    std::weak_ptr<const AnalysisResult> owner;
    AnalysisDigests digests;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;  // guarded by mutex_; oldest first
};

// The neural pitch detector, made on the first analysis that needs it.
class DetectorRegistry {
 public:
  using Detector = std::shared_ptr<const pitch::ContourDetector>;
  using Factory = std::function<std::expected<Detector, EngineError>()>;

  Detector get();
  void set(Detector detector);
  // The held detector, else the one `create` makes: kept when made, while a
  // failure is only returned, so the next call tries again. Concurrent callers
  // wait for one creation rather than opening two sessions. [worker]
  std::expected<Detector, EngineError> get_or_create(const Factory& create);

 private:
  std::mutex mutex_;
  Detector detector_;  // guarded by mutex_
};

struct WorkerSettings {
  std::uint64_t render_parallelism = 1;  // min(the machine's threads, 6), at least 1
  std::uint64_t memory_budget = 0;       // bytes, the config's render budget
};

// The slot budgets the total cache budget is split into.
struct CacheBudgets {
  std::array<std::uint64_t, 8> render{};
  std::array<std::uint64_t, 3> analysis{};
};
CacheBudgets split_cache_budget(std::uint64_t total) noexcept;

class RenderRuntime {
 public:
  // The default opener; the configuration error as InvalidInput.
  static std::expected<std::shared_ptr<RenderRuntime>, EngineError> create(
      const EngineConfig& config);
  static std::expected<std::shared_ptr<RenderRuntime>, EngineError> build(
      const EngineConfig& config, std::shared_ptr<const MediaOpener> opener);

  const EngineConfig& config() const noexcept { return config_; }
  const MediaOpener& opener() const noexcept { return *opener_; }
  DetectorRegistry& detectors() noexcept { return detectors_; }
  const WorkerSettings& workers() const noexcept { return workers_; }
  AnalysisDigestCache& contour_identity() noexcept { return contour_identity_; }
  // The engine's render pool, sized by `workers()`; its threads start on first use.
  RenderWorkers& render_workers() noexcept { return *render_workers_; }

  // Render slots, in order.
  pcm::ResultCache<pcm::AudioBuffer> decoded;        // "ludmark/decode-v1"
  pcm::ResultCache<pcm::AudioBuffer> rendered;       // lead and voice render windows
  pcm::ResultCache<pitch::PreparedSource> prepared;  // "ludmark/prepared-v2"
  pcm::ResultCache<CachedResult> lead_attacks;       // lead stretch states
  pcm::ResultCache<CachedResult> voice_attacks;      // voice stretch states
  pcm::ResultCache<CachedResult> harmony_plans;      // by voice-input key
  pcm::ResultCache<CachedResult> attacks;            // attack analyses
  pcm::ResultCache<CachedResult> voice_inputs;       // voice input and origin entries
  // Analysis slots.
  pcm::ResultCache<pitch::PitchTrack> pitch_tracks;      // "project/pitch-v1"
  pcm::ResultCache<pitch::NoteSequence> note_sequences;  // notes and region notes
  pcm::ResultCache<pitch::NoteSpectrum> spectra;         // "project/spectrum-v1"

 private:
  RenderRuntime(const EngineConfig& config, std::shared_ptr<const MediaOpener> opener,
                const CacheBudgets& budgets, WorkerSettings workers);

  EngineConfig config_;
  std::shared_ptr<const MediaOpener> opener_;
  DetectorRegistry detectors_;
  AnalysisDigestCache contour_identity_;
  WorkerSettings workers_;
  std::unique_ptr<RenderWorkers> render_workers_;
};

// The SHA-256 of the compact JSON array [namespace, inputs…]; `inputs` writes the
// inputs in order. JSON when the writer fails.
template <class F>
std::expected<CacheKey, EngineError> cache_key(std::string_view name_space, F&& inputs) {
  base::Sha256 digest;
  {
    base::json::Writer w(digest);
    w.begin_array();
    w.string(name_space);
    inputs(w);
    w.end_array();
    if (auto done = w.finish(); !done) return std::unexpected(EngineError(done.error()));
  }
  return digest.finish();
}
// A digest inside a key: an array of its 32 bytes as integers.
void write_digest(base::json::Writer& w, const base::Sha256Digest& digest);

// Charges (saturating): 4 bytes per sample; 56 per pitch frame; 4 per sample of
// the source, 16 per curve point and 32 per pitch mark.
std::uint64_t charge_of(const pcm::AudioBuffer& audio) noexcept;
std::uint64_t charge_of(const pitch::PitchTrack& track) noexcept;
std::uint64_t charge_of(const pitch::PreparedSource& source) noexcept;

// The project's asset `asset_id` with its file checked against the recorded
// identity; Missing with the asset id when the project has no such asset.
std::expected<const AudioAsset*, ProjectError> resolve_asset_link(const Project& project,
                                                                  const AssetId& asset_id,
                                                                  const pcm::CancelToken& cancel);

// The asset's whole PCM, from the cache or decoded (the file checked before and
// after) and checked against the asset's saved geometry. Nothing is cached after
// a failure or a cancellation. This form reports nothing (the render road).
// [worker]
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel);
// As above, reporting (frames decoded, the asset's saved frame count) after every
// packet; a cache hit decodes nothing and reports nothing.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel, const ProgressSink& progress);
// As above, into a job's progress through `job_progress_sink`.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress);

// The synthesis source of an asset under a clip's analysis, whole or for the
// source frames `range`; a whole source serves every range. [worker]
std::expected<std::shared_ptr<const pitch::PreparedSource>, EngineError> prepare_source(
    RenderRuntime& runtime, std::shared_ptr<const pcm::AudioBuffer> pcm, const AudioAsset& asset,
    const std::shared_ptr<const AnalysisResult>& analysis, std::optional<pitch::FrameSpan> range,
    const pcm::CancelToken& cancel);

// What the opener finds at `path`; the opener's failure unchanged.
std::expected<MediaDescription, EngineError> probe_media(const RenderRuntime& runtime,
                                                         const std::filesystem::path& path);

}  // namespace ludmark
