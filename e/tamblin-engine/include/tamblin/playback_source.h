#pragma once
// PlaybackSource: what the playback engine loads into the renderer, either the
// song file itself or the session's separated stems, as shared decoded audio;
// how the worker builds one, how a loaded one is installed into the session,
// and the mix command the engine sends the renderer after every edit.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pcm/audio_buffer.h"
#include "playback/mix_snapshot.h"
#include "tamblin/practice_session.h"
#include "tamblin/stem_overview.h"
#include "tamblin/stem_paths.h"

namespace tamblin {

// Which source a PlaybackSource is: the song file (path) or the present stems in
// kind order.
struct FileKey {
  std::string path;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};
struct StemsKey {
  std::vector<StemEntry> stems;
  friend bool operator==(const StemsKey&, const StemsKey&) = default;
};
using SourceKey = std::variant<FileKey, StemsKey>;  // index 0 File, 1 Stems

// The kind byte of the full mix in a SourceEntry (0..5 are StemKinds).
inline constexpr std::uint8_t kFullMixEntry = 6;

struct SourceEntry {
  std::uint8_t kind = kFullMixEntry;
  std::shared_ptr<const pcm::AudioBuffer> audio;
};

struct CommonSampleRate {
  bool all_equal = false;
  std::uint32_t rate = 0;
  friend bool operator==(const CommonSampleRate&, const CommonSampleRate&) = default;
};

struct PlaybackSource {
  SourceKey key;
  std::vector<SourceEntry> entries;  // stems in kind order, or one full-mix entry
  std::uint64_t durationMs = 0;      // the longest entry
  StemOverviews stemOverviews;       // stem sources with a non-empty overview only

  // (false, 0) without entries or when the first rate is 0; (false, first rate)
  // when any rate differs; else (true, the rate).
  CommonSampleRate common_sample_rate() const noexcept;
};

// Frames / rate x 1000, saturated (0 without a rate or channels). [any thread]
std::uint64_t audio_duration_ms(const pcm::AudioBuffer& audio) noexcept;

// Peak and RMS per 10 ms bucket (640..16384 buckets, at most one per frame).
StemOverview stem_overview(const pcm::AudioBuffer& audio);

// The song file as a one-entry source. [worker, ui thread]
PlaybackSource file_source(std::string path, std::shared_ptr<const pcm::AudioBuffer> audio);

// Stage-8 progress while stems load: step i of n and the fraction to show.
using StemLoadProgress =
    std::function<void(std::uint64_t step, std::uint64_t total, float fraction)>;

enum class StemLoadVariant : std::uint8_t {
  Project,     // fractions min(1, i / n)
  Separation,  // fractions 0.91 + 0.09 x i / n
};

// Decodes the present stems in kind order: "No separated stems available"
// without any, else the first decoding failure's text. [worker]
std::expected<PlaybackSource, std::string> load_stem_source(const StemPaths& stemPaths,
                                                            StemLoadVariant variant,
                                                            const StemLoadProgress& progress);

// A stem source from decoded entries: key, longest duration and the overviews.
PlaybackSource stem_set_source(std::vector<StemEntry> stems, std::vector<SourceEntry> entries,
                               std::uint64_t durationMs);

// Installs a loaded source into the session: its overviews, the stale-stems
// flag, metadata and duration, a playhead and loop end within the duration.
// [ui thread, or the worker on its own copy]
void install_source(PracticeSession& session, const PlaybackSource& source);

// Per renderer track the stem it plays, or nothing for the full mix.
std::vector<std::optional<StemKind>> track_stems(const PlaybackSource& source);

// The renderer's mix command for the session: loop frames, per-track gains
// (mute, solo, clamped volume), speed, master gain, the playing flag, a 4 ms
// gain ramp, no skip range and the stop-and-rewind end rule. [ui thread]
playback::MixSnapshot build_mix_command(const PracticeSession& session,
                                        std::span<const std::optional<StemKind>> tracks,
                                        std::uint32_t sampleRate, bool playing);
// The same written into an existing command; allocates nothing when its gain
// list has room for the tracks, so a kept command can be refilled on the audio
// thread. [ui thread, audio thread]
void fill_mix_command(playback::MixSnapshot& command, const PracticeSession& session,
                      std::span<const std::optional<StemKind>> tracks, std::uint32_t sampleRate,
                      bool playing);

}  // namespace tamblin
