/*
 * Builds the one buffer an export starts from: either a mix of the chosen stems or the loaded
 * song, optionally cut to a loop. assemble_export_source settles the loop and picks the route, and
 * both routes fetch audio through load_export_input, which prefers a matching bounced render to
 * decoding the file. Buffers are made interleaved before loop_sample_range's offsets are applied,
 * since those offsets count interleaved samples. Stem gains are applied here; the master volume is
 * left to the caller.
 */
#include "tamblin/export_sources.h"

#include <algorithm>
#include <array>

#include "resample/convert.h"
#include "tamblin/song_loading.h"

namespace tamblin {

namespace {

constexpr std::uint64_t kOverflowFrame = 18446744073709551ull;  // u64 max / 1000

// Multiplies before dividing to keep the fraction until the end: 1500 ms at 44100 Hz is 66150000 /
// 1000 = frame 66150. Results round down. On overflow the largest possible quotient is returned,
// so a later time never maps to an earlier frame.
std::uint64_t ms_to_frame(std::uint32_t rate, std::uint64_t ms) noexcept {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(rate), ms, &product)) return kOverflowFrame;
  return product / 1000;
}

void report(ProgressSink* progress, StageRecord stage, std::optional<float> fraction) {
  if (progress != nullptr) progress->report(stage, fraction);
}

// Returns the same shared buffer when no conversion is needed, otherwise a new one, since the
// input is const. The pointer must not be null.
std::shared_ptr<const pcm::AudioBuffer> interleaved(std::shared_ptr<const pcm::AudioBuffer> audio) {
  if (!audio->planar) return audio;
  return std::make_shared<const pcm::AudioBuffer>(audio->to_interleaved());
}

// Sums the planned stems into one stereo buffer at a single sample rate. The sum is not clipped,
// so overlapping loud stems may exceed 1.0.
std::expected<ExportSource, std::string> assemble_stems(const PracticeSession& session,
                                                        const ExportRequest& request,
                                                        const std::optional<LoopRegion>& loop,
                                                        const BouncedSources* bounced,
                                                        ProgressSink* progress) {
  auto plan = plan_stem_export(session, request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  const std::size_t n = plan->size();
  std::vector<float> mix;
  std::optional<std::uint32_t> target_rate;
  for (std::size_t i = 0; i < n; ++i) {
    const ExportPlanEntry& entry = (*plan)[i];
    // Stems share the first 0.4 of the progress range: with four of them the reports are 0, 0.1,
    // 0.2 and 0.3, each sent before its stem is loaded.
    report(progress, StageRecord{WorkerStage::Mix, false, StageCounts{i + 1, n}},
           static_cast<float>(i) / static_cast<float>(n) * 0.4f);
    auto loaded = load_export_input(bounced, static_cast<std::uint8_t>(entry.kind), entry.path);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    std::shared_ptr<const pcm::AudioBuffer> stem = interleaved(std::move(*loaded));
    // The first planned stem sets the rate for the whole mix; later stems are converted to it.
    if (!target_rate) target_rate = stem->sample_rate;
    // Every stem needs two channels before summing, or index k would mean a different frame and
    // side in each of them.
    if (!stem->layout.is_stereo())
      stem = std::make_shared<const pcm::AudioBuffer>(stem->to_stereo());
    if (stem->sample_rate != *target_rate) {
      auto converted = resample::resample_to_rate(*stem, *target_rate);
      if (!converted) return std::unexpected(resample::error_text(converted.error()));
      stem = std::make_shared<const pcm::AudioBuffer>(std::move(*converted));
    }
    // Computed after resampling, because the same loop time is a different frame at another rate.
    // The subtraction cannot wrap: the caller guarantees start before end, and both ends are
    // clamped to the same length.
    const auto [first, end] = loop_sample_range(*stem, loop);
    const std::uint64_t length = end - first;
    // The mix grows to the longest stem, and shorter ones simply stop contributing. Stems of 1000
    // and 1500 samples give 1500.
    if (mix.size() < length) mix.resize(length, 0.0f);
    const float* samples = stem->samples.data() + first;
    for (std::uint64_t k = 0; k < length; ++k) mix[k] += samples[k] * entry.gain;
  }
  // Nothing was added by any stem, either because the loop starts past the end of them all or
  // because they hold no audio.
  if (mix.empty()) return std::unexpected(std::string("Loop is outside the selected stems"));
  return ExportSource{std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                               std::move(mix), *target_rate),
                      n};
}

std::expected<ExportSource, std::string> assemble_mix(const PracticeSession& session,
                                                      const std::optional<LoopRegion>& loop,
                                                      const BouncedSources* bounced,
                                                      ProgressSink* progress) {
  if (!session.currentAudioPath)
    return std::unexpected(std::string("Load an audio file before exporting"));
  report(progress, plain_stage(WorkerStage::Export), std::nullopt);
  auto loaded = load_export_input(bounced, kMixSourceKind, *session.currentAudioPath);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::shared_ptr<const pcm::AudioBuffer> song = interleaved(std::move(*loaded));
  const auto [first, end] = loop_sample_range(*song, loop);
  // An empty song ends here too, even without a loop, since both ends are then 0.
  if (end <= first) return std::unexpected(std::string("Loop is outside the loaded audio"));
  // The full song is handed on without copying, so the buffer may still be shared with the bounced
  // renders.
  if (first == 0 && end == song->samples.size()) return ExportSource{std::move(song), 1};
  std::vector<float> cut(song->samples.begin() + static_cast<std::ptrdiff_t>(first),
                         song->samples.begin() + static_cast<std::ptrdiff_t>(end));
  return ExportSource{
      std::make_shared<const pcm::AudioBuffer>(song->layout, std::move(cut), song->sample_rate), 1};
}

}  // namespace

