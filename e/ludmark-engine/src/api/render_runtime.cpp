/*
 * Builds the runtime shared by analysis and rendering, and loads source material through its
 * caches. A decode or preparation looks for a cached value first, otherwise does the work, and
 * inserts the result only once it has passed its checks. Decoding feeds preparation, which joins
 * the audio with a pitch curve taken from the analysis. Cache sizes come from a single budget, and
 * each stored value is charged by an estimate of its bytes. Cancellation is reported as an error
 * of its own, so callers can tell it from a failure.
 */
#include "ludmark/api/render_runtime.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "base/saturate.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/project/digests.h"
#include "pitch/contour/source_pitch_curve.h"
#include "vst3/job_progress.h"

namespace ludmark {

namespace {

// Opens a decoder on a real file with the limits and packet size of the runtime's configuration.
// Other openers can take its place through RenderRuntime::build.
class FileOpener final : public MediaOpener {
 public:
  std::expected<codec::StreamingDecoder, EngineError> open(
      const std::filesystem::path& path, const RenderRuntime& runtime) const override {
    auto decoder = codec::StreamingDecoder::open(path, runtime.config().decode_limits(),
                                                 runtime.config().packet_capacity);
    if (!decoder) return std::unexpected(EngineError(std::move(decoder.error())));
    return std::move(*decoder);
  }
};

template <class T>
std::unexpected<EngineError> fail(T error) {
  return std::unexpected(EngineError(std::move(error)));
}

// A file check stopped by the token is the operation's cancellation.
std::unexpected<EngineError> link_failure(ProjectError e) {
  if (e.kind == ProjectError::Kind::Cancelled) return std::unexpected(EngineError::cancelled());
  return fail(std::move(e));
}

// Gives 0 for a buffer without channels instead of dividing by zero.
std::uint64_t frames_of(const pcm::AudioBuffer& audio) noexcept {
  const std::uint64_t n = audio.channels();
  return n == 0 ? 0 : audio.samples.size() / n;
}

}  // namespace

std::shared_ptr<const MediaOpener> default_media_opener() {
  // A function-local static is initialized once even when several threads arrive together, so all
  // callers share one opener.
  static const std::shared_ptr<const MediaOpener> opener = std::make_shared<FileOpener>();
  return opener;
}

// Three quarters of the budget go to the eight render caches and at most 15 percent to the three
// analysis caches. The render shares are differences of one another, so rounding loses nothing and
// they add up to exactly c. For t = 2048, c is 1536, a and d are 512, and the shares are 512, 256,
// 351, 128, 16, 256, 16 and 1; each analysis cache gets 102.
CacheBudgets split_cache_budget(std::uint64_t t) noexcept {
  const std::uint64_t c = t - t / 4;
  const std::uint64_t a = c / 3;
  const std::uint64_t d = c - 2 * a;
  CacheBudgets b;
  b.render = {a,      a - c / 6, d - d / 4 - d / 16 - d / 512, d / 4, d / 16 - d / 32, c / 6,
              d / 32, d / 512};
  b.analysis = {t / 20, t / 20, t / 20};
  return b;
}

std::expected<std::shared_ptr<RenderRuntime>, EngineError> RenderRuntime::create(
    const EngineConfig& config) {
  return build(config, default_media_opener());
}

std::expected<std::shared_ptr<RenderRuntime>, EngineError> RenderRuntime::build(
    const EngineConfig& config, std::shared_ptr<const MediaOpener> opener) {
  // Limits are checked before any cache or worker is created from them.
  if (auto limits = config.check_limits(); !limits) return std::unexpected(limits.error());
  const unsigned machine = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which is taken as 1. A machine
  // with 4 threads gets 4 workers, one with 16 gets 6.
  WorkerSettings workers{std::min<std::uint64_t>(machine == 0 ? 1 : machine, 6),
                         config.render_budget};
  return std::shared_ptr<RenderRuntime>(new RenderRuntime(
      config, std::move(opener), split_cache_budget(config.cache_budget), workers));
}

// The budgets are matched by position: reordering the list in split_cache_budget without the
// indexes here would silently give caches each other's sizes.
RenderRuntime::RenderRuntime(const EngineConfig& config, std::shared_ptr<const MediaOpener> opener,
                             const CacheBudgets& b, WorkerSettings workers)
    : decoded(b.render[0]),
      rendered(b.render[1]),
      prepared(b.render[2]),
      lead_attacks(b.render[3]),
      voice_attacks(b.render[4]),
      harmony_plans(b.render[5]),
      attacks(b.render[6]),
      voice_inputs(b.render[7]),
      pitch_tracks(b.analysis[0]),
      note_sequences(b.analysis[1]),
      spectra(b.analysis[2]),
      config_(config),
      opener_(std::move(opener)),
      workers_(workers),
      render_workers_(
          std::make_unique<RenderWorkers>(workers.render_parallelism, workers.memory_budget)) {}

// Returns a copy made under the lock, so a later set does not change what the caller holds.
DetectorRegistry::Detector DetectorRegistry::get() {
  std::lock_guard lock(mutex_);
  return detector_;
}

void DetectorRegistry::set(Detector detector) {
  std::lock_guard lock(mutex_);
  detector_ = std::move(detector);
}

std::expected<DetectorRegistry::Detector, EngineError> DetectorRegistry::get_or_create(
    const Factory& create) {
  // The lock is held while the detector is created, so threads that arrive together wait and share
  // one instance. A failed creation stores nothing, and the next call tries again.
  std::lock_guard lock(mutex_);
  if (detector_) return detector_;
  auto made = create();
  if (!made) return std::unexpected(std::move(made.error()));
  detector_ = *made;
  return detector_;
}

std::expected<AnalysisDigests, EngineError> AnalysisDigestCache::digests(
    const std::shared_ptr<const AnalysisResult>& analysis) {
  // Compares ownership, not addresses: a new analysis that happens to reuse the memory of a freed
  // one is not mistaken for it.
  auto same_owner = [&](const Entry& e) {
    return !e.owner.owner_before(analysis) && !analysis.owner_before(e.owner);
  };
  {
    std::lock_guard lock(mutex_);
    // Entries hold their analysis weakly, so those whose analysis is gone are cleared before the
    // search.
    std::erase_if(entries_, [](const Entry& e) { return e.owner.expired(); });
    if (auto it = std::ranges::find_if(entries_, same_owner); it != entries_.end())
      return it->digests;
  }
  // The digests are computed without the lock so that other lookups need not wait. Two threads may
  // compute the same ones, and the second search below keeps the later thread from adding a
  // duplicate.
  AnalysisDigests computed;
  auto pitch = pitch_track_digest(analysis->pitch);
  if (!pitch) return std::unexpected(std::move(pitch.error()));
  auto notes = note_sequence_digest(analysis->notes);
  if (!notes) return std::unexpected(std::move(notes.error()));
  computed = {*pitch, *notes};
  std::lock_guard lock(mutex_);
  if (std::ranges::find_if(entries_, same_owner) == entries_.end()) {
    entries_.push_back({analysis, computed});
    // Past capacity the entry added first goes, however recently it was used.
    if (entries_.size() > kCapacity) entries_.pop_front();
  }
  return computed;
}

bool AnalysisDigestCache::holds(const std::shared_ptr<const AnalysisResult>& analysis) {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(entries_, [&](const Entry& e) {
    return !e.owner.owner_before(analysis) && !analysis.owner_before(e.owner);
  });
}

std::size_t AnalysisDigestCache::size() {
  std::lock_guard lock(mutex_);
  // Expired entries count until the next digests call clears them.
  return entries_.size();
}

// Writes the digest as an array of numbers, so bytes 0x0a and 0xff appear as 10 and 255.
void write_digest(base::json::Writer& w, const base::Sha256Digest& digest) {
  w.begin_array();
  for (std::uint8_t b : digest) w.unsigned_integer(b);
  w.end_array();
}

// Four bytes per sample over all channels: 1000 stereo frames cost 8000. The product saturates, so
// a huge buffer is charged the maximum instead of wrapping round to a small charge.
std::uint64_t charge_of(const pcm::AudioBuffer& audio) noexcept {
  return base::saturating_mul<std::uint64_t>(audio.samples.size(), 4);
}

std::uint64_t charge_of(const pitch::PitchTrack& track) noexcept {
  return base::saturating_mul<std::uint64_t>(track.frames.size(), 56);
}

// Adds the audio, 16 per curve point and 32 per epoch over all runs. With 2000 samples, 10 points
// and 5 epochs that is 8000 + 160 + 160 = 8320.
std::uint64_t charge_of(const pitch::PreparedSource& source) noexcept {
  std::uint64_t marks = 0;
  for (const pitch::EpochRun& run : source.runs())
    marks = base::saturating_add<std::uint64_t>(marks, run.epochs.size());
  std::uint64_t total = charge_of(source.audio());
  total = base::saturating_add(
      total, base::saturating_mul<std::uint64_t>(source.curve().points().size(), 16));
  return base::saturating_add(total, base::saturating_mul<std::uint64_t>(marks, 32));
}

// Finds the asset and verifies its file before handing it out. The pointer leads into project,
// which must outlive its use.
std::expected<const AudioAsset*, ProjectError> resolve_asset_link(const Project& project,
                                                                  const AssetId& asset_id,
                                                                  const pcm::CancelToken& cancel) {
  const AudioAsset* asset = project.find_asset(asset_id);
  if (!asset) return std::unexpected(ProjectError::missing(base::to_string(asset_id.uuid)));
  if (auto verified = asset->verify_file(cancel); !verified)
    return std::unexpected(std::move(verified.error()));
  return asset;
}

ProgressSink job_progress_sink(vst3::JobProgress& progress) {
  // The sink captures progress by reference and must not outlive it. A zero total reports nothing,
  // and a count above the total is held at 1. Thus 30 of 120 reports a quarter of
  // kAnalysisProgressShare, which keeps decoding within its part of the bar.
  return [&progress](std::uint64_t done, std::uint64_t total) {
    if (total == 0) return;
    const double part = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
    progress.set_fraction(static_cast<float>(part) * kAnalysisProgressShare);
  };
}

namespace {

// The one body of the three decode_asset forms; `progress` may be null.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset_reporting(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel, const ProgressSink* progress) {
  auto key = decode_key(asset);
  if (!key) return std::unexpected(std::move(key.error()));
  // A hit returns before the file is looked at, so cached audio can be used without verifying or
  // opening the file again.
  if (auto hit = runtime.decoded.get(*key)) return hit;

