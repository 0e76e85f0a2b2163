#pragma once
// Project MIDI export: the notes of a project, track, clip or harmony voice as a
// Standard MIDI File on the project's render timeline. A note's source frames go
// through the clip's time map, are rescaled from the clip rate to the project
// rate, shifted by the clip's start and turned into ticks by the file's tempo
// map. Each clip's lead is one MIDI track and each exported harmony voice
// another. [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/plan.h"
#include "midi/tempo_map.h"
#include "pcm/cancel_token.h"
#include "resample/time_map.h"

namespace ludmark {

inline constexpr std::uint8_t kMidiExportVelocity = 96;

struct MidiExportSettings {
  std::uint16_t ticks_per_quarter = 480;
  std::uint32_t tempo_micros = 500'000;  // per quarter note, at tick 0
};

struct MidiNoteEvent {
  std::uint64_t start_tick = 0;
  std::uint64_t end_tick = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = kMidiExportVelocity;

  friend bool operator==(const MidiNoteEvent&, const MidiNoteEvent&) = default;
};

// Where appended notes land: an optional window on the project timeline (both
// ends or neither), the file's tempo map, A4 and the project rate.
struct MidiNotePlacement {
  std::optional<std::uint64_t> window_start;
  std::optional<std::uint64_t> window_end;
  const midi::TempoMap* tempo_map = nullptr;
  double a4 = 440.0;
  std::uint32_t project_rate = 0;
};

// A clip's start on the project timeline, its time map and its rate.
struct ClipPlacement {
  unsigned __int128 start = 0;
  const resample::TimeMap* time_map = nullptr;
  std::uint32_t rate = 0;
};

// The file model: a tempo map with one tempo at tick 0 and named note tracks.
class MidiFile {
 public:
  // MidiRead when the resolution or tempo is not representable.
  static std::expected<MidiFile, EngineError> create(std::uint16_t ticks_per_quarter,
                                                     std::uint32_t tempo_micros);
  const midi::TempoMap& tempo_map() const noexcept { return map_; }
  std::size_t track_count() const noexcept { return tracks_.size(); }
  void add_track(std::string name, std::vector<MidiNoteEvent> events);
  // A format 1 file whose tracks all end at `end_tick`; MidiWrite on failure.
  std::expected<std::vector<std::uint8_t>, EngineError> write(std::uint64_t end_tick) const;

 private:
  struct Track {
    std::string name;
    std::vector<MidiNoteEvent> events;
  };
  MidiFile(midi::TempoMap map, std::uint32_t tempo_micros)
      : map_(std::move(map)), tempo_micros_(tempo_micros) {}

  midi::TempoMap map_;
  std::uint32_t tempo_micros_;
  std::vector<Track> tracks_;
};

// The tick distance between two frames at `rate`; MidiRead "sample rate must be
// nonzero", "MIDI frame intervals must be ordered" or "position is outside the
// supported range".
std::expected<std::uint64_t, EngineError> frames_to_ticks(const midi::TempoMap& map,
                                                          std::uint64_t from, std::uint64_t to,
                                                          std::uint32_t rate);

// The nearest MIDI note of `hz`; InvalidInput "note frequency is outside MIDI
// 0..=127", or the pitch conversion's error.
std::expected<std::uint8_t, EngineError> midi_note_of(double a4, double hz);

// Appends the source range [source_start, source_end) as note events, extending
// the track's last event when it is the same note ending where the new one starts.
// InvalidInput "MIDI placement exceeds the project clock" past 64 bits.
std::expected<void, EngineError> append_midi_notes(const MidiNotePlacement& placement,
                                                   std::vector<MidiNoteEvent>& events,
                                                   const ClipPlacement& clip,
                                                   std::uint64_t source_start,
                                                   std::uint64_t source_end, double hz);

// The clip's lead track and the tracks of its requested harmony voices.
std::expected<void, EngineError> append_clip_midi(MidiFile& file,
                                                  const MidiNotePlacement& placement,
                                                  const Project& project, const Clip& clip,
                                                  const Track& track, const AnalysisResult& analysis,
                                                  const ClipPlacement& clip_placement,
                                                  const RenderRequest& request,
                                                  const pcm::CancelToken& cancel);

// The file's bytes. `analyses` are looked up by asset. InvalidInput "unknown
// track, clip or voice for project MIDI", "clip asset is absent" or "analyze
// selected project clips before exporting MIDI"; Cancelled when the token is set
// (no file).
std::expected<std::vector<std::uint8_t>, EngineError> export_project_midi(
    const Project& project, std::span<const AnalysisResult> analyses, const RenderRequest& request,
    const MidiExportSettings& settings, const pcm::CancelToken& cancel);

}  // namespace ludmark
