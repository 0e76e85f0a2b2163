#pragma once
// Takes captured from the host track, opened audio files and handed-over keyboard
// stems turned into new projects on the host's grid. Keyboard stems lying among the
// other stems of a separation get an accompaniment built from those stems, so the
// analysis can tell the keyboard from what leaked into it. [worker, allocates]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/domain/project.h"
#include "dovrel/infra/tracks.h"
#include "dovrel/service/analysis_progress.h"
#include "pcm/cancel_token.h"
#include "vst3/job_progress.h"

namespace dovrel {

// The status of an audio take or file in which the transcription found no note.
inline constexpr std::string_view kNoKeyboardNotesText = "No clear keyboard notes were found.";
inline constexpr std::string_view kNoAudioCapturedText =
    "No audio was captured. Play keyboard audio through the track while Capture is active.";
inline constexpr std::string_view kNoMidiCapturedText = "No MIDI keyboard notes were captured.";
inline constexpr std::string_view kCapturedMidiTitle = "Captured MIDI Keys";

struct AudioTake {
  std::vector<float> samples;  // mono
  std::uint32_t rate = 0;
  double bpm = 120.0;
  std::uint16_t numerator = 4;
  std::uint16_t denominator = 4;
  double origin_beats = 0.0;  // host position (quarter notes) of the first sample
};

struct PlayedNote {
  double start_beats = 0.0;
  double length_beats = 0.0;
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
};

struct MidiTake {
  std::vector<PlayedNote> notes;  // beats from the take's origin
  double bpm = 120.0;
  std::uint16_t numerator = 4;
  std::uint16_t denominator = 4;
  double origin_beats = 0.0;  // host position (quarter notes) where the take began
};

// The two analysis runs a conversion may need; the pipeline's own by default, fakes
// in tests.
struct ConversionAnalysis {
  std::function<std::expected<Project, std::string>(const Track&, std::string,
                                                    const AnalysisOptions&, const pcm::CancelToken&,
                                                    AnalysisProgress&)>
      recording;
  std::function<std::expected<Project, std::string>(
      const Track& keyboard, const Track& backing, const std::optional<Track>& guitar, std::string,
      const AnalysisOptions&, const pcm::CancelToken&, AnalysisProgress&)>
      with_backing;
};
ConversionAnalysis installed_conversion_analysis();

std::expected<Project, std::string> project_from_captured_audio(
    const AudioTake& take, std::uint8_t split, float sensitivity, const pcm::CancelToken& cancel,
    vst3::JobProgress& progress,
    const ConversionAnalysis& analysis = installed_conversion_analysis());

std::expected<Project, std::string> project_from_audio_file(
    const std::filesystem::path& path, std::uint8_t split, float sensitivity,
    std::optional<float> tempo, const pcm::CancelToken& cancel, vst3::JobProgress& progress,
    const ConversionAnalysis& analysis = installed_conversion_analysis());

std::expected<Project, std::string> project_from_captured_midi(const MidiTake& take,
                                                               std::uint8_t split,
                                                               std::string title);

// The host's grid: tempo NaN/infinite -> 120 else 24..=300; numerator 0 -> 1, at
// most 16; denominator 2, 4, 8 or 16, else 4.
Clock host_clock(double bpm, std::uint16_t numerator, std::uint16_t denominator);

// Notes (and chords when asked) carried onto `clock` through seconds; a note keeps
// at least 60 ticks; `end_tick` the latest note end, else 4 quarters.
void retime_to_clock(Project& project, Clock clock, bool carry_chords);

// The host's bar line at or before a take's origin, in host quarter notes: the bars
// of the host's signature laid from its timeline's 0 (a host tells the signature in
// force, not where it began). A captured project's tick 0 lies there, so its bars
// are the session's and the silence before the take's first note is rests.
double host_bar_start(double origin_beats, std::uint16_t numerator, std::uint16_t denominator);

// "piano", "keyboard", "piano_…" or "keyboard_…" (ASCII case ignored), extension off.
bool is_keyboard_stem_name(const std::filesystem::path& path);

// The siblings beside a stem that can play along: their mono sum over the stem's
// frames and the guitar stem's own audio, or none when no sibling fits.
struct Accompaniment {
  Track backing;
  std::optional<Track> guitar;
  std::vector<std::string> used;  // the sibling names summed, in order
};
std::optional<Accompaniment> gather_accompaniment(const std::filesystem::path& stem,
                                                  const pcm::AudioBuffer& stem_audio);

}  // namespace dovrel