  auto link = resolve_asset_link(project, asset.id, cancel);
  if (!link) return link_failure(std::move(link.error()));
  const AudioAsset& linked = **link;
  auto decoder = runtime.opener().open(linked.path, runtime);
  if (!decoder) return std::unexpected(std::move(decoder.error()));

  const std::uint64_t channels = decoder->channels();
  const std::uint32_t rate = decoder->sample_rate();
  std::vector<float> samples;
  for (;;) {
    // Tested once per packet, so a long decode stops soon after the request.
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto packet = decoder->next_packet();
    if (!packet) return fail(std::move(packet.error()));
    // An empty optional marks the end of the stream, unlike the error handled above.
    if (!*packet) break;
    const std::span<const float> more = (*packet)->samples;
    // Running out of memory on a long file becomes an ordinary error carrying the sample count
    // that was needed, instead of an exception leaving the worker.
    try {
      samples.insert(samples.end(), more.begin(), more.end());
    } catch (const std::bad_alloc&) {
      return std::unexpected(EngineError::import_allocation(
          base::saturating_add<std::uint64_t>(samples.size(), more.size())));
    }
    // The saved frame count is the total: the stream states none, and a take
    // of another length fails the geometry check below anyway.
    if (progress && *progress && channels != 0)
      (*progress)(samples.size() / channels, asset.source_frames);
  }
  // A file changed while it was read is refused rather than cached under the
  // old identity.
  if (auto again = linked.verify_file(cancel); !again)
    return link_failure(std::move(again.error()));

