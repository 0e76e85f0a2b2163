/*
 * Builds playable sources from decoded audio, either one full mix or a set of stems, and connects
 * them to the practice session. Loading decodes the stems in turn, then derives the total duration
 * and the waveform overviews. Installing a source copies its overviews and duration into the
 * session and pulls positions back into range. For the renderer, the session is translated into a
 * mix snapshot whose gains follow the order of the source's entries, so that order has to stay the
 * same from loading to playback.
 */
#include "tamblin/playback_source.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "pcm/level_pyramid.h"
#include "tamblin/practice_session.h"
#include "tamblin/song_loading.h"

namespace tamblin {

namespace {

std::uint64_t overview_channels(const pcm::AudioBuffer& audio) noexcept {
  return audio.channels();  // mono 1, stereo 2, otherwise the layout's count
}

}  // namespace

// The rate is usable only together with all_equal. Entries at 44100 and 48000 give {false, 44100},
// while an empty list, missing first audio or a zero first rate gives {false, 0}.
CommonSampleRate PlaybackSource::common_sample_rate() const noexcept {
  if (entries.empty() || !entries.front().audio) return {false, 0};
  const std::uint32_t first = entries.front().audio->sample_rate;
  if (first == 0) return {false, 0};
  for (const auto& entry : entries) {
    if (!entry.audio || entry.audio->sample_rate != first) return {false, first};
  }
  return {true, first};
}

std::uint64_t audio_duration_ms(const pcm::AudioBuffer& audio) noexcept {
  const std::uint64_t channels = audio.channels();
  if (channels == 0 || audio.sample_rate == 0) return 0;
  // The sample count covers all channels: 88200 stereo samples are 44100 frames, or 1000 ms at
  // 44100 Hz. An incomplete last frame is dropped by the integer division.
  const std::uint64_t frames = audio.samples.size() / channels;
  const double ms = static_cast<double>(frames) / static_cast<double>(audio.sample_rate) * 1000.0;
  return base::saturating_cast<std::uint64_t>(ms);
}

StemOverview stem_overview(const pcm::AudioBuffer& audio) {
  const std::uint64_t channels = overview_channels(audio);
  if (channels == 0 || audio.samples.size() < channels) return {};
  // Planar audio is converted because the accumulator takes interleaved samples. The copy is a
  // named local so that the source reference below stays valid until the function returns.
  const pcm::AudioBuffer interleaved_copy =
      audio.planar ? audio.to_interleaved() : pcm::AudioBuffer{};
  const pcm::AudioBuffer& source = audio.planar ? interleaved_copy : audio;

  const std::uint64_t frames = source.samples.size() / channels;
  const std::uint64_t duration = audio_duration_ms(audio);
  // Aims at one point per 10 ms within fixed bounds: 60 s gives 6000 points, 3 s would give 300
  // and is raised to 640, and 3 minutes would give 18000 and is cut to 16384.
  const std::uint64_t target = std::clamp<std::uint64_t>(duration / 10, 640, 16384);

  pcm::LevelAccumulator accumulator(frames, target, channels);
  // Trims samples that do not complete a frame, so the amount pushed matches the frame count given
  // to the accumulator.
  accumulator.push_interleaved(std::span<const float>(source.samples).first(frames * channels));
  const pcm::LevelPyramid pyramid = std::move(accumulator).finish();

  StemOverview overview;
  overview.durationMs = duration;
  if (!pyramid.empty()) {
    overview.peaks.reserve(pyramid.front().size());
    overview.rms.reserve(pyramid.front().size());
    for (const auto& point : pyramid.front()) {
      overview.peaks.push_back(point.peak);
      overview.rms.push_back(point.rms);
    }
  }
  return overview;
}

PlaybackSource file_source(std::string path, std::shared_ptr<const pcm::AudioBuffer> audio) {
  PlaybackSource source;
  // Measured before audio is moved into the entry. Null audio still yields a source, with duration
  // 0 and an entry that holds no buffer.
  source.durationMs = audio ? audio_duration_ms(*audio) : 0;
  source.key = FileKey{std::move(path)};
  source.entries.push_back({kFullMixEntry, std::move(audio)});
  return source;
}

PlaybackSource stem_set_source(std::vector<StemEntry> stems, std::vector<SourceEntry> entries,
                               std::uint64_t durationMs) {
  std::array<StemOverview, 6> overviews;
  for (const auto& entry : entries) {
    // Six slots are indexed by kind, so other kinds, and entries without audio, are skipped. If a
    // kind appears twice, the later entry's overview replaces the earlier one.
    if (entry.kind < 6 && entry.audio) overviews[entry.kind] = stem_overview(*entry.audio);
  }
  PlaybackSource source;
  source.key = StemsKey{std::move(stems)};
  source.entries = std::move(entries);
  source.durationMs = durationMs;
  // When no stem produced peaks the pointer stays null, so readers of stemOverviews must check it.
  const bool any = std::any_of(overviews.begin(), overviews.end(),
                               [](const StemOverview& o) { return !o.peaks.empty(); });
  if (any)
    source.stemOverviews =
        std::make_shared<const std::array<StemOverview, 6>>(std::move(overviews));
  return source;
}

// Decodes the available stems one after another, and the first failure abandons the whole set. The
// longest stem sets the duration.
std::expected<PlaybackSource, std::string> load_stem_source(const StemPaths& stemPaths,
                                                            StemLoadVariant variant,
                                                            const StemLoadProgress& progress) {
  std::vector<StemEntry> pairs = stemPaths.entries(kAllStemKinds);
  if (pairs.empty()) return std::unexpected(std::string("No separated stems available"));

  const std::uint64_t n = pairs.size();
  std::vector<SourceEntry> entries;
  entries.reserve(n);
  std::uint64_t durationMs = 0;
  for (std::uint64_t i = 1; i <= n; ++i) {
    const auto& [kind, path] = pairs[i - 1];
    auto decoded = decode_song_file(path);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    durationMs = std::max(durationMs, audio_duration_ms(*decoded));
    entries.push_back({static_cast<std::uint8_t>(stem_index(kind)),
                       std::make_shared<const pcm::AudioBuffer>(std::move(*decoded))});
    const float ratio = static_cast<float>(i) / static_cast<float>(n);
    // For Project, four stems report 0.25, 0.5, 0.75 and 1.0. Other variants report just the last
    // stretch of a longer job: the first of four gives 0.9325 and the last gives 1.0.
    const float fraction =
        variant == StemLoadVariant::Project ? std::min(1.0f, ratio) : 0.91f + 0.09f * ratio;
    if (progress) progress(i, n, fraction);
  }
  return stem_set_source(std::move(pairs), std::move(entries), durationMs);
}

void install_source(PracticeSession& session, const PlaybackSource& source) {
  session.stemOverviews = source.stemOverviews;
  // Stems count as stale when a plain file is installed while the session still has stem paths.
  // This and the overviews are updated even if the source has no audio and the function returns
  // early.
  session.stemsStale =
      std::holds_alternative<FileKey>(source.key) && session.stemPaths.any_present();
  if (source.entries.empty() || !source.entries.front().audio) return;

  const pcm::AudioBuffer& audio = *source.entries.front().audio;
  // Existing metadata keeps its path, channel count and sample rate; just its duration is
  // overwritten below.
  if (!session.audioMetadata) {
    AudioMetadata metadata;
    metadata.path = session.currentAudioPath.value_or(std::string());
    metadata.durationMs = source.durationMs;
    metadata.channels = audio.channels();
    metadata.fileSize = 0;
    metadata.sampleRate = audio.sample_rate;
    session.audioMetadata = std::move(metadata);
  }
  session.audioMetadata->durationMs = source.durationMs;
  session.playerState.positionMs = std::min(session.playerState.positionMs, source.durationMs);
  if (session.loopRegion) {
    session.loopRegion->endMs = std::min(session.loopRegion->endMs, source.durationMs);
  }
  // Runs last so that it sees the position and loop end already limited to the new duration.
  session.normalize();
}

// Entries that are not one of the six stems become nullopt instead of being skipped, which keeps
// indexes equal to the entry order that mix gains rely on.
std::vector<std::optional<StemKind>> track_stems(const PlaybackSource& source) {
  std::vector<std::optional<StemKind>> tracks;
  tracks.reserve(source.entries.size());
  for (const auto& entry : source.entries) {
    if (entry.kind < 6)
      tracks.emplace_back(StemKind{entry.kind});
    else
      tracks.emplace_back(std::nullopt);
  }
  return tracks;
}

void fill_mix_command(playback::MixSnapshot& command, const PracticeSession& session,
                      std::span<const std::optional<StemKind>> tracks, std::uint32_t sampleRate,
                      bool playing) {
  // The snapshot may be reused, so an old loop has to be cleared when the session no longer gives
  // one.
  command.loop.reset();
  if (auto frames = session.loop_frames(sampleRate)) {
    command.loop = playback::FrameRange{frames->startFrame, frames->endFrame};
  }
  // A solo counts only if its stem is among these tracks; otherwise a solo on an absent stem would
  // silence the rest.
  const bool any_solo = std::any_of(tracks.begin(), tracks.end(), [&](const auto& stem) {
    return stem && session.stem_state(*stem).soloed;
  });
  command.gains.clear();
  for (const auto& stem : tracks) {
    if (!stem) {
      command.gains.push_back(1.0f);
      continue;
    }
    const StemState state = session.stem_state(*stem);
    // Mute beats solo. With Vocals soloed and Drums not, Drums get 0; if Vocals are also muted,
    // both are silent. A full-mix track took the branch above and stays at 1.
    if (state.muted || (any_solo && !state.soloed)) {
      command.gains.push_back(0.0f);
    } else {
      // The finite check comes first because std::clamp returns NaN unchanged; a non-finite volume
      // plays at unity gain.
      command.gains.push_back(std::isfinite(state.volume) ? std::clamp(state.volume, 0.0f, 2.0f)
                                                          : 1.0f);
    }
  }
  // NaN speed or volume: the session normalises them away; clamp keeps them bounded anyway.
  command.speed = std::isfinite(session.speedFactor)
                      ? std::clamp(session.speedFactor, kMinSpeedFactor, kMaxSpeedFactor)
                      : 1.0;
  command.master_volume =
      std::isfinite(session.masterVolume) ? std::clamp(session.masterVolume, 0.0f, 2.0f) : 1.0f;
  command.playing = playing;
  command.fade_seconds = 0.004f;
  command.skip = std::nullopt;
  command.end_behavior = playback::EndBehavior{playback::EndBehavior::Kind::StopRewind, 0};
}

playback::MixSnapshot build_mix_command(const PracticeSession& session,
                                        std::span<const std::optional<StemKind>> tracks,
                                        std::uint32_t sampleRate, bool playing) {
  playback::MixSnapshot command;
  command.gains.reserve(tracks.size());
  fill_mix_command(command, session, tracks, sampleRate, playing);
  return command;
}

}  // namespace tamblin
