#pragma once
// PluginPlayback: the playback engine of the plug-in build. It owns the
// renderer built for one output rate over the sources of one session (or no
// renderer at all), its playhead, its pitch stage and the mix it was last given.
// Engines are built on helper threads, handed to the audio thread, and run
// there under the plug-in's engine lock; everything an audio-thread call does
// is allocation-free.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "playback/mix_snapshot.h"
#include "playback/track_source.h"
#include "tamblin/playback_engine.h"
#include "tamblin/playback_source.h"
#include "tamblin/practice_session.h"
#include "tamblin/stem_kind.h"
#include "tamblin/waveform_overview.h"

namespace audio_device {
class PitchedStudioRenderer;
}
namespace playback {
class PitchCell;
class SharedPlayhead;
}  // namespace playback
namespace channel {
template <class T>
class CommandSlot;
}

namespace tamblin {

// What a restored session plays: its stems, or its song when the stems are
// missing or unreadable, with the song's overview when the song was decoded.
struct SessionSources {
  PlaybackSource source;
  bool stemsAbandoned = false;               // the session has stems, the song plays instead
  std::optional<WaveformOverview> waveform;  // the song's, when it was decoded
};

// Decodes the session's stems (all of them, or none is used) or else its song:
// "Load an audio file first" without a song path, else the decoder's text.
// [ui thread]
std::expected<SessionSources, std::string> load_session_sources(const PracticeSession& session);

// Decoded sources readied for one output rate: tracks at the source's own rate
// play its samples directly, others are resampled once.
struct PreparedTracks {
  std::vector<playback::TrackSource> tracks;
  std::vector<std::optional<StemKind>> stems;  // per track; nothing for the full mix
  std::uint64_t lengthMs = 0;
  std::uint32_t rate = 0;
};

// Nothing when a source cannot be prepared (no audio, or the resampler failed).
// [ui thread]
std::optional<PreparedTracks> prepare_sources(const PlaybackSource& source, std::uint32_t rate);

// Where Host Sync puts the player: round(max(project time, 0) x speed) frames
// (speed NaN or infinite as 1, then clamped to 0.25..2), saturating, wrapped
// into the loop (A + (T mod (B - A)), a loop of no length counting as 1 frame).
std::uint64_t host_sync_target_frame(std::int64_t project_time_samples, double speed,
                                     std::optional<LoopFrames> loop) noexcept;
// The drift Host Sync leaves alone: max(rate / 20, 256) frames.
std::uint64_t host_sync_drift_threshold(std::uint32_t rate) noexcept;

class PluginPlayback {
 public:
  // An engine without a source at `rate` (at least 8000). [any thread]
  explicit PluginPlayback(std::uint32_t rate);
  ~PluginPlayback();
  PluginPlayback(const PluginPlayback&) = delete;
  PluginPlayback& operator=(const PluginPlayback&) = delete;

  // The renderer over `tracks`, its playhead at the session's playback start,
  // playing when `playing` says so, with the session's mix. [ui thread]
  static std::unique_ptr<PluginPlayback> build(const PracticeSession& session,
                                               PreparedTracks tracks, bool playing);

  // Brings the renderer in line with the session: play flag (also without a
  // source), per-source gains, master gain, pitch and speed, then the mix
  // snapshot through the renderer's slot. Allocation-free. [audio thread, ui thread]
  void sync(const PracticeSession& session, bool playing) noexcept;
  // Asks the renderer to jump: ms limited to the length, converted to frames.
  // Nothing without a source. [audio thread, ui thread]
  void seek_ms(std::uint64_t ms) noexcept;
  void seek_frame(std::uint64_t frame) noexcept;
  // The playhead in ms (capped at the length) and whether the renderer plays;
  // (0, false) without a source. [any thread]
  PlaybackPosition position() const noexcept;
  std::uint64_t position_frames() const noexcept;  // 0 without a source
  // Renders the stem mix into both channels (their common length); silence
  // without a source. [audio thread]
  void render(std::span<float> left, std::span<float> right) noexcept;
  // Counts a finished output block and keeps its peaks. [audio thread]
  void meter(std::span<const float> left, std::span<const float> right) noexcept;
  // Frees the renderer and its sources. [ui thread]
  void drop_source();
  // Clears the block counter and the output peaks (processing stopped).
  void clear_meters() noexcept;

  std::uint32_t rate() const noexcept { return rate_; }
  bool has_source() const noexcept { return renderer_ != nullptr; }
  std::uint64_t length_ms() const noexcept { return length_ms_; }
  // The session position (ms) the playhead was built at.
  std::uint64_t start_ms() const noexcept { return start_ms_; }
  bool playing() const noexcept { return playing_; }
  float master_gain() const noexcept { return master_gain_; }
  std::span<const float> gains() const noexcept { return gains_; }
  // Blocks rendered since the meters were last cleared.
  std::uint64_t blocks_rendered() const noexcept { return blocks_; }
  // Largest absolute output sample of the last block, left and right.
  std::array<float, 2> output_peaks() const noexcept { return peaks_; }
  // Per stem (stem_index order), the largest |stem gain x sample| of the last block;
  // 0 for a stem the session has not loaded, and for all of them after a block the
  // mix did not render (bypass, no source at the host's rate).
  std::array<float, kAllStemKinds.size()> stem_peaks() const noexcept { return stem_peaks_; }

 private:
  void push_mix(const PracticeSession& session) noexcept;

  std::uint32_t rate_;
  std::uint64_t length_ms_ = 0;
  std::uint64_t start_ms_ = 0;
  bool playing_ = false;
  float master_gain_ = 1.0f;
  std::vector<float> gains_;
  std::vector<std::optional<StemKind>> stems_;
  std::unique_ptr<audio_device::PitchedStudioRenderer> renderer_;
  std::shared_ptr<channel::CommandSlot<playback::MixSnapshot>> mix_slot_;
  std::shared_ptr<playback::SharedPlayhead> playhead_;
  std::shared_ptr<playback::PitchCell> pitch_;
  // Mix boxes made with the engine, so that a mix is posted without allocating:
  // at most one waits in the slot and the renderer hands each back at once.
  static constexpr std::size_t kMixBoxes = 3;
  std::array<std::unique_ptr<playback::MixSnapshot>, kMixBoxes> spare_boxes_;
  std::uint64_t blocks_ = 0;
  std::array<float, 2> peaks_{};
  std::array<float, kAllStemKinds.size()> stem_peaks_{};
  bool stems_measured_ = false;  // render ran since the last meter
};

}  // namespace tamblin
