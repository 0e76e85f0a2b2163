#pragma once
// PracticeSession: the whole state of one practice session of the stem player, as
// saved in a project file, plus run-time fields that are never saved. Owned and
// edited by one thread at a time (the user-interface thread, or the worker on its
// own copy).

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "tamblin/audio_metadata.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/key_signature.h"
#include "tamblin/loop_region.h"
#include "tamblin/player_state.h"
#include "tamblin/stem_kind.h"
#include "tamblin/stem_overview.h"
#include "tamblin/stem_paths.h"
#include "tamblin/stem_state.h"
#include "tamblin/waveform_overview.h"
#include "tamblin/waveform_point.h"

namespace tamblin {

// The mix-focus presets of the mixer; a value outside 0..7 acts as NoVocals.
enum class MixFocus : std::uint8_t {
  FullMix = 0,
  NoVocals = 1,
  NoGuitar = 2,
  NoDrums = 3,
  NoBass = 4,
  NoKeyboard = 5,
  RhythmSection = 6,
  VocalsOnly = 7,
};

// The playback speed factor's range; 1 plays the song as recorded.
inline constexpr double kMinSpeedFactor = 0.25;
inline constexpr double kMaxSpeedFactor = 2.0;
// The pitch shift's bound either way, in semitones.
inline constexpr float kMaxPitchShift = 12.0f;

// The active loop in frames at some sample rate.
struct LoopFrames {
  std::uint64_t startFrame = 0;
  std::uint64_t endFrame = 0;  // exclusive, > startFrame
  friend bool operator==(const LoopFrames&, const LoopFrames&) = default;
};

struct PracticeSession {
  // Saved fields, in the order they are written.
  std::optional<std::string> currentAudioPath;
  std::optional<AudioMetadata> audioMetadata;
  WaveformPoints waveform = std::make_shared<const std::vector<WaveformPoint>>();
  StemPaths stemPaths;
  std::map<std::string, StemState> stemStates;  // byte order; unknown keys kept
  float masterVolume = 1.0f;                    // 0..2
  std::optional<std::string> masterInsert;      // handed back to the master insert loader
  double speedFactor = 1.0;                     // kMinSpeedFactor..kMaxSpeedFactor
  float pitchShift = 0.0f;                      // semitones, within ±kMaxPitchShift
  std::optional<float> bpm;
  std::optional<KeySignature> keySignature;
  ChordTimeline chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>();
  std::optional<LoopRegion> loopRegion;
  PlayerState playerState;
  bool hostSync = false;
  float inputThru = 0.0f;  // 0..1
  bool bypass = false;

  // Run-time fields, never saved.
  StemOverviews stemOverviews;    // null: none
  OverviewLevels overviewLevels;  // null: none; level 0 shares "waveform"'s list
  bool stemsStale = false;        // while set, no stem path is reported

  // The default session: six stem states at their defaults, everything else empty.
  PracticeSession();

  // The kind's state, or the defaults when the map has none for its name.
  StemState stem_state(StemKind kind) const;
  // The stored entry for the kind's name, inserted with the defaults when missing.
  StemState& stem_state_mut(StemKind kind);
  // The kind's stem file, or nothing (also while stemsStale is set).
  std::optional<std::string> stem_path(StemKind kind) const;
  // Six flags in kind order: has a path, not muted, and soloed when any stem with a
  // path is soloed (mute wins over solo).
  std::array<bool, 6> audible_stems() const;

  // Clamps every value into its range (non-finite values take their defaults) and
  // repairs or removes the loop. Also: every stem state's volume (other names
  // too); bpm not finite or not positive dropped, else in 20..300; non-finite
  // overview values 0 (rms dropped), key confidence 0; chords whose start is not
  // finite dropped, their non-finite end and confidences dropped (alternatives 0).
  // A normalised session is saved and read back unchanged.
  void normalize();

  std::uint64_t duration_ms() const noexcept;  // 0 without metadata

  // The loop value after the toggle, A-at-playhead and B-at-playhead commands; the
  // caller stores it in loopRegion (nothing removes the loop).
  std::optional<LoopRegion> toggle_loop() const;
  std::optional<LoopRegion> set_loop_start_at_playhead() const;
  std::optional<LoopRegion> set_loop_end_at_playhead() const;

  // Where playback starts for a requested position (ms): the loop start when the
  // position lies outside an active loop.
  std::uint64_t playback_start_ms(std::uint64_t positionMs) const noexcept;
  // The active loop in frames at `sampleRate`, or nothing.
  std::optional<LoopFrames> loop_frames(std::uint32_t sampleRate) const noexcept;
  // The coarsest overview level with at least one point per pixel of the visible
  // span, else the full overview.
  WaveformPoints overview_for_view(std::uint64_t visibleSpanMs, std::uint32_t widthPx) const;

  // Resets all six stem states, then mutes or solos per the preset.
  void apply_mix_focus(MixFocus focus);
};

// The file name for the window title: the last component of the metadata path or of
// currentAudioPath ('/' and '\' both separate); empty without either.
std::string session_display_name(const PracticeSession& session);

// "pitch shift must be between -12 and 12 semitones" unless -12 <= v <= 12.
std::expected<void, std::string> validate_pitch_shift(float semitones);
// "speed factor must be between 0.25 and 2.0" unless 0.25 <= v <= 2.0.
std::expected<void, std::string> validate_speed_factor(double factor);

}  // namespace tamblin