  const pcm::ChannelLayout layout = channels == 1   ? pcm::ChannelLayout::mono()
                                    : channels == 2 ? pcm::ChannelLayout::stereo()
                                                    : pcm::ChannelLayout::multi(channels);
  auto audio = std::make_shared<const pcm::AudioBuffer>(layout, std::move(samples), rate);
  // Rate, length and channel count must all match the saved asset, because ranges and note
  // positions are counted in its frames. The check comes before the insert, so a mismatched decode
  // never enters the cache.
  if (audio->sample_rate != asset.sample_rate || frames_of(*audio) != asset.source_frames ||
      audio->channels() != asset.channels)
    return std::unexpected(
        EngineError::invalid_input("decoded asset differs from its saved PCM geometry"));
  runtime.decoded.insert(*key, audio, charge_of(*audio));
  return audio;
}

}  // namespace

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel) {
  return decode_asset_reporting(runtime, project, asset, cancel, nullptr);
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel, const ProgressSink& progress) {
  return decode_asset_reporting(runtime, project, asset, cancel, &progress);
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decode_asset(
    RenderRuntime& runtime, const Project& project, const AudioAsset& asset,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
  // The sink is a local, which is enough because decoding finishes before this call returns.
  const ProgressSink sink = job_progress_sink(progress);
  return decode_asset_reporting(runtime, project, asset, cancel, &sink);
}

// Joins decoded audio with the pitch curve of its analysis, for the whole source or one range. The
// key combines the file's fingerprint, the pitch digest and the range, so an analysis with changed
// pitch gets a new entry, while a change to notes alone does not.
std::expected<std::shared_ptr<const pitch::PreparedSource>, EngineError> prepare_source(
    RenderRuntime& runtime, std::shared_ptr<const pcm::AudioBuffer> pcm, const AudioAsset& asset,
    const std::shared_ptr<const AnalysisResult>& analysis, std::optional<pitch::FrameSpan> range,
    const pcm::CancelToken& cancel) {
  // A range from 0 to source_frames is the whole source; dropping it here keeps the same result
  // from being prepared and stored under two keys.
  if (range && range->first == 0 && range->second == asset.source_frames) range.reset();
  auto digests = runtime.contour_identity().digests(analysis);
  if (!digests) return std::unexpected(std::move(digests.error()));
  auto key_for = [&](std::optional<pitch::FrameSpan> r) {
    return prepared_key(asset.fingerprint, digests->pitch, r);
  };
  // The whole source is looked up first even when a range is wanted, since it covers any range.
  // Only after that miss is key switched to the range, and it is the key used for the insert
  // below.
  auto key = key_for(std::nullopt);
  if (!key) return std::unexpected(std::move(key.error()));
  if (auto hit = runtime.prepared.get(*key)) return hit;
  if (range) {
    key = key_for(range);
    if (!key) return std::unexpected(std::move(key.error()));
    if (auto hit = runtime.prepared.get(*key)) return hit;
  }

  auto curve = pitch::SourcePitchCurve::from_track(analysis->pitch);
  if (!curve) return fail(std::move(curve.error()));
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  auto shared_curve = std::make_shared<const pitch::SourcePitchCurve>(std::move(*curve));
  auto source = range ? pitch::PreparedSource::prepare(std::move(pcm), shared_curve, *range, cancel)
                      : pitch::PreparedSource::prepare(std::move(pcm), shared_curve, cancel);
  if (!source) {
    // Cancellation during preparation is translated to the engine's own cancelled error, so it is
    // not reported as a synthesis failure.
    if (source.error().kind == pitch::SynthesisError::Kind::Cancelled)
      return std::unexpected(EngineError::cancelled());
    return fail(std::move(source.error()));
  }
  auto value = std::make_shared<const pitch::PreparedSource>(std::move(*source));
  runtime.prepared.insert(*key, value, charge_of(*value));
  return value;
}

// Opens the decoder and reads its stated format without asking for a packet, so damage further
// into the audio is not noticed here.
std::expected<MediaDescription, EngineError> probe_media(const RenderRuntime& runtime,
                                                         const std::filesystem::path& path) {
  auto decoder = runtime.opener().open(path, runtime);
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  return MediaDescription{decoder->container(), decoder->channels(), decoder->sample_rate(), {}};
}

}  // namespace ludmark
