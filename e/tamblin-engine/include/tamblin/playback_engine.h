#pragma once
// PlaybackEngine: the standalone program's player. Loads the song or its stems
// into the studio renderer on the audio output device, plays, pauses, seeks and
// turns every session edit into renderer commands. Lives on the user-interface
// thread and never waits for the audio thread: it reaches the renderer only
// through the command slot, the SharedPlayhead, the pitch cell and the insert
// mailboxes.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_device/device_backend.h"
#include "audio_device/output_stream.h"
#include "audio_device/studio_output.h"
#include "playback/insert_processor.h"
#include "playback/meter_block.h"
#include "playback/playback_error.h"
#include "tamblin/playback_source.h"
#include "tamblin/playhead_ticker.h"
#include "tamblin/practice_session.h"

namespace tamblin {

struct PlaybackPosition {
  std::uint64_t ms = 0;
  bool playing = false;
  friend bool operator==(const PlaybackPosition&, const PlaybackPosition&) = default;
};

// The pitch-shift control value: pitch (0 when not finite) minus 12 x log2 of
// the speed limited to 0.25..2 (no correction for a non-finite speed),
// limited to -24..24. [any thread]
float studio_pitch_control(float pitch_semitones, double speed) noexcept;

// The master-bus settings the standalone program passes to the renderer.
playback::MasterBusSettings standalone_renderer_options() noexcept;

// An open studio output: the stream's handle and the renderer's control ends.
struct StudioOutput {
  audio_device::OutputHandle handle;
  std::shared_ptr<audio_device::StudioOutputControls> controls;
  std::shared_ptr<playback::PitchCell> pitch;
  std::uint32_t sample_rate = 0;
};

// Where the engine gets its device host (SDL by default; tests pass a fake).
using DeviceHostProvider =
    std::function<std::expected<std::shared_ptr<audio_device::DeviceHost>, std::string>()>;

// Starts the output device with the studio renderer. [ui thread]
std::expected<StudioOutput, playback::PlaybackError> open_studio_output(
    std::shared_ptr<audio_device::DeviceHost> host, const audio_device::OutputRequest& request,
    std::vector<audio_device::PlaybackSource> tracks, const playback::MixSnapshot& snapshot,
    const playback::MasterBusSettings& options);

// A failed load as the user reads it: "Audio output device error: {}",
// "Audio output stream error: {}", or the output's own text.
std::string load_failure_text(const playback::PlaybackError& e);

class PlaybackEngine {
 public:
  // [ui thread]
  explicit PlaybackEngine(DeviceHostProvider hosts);
  ~PlaybackEngine();
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  // All [ui thread].
  void start_ticker(PlayheadTicker::Repaint repaint);
  bool has_source(const PlaybackSource& request) const;
  std::expected<std::uint32_t, std::string> ensure_source(const PlaybackSource& request,
                                                          const PracticeSession& session);
  std::expected<PlaybackPosition, std::string> play(const PlaybackSource& request,
                                                    const PracticeSession& session);
  std::optional<PlaybackPosition> pause(const PracticeSession& session);
  PlaybackPosition seek(std::uint64_t ms, std::uint64_t fallback_ms);
  std::optional<PlaybackPosition> position();
  std::optional<PlaybackPosition> sync_mix(const PracticeSession& session);
  void set_stem_insert(std::uint8_t stem, playback::InsertBox insert);
  void set_stem_inserts(std::vector<std::pair<std::uint8_t, playback::InsertBox>> inserts);
  // Installs or clears the master insert; the renderer's refusal as text.
  // Nothing happens (and nothing fails) unless a song is loaded.
  std::optional<std::string> set_master_insert(playback::InsertBox processor);
  // Per stem kind the level of its track and four master values (peak left,
  // peak right, RMS left, RMS right of the newest meter block); all zero
  // unless playing.
  struct Levels {
    std::array<float, 6> stems{};
    std::array<float, 4> master{};
    friend bool operator==(const Levels&, const Levels&) = default;
  };
  Levels levels();
  void shutdown();

  bool is_unloaded() const noexcept { return std::holds_alternative<Unloaded>(state_); }
  bool is_finished() const noexcept { return std::holds_alternative<Finished>(state_); }
  bool is_active() const noexcept { return std::holds_alternative<Active>(state_); }
  // The insert flags of the renderer tracks (tests, views). [ui thread]
  std::vector<bool> insert_flags() const;

 private:
  struct Unloaded {};
  struct Finished {
    std::uint64_t position_ms = 0;
    std::uint64_t duration_ms = 0;
  };
  struct Active {
    SourceKey source;
    StudioOutput output;
    std::vector<std::uint8_t> track_stems{};
    std::vector<std::optional<StemKind>> tracks{};
    std::vector<bool> insert_flags{};
    bool seek_pending = false;
    std::uint64_t seek_requested = 0;
    std::uint64_t seek_playhead = 0;
    std::uint64_t duration_ms = 0;
    std::uint32_t sample_rate = 0;
    bool playing = false;
    std::optional<playback::MeterBlock> last_meter{};
  };

  void refresh();
  std::expected<PlaybackPosition, std::string> load(const PlaybackSource& request,
                                                    const PracticeSession& session,
                                                    std::uint64_t start_ms, bool play);
  static PlaybackPosition active_position(Active& a);
  static void request_seek(Active& a, std::uint64_t ms);
  void push_mix(Active& a, const PracticeSession& session, bool playing);
  void tell_ticker(bool playing);

  DeviceHostProvider hosts_;
  std::unique_ptr<PlayheadTicker> ticker_;
  std::variant<Unloaded, Active, Finished> state_;
};

}  // namespace tamblin