// Turns the requested names into an ordered list of stems with paths and gains. Exclusion beats
// inclusion, repeated names collapse into one flag, and an unknown name in either list fails the
// whole plan. The order follows kAllStemKinds, not the request, which also decides whose sample
// rate the mix takes.
std::expected<std::vector<ExportPlanEntry>, std::string> plan_stem_export(
    const PracticeSession& session, const ExportRequest& request) {
  // Indexed by stem_index, so these sizes must cover every value it can return.
  std::array<bool, 6> excluded{};
  std::array<bool, 6> included{};
  for (const auto& name : request.excludeStems) {
    auto kind = parse_stem_kind(name);
    if (!kind) return std::unexpected(std::move(kind.error()));
    excluded[stem_index(*kind)] = true;
  }
  for (const auto& name : request.includeStems) {
    auto kind = parse_stem_kind(name);
    if (!kind) return std::unexpected(std::move(kind.error()));
    included[stem_index(*kind)] = true;
  }
  std::vector<ExportPlanEntry> plan;
  for (StemKind kind : kAllStemKinds) {
    const std::size_t i = stem_index(kind);
    if (!included[i] || excluded[i]) continue;
    // A requested stem without a path is an error rather than a silent gap in the mix.
    auto path = session.stem_path(kind);
    if (!path) return std::unexpected("Missing " + std::string(stem_kind_name(kind)) + " stem");
    const float v = session.stem_state(kind).volume;
    // Written out: std::clamp would pass NaN through.
    const float gain = !(v >= 0.0f) ? 0.0f : v > 2.0f ? 2.0f : v;
    plan.push_back(ExportPlanEntry{std::move(*path), kind, gain});
  }
  if (plan.empty()) return std::unexpected(std::string("Select at least one available stem"));
  return plan;
}

// A bounced render is used only if the bounce recorded this same kind and path; otherwise, for
// instance after another song was loaded, its audio would belong to a different file. Without a
// match, or when the matching render is null, the file is decoded.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, std::string> load_export_input(
    const BouncedSources* bounced, std::uint8_t kind, const std::string& path) {
  if (bounced != nullptr) {
    bool recorded = false;
    if (const auto* mix_path = std::get_if<std::string>(&bounced->sources)) {
      recorded = kind == kMixSourceKind && *mix_path == path;
    } else {
      for (const auto& [stem, stem_path] : std::get<std::vector<StemEntry>>(bounced->sources)) {
        if (static_cast<std::uint8_t>(stem) == kind && stem_path == path) recorded = true;
      }
    }
    if (recorded) {
      for (const auto& [render_kind, render] : bounced->renders) {
        // Shares ownership of the render instead of copying its samples.
        if (render_kind == kind && render) return render;
      }
    }
  }
  auto decoded = decode_song_file(path);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*decoded));
}

// Gives a half-open range of interleaved samples, aligned to whole frames when a loop is set. A
// stereo buffer at 44100 Hz with a loop from 1000 to 2000 ms gives 88200 to 176400. Both ends are
// clamped to the buffer, so a loop lying wholly past the end gives an empty range.
std::pair<std::uint64_t, std::uint64_t> loop_sample_range(const pcm::AudioBuffer& buffer,
                                                          const std::optional<LoopRegion>& loop) {
  const std::uint64_t samples = buffer.samples.size();
  if (!loop) return {0, samples};
  const std::uint64_t channels = buffer.channels();
  if (channels == 0) return {0, 0};
  const std::uint64_t frames = samples / channels;
  const std::uint64_t start = ms_to_frame(buffer.sample_rate, loop->startMs);
  const std::uint64_t end = ms_to_frame(buffer.sample_rate, loop->endMs);
  return {channels * std::min(frames, start), channels * std::min(frames, end)};
}

// The request's loop takes precedence over the session's, and both are ignored unless trimming is
// asked for. Rejecting start >= end here is what lets the assembly functions subtract the range
// ends without a check.
std::expected<ExportSource, std::string> assemble_export_source(const PracticeSession& session,
                                                                const ExportRequest& request,
                                                                const BouncedSources* bounced,
                                                                ProgressSink* progress) {
  std::optional<LoopRegion> loop;
  if (request.trimToLoop) {
    loop = request.loopRegion ? request.loopRegion : session.loopRegion;
    if (!loop || loop->startMs >= loop->endMs)
      return std::unexpected(std::string("Select a valid loop before exporting"));
  }
  if (!request.includeStems.empty())
    return assemble_stems(session, request, loop, bounced, progress);
  return assemble_mix(session, loop, bounced, progress);
}

}  // namespace tamblin
