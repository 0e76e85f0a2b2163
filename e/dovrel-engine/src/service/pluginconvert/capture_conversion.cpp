/*
 * Builds a Project from a captured audio take, an audio file or a captured MIDI take. The audio
 * routes run an analysis callable, then can carry the result through seconds onto another clock;
 * the MIDI route turns beats into ticks directly. Captured takes are shifted so that tick 0 is the
 * host's bar line at or before the take. Positions have to be carried before the project's clock
 * is replaced, since the old clock is what gives the old ticks their meaning.
 */
#include "dovrel/service/capture_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/saturate.h"
#include "base/utf8.h"
#include "dovrel/domain/harmony.h"
#include "dovrel/domain/notation.h"
#include "dovrel/service/analysis_pipeline.h"

namespace dovrel {
namespace {

constexpr std::uint64_t kMinimumTicks = 60;
constexpr std::string_view kCapturedAudioTitle = "Captured Keys Take";
constexpr std::string_view kImportedTitle = "Imported Keys Audio";
// Seconds by which a sibling's length may differ from the stem's before it is left out.
constexpr double kLengthTolerance = 2.5;

// `kept_apart` marks a stem that is also handed on by itself, besides being summed into the
// backing.
struct Sibling {
  std::string_view name;
  bool kept_apart;
};
constexpr Sibling kSiblings[] = {{"guitar.wav", true},
                                 {"vocals.wav", false},
                                 {"other.wav", false},
                                 {"bass.wav", false},
                                 {"drums.wav", false}};

float clamp_host_bpm(double bpm) {
  return static_cast<float>(kClockTempoRange.clamp_or_default(bpm));
}

AnalysisOptions options_of(float sensitivity, std::uint8_t split) {
  AnalysisOptions o;
  // A non-finite sensitivity becomes 0.1, the lowest setting allowed here.
  o.sensitivity = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.1f, 0.95f) : 0.1f;
  o.split = std::clamp<std::uint8_t>(split, 21, 108);
  o.isolate_piano = false;
  return o;
}

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The host's signature as the project keeps it: numerator 1..16; denominator 2, 4, 8
// or 16, else 4.
std::uint8_t host_beats(std::uint16_t numerator) {
  return static_cast<std::uint8_t>(std::clamp<std::uint16_t>(numerator, 1, 16));
}
std::uint8_t host_unit(std::uint16_t denominator) {
  const bool plain = denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
  return static_cast<std::uint8_t>(plain ? denominator : 4);
}

// Quarter notes: a take's origin is a sum of block positions and sample counts, so
// one this close to a bar line starts on it.
constexpr double kOnBarLine = 1e-6;

// Ticks of `clock` from the host's bar line before the take to the take's first sample.
std::uint64_t host_lead_ticks(double origin_beats, std::uint16_t numerator,
                              std::uint16_t denominator, const Clock& clock) {
  // An origin of 5.5 quarters in 4/4 has its bar line at 4, so the lead is 1.5 quarters, or 720
  // ticks at 480 per quarter. The floor at zero is needed because the bar line may be rounded to
  // just after the origin.
  const double lead =
      std::isfinite(origin_beats)
          ? std::max(origin_beats - host_bar_start(origin_beats, numerator, denominator), 0.0)
          : 0.0;
  return base::saturating_round<std::uint64_t>(lead * clock.ppq());
}

// Notes (and chords when asked) carried onto `clock` through seconds, `lead` ticks
// later; a note keeps at least 60 ticks; `end_tick` the latest note end, else four
// quarters. The old origin carried the same way (the clock is not yet replaced).
std::uint64_t carry_onto(Project& project, const Clock& clock, bool carry_chords,
                         std::uint64_t lead) {
  const auto carry = [&](std::uint64_t t) {
    return base::saturating_add(clock.tick_at_seconds(project.clock.seconds_at_tick(t)), lead);
  };
  std::uint64_t latest = 0;
  for (Note& n : project.notes) {
    const std::uint64_t start = carry(n.start);
    // A note from 1000 whose end lands on 1030 is stretched to 1060.
    n.end = std::max(carry(n.end), base::saturating_add(start, kMinimumTicks));
    n.start = start;
    latest = std::max(latest, n.end);
  }
  if (carry_chords) {
    // Chords get no minimum length and do not move the project's end.
    for (Chord& c : project.chords) {
      c.start = carry(c.start);
      c.end = carry(c.end);
    }
  } else {
    project.chords.clear();
  }
  project.end_tick = project.notes.empty() ? 4 * static_cast<std::uint64_t>(clock.ppq()) : latest;
  // Left to the caller: retime_to_clock stores it, while project_from_captured_audio ignores it
  // and sets the origin to 0.
  return carry(project.score_origin);
}

// A take's last notes ring past the bar line they were released at (the pedal's and the
// strings' release): when no note starts in the bar after that line and the notes
// reach less than a beat into it, that bar is only their tail, and the score ends on
// the line. A note starting within half a grid step of the line starts that bar.
void end_on_the_last_bar_line(Project& project) {
  // Works from the project's clock, grid and end_tick, so those have to be final before the call.
  const std::vector<MeasureSpan> bars = project.measures();
  // A project of a single bar is never shortened.
  if (bars.size() < 2) return;
  const MeasureSpan& last = bars.back();
  const std::uint64_t line = last.start;
  // The beat follows the signature's unit: at 480 ticks per quarter it is 480 in 4/4 and 240 in
  // 6/8.
  const std::uint64_t beat =
      4 * std::uint64_t{project.clock.ppq()} / std::max<std::uint8_t>(last.unit, 1);
  // With the line at 7680 in 4/4, an end at 7900 is a tail of 220 ticks and may be trimmed, while
  // one at 8160 is a full beat and stays.
  if (project.end_tick <= line || project.end_tick - line >= beat) return;
  const std::uint64_t early = grid_step_ticks(project.clock.ppq(), project.grid) / 2;
  for (const Note& n : project.notes) {
    if (base::saturating_add(n.start, early) >= line) return;
  }
  // Every start is before the line at this point, so clipping the ends there leaves no note empty.
  for (Note& n : project.notes) n.end = std::min(n.end, line);
  project.end_tick = line;
}

double seconds_of(const pcm::AudioBuffer& audio) {
  return audio.sample_rate == 0
             ? 0.0
             : static_cast<double>(audio.frames()) / static_cast<double>(audio.sample_rate);
}

}  // namespace

// Binds the callables to the engine's own pipeline; the conversions take them as a parameter, so a
// caller can pass others.
ConversionAnalysis installed_conversion_analysis() {
  ConversionAnalysis a;
  a.recording = [](const Track& t, std::string title, const AnalysisOptions& o,
                   const pcm::CancelToken& cancel, AnalysisProgress& progress) {
    return analyze_recording(t, std::move(title), o, cancel, progress);
  };
  a.with_backing = [](const Track& k, const Track& b, const std::optional<Track>& g,
                      std::string title, const AnalysisOptions& o, const pcm::CancelToken& cancel,
                      AnalysisProgress& progress) {
    return analyze_with_backing(k, b, g, std::move(title), o, cancel, progress);
  };
  return a;
}

Clock host_clock(double bpm, std::uint16_t numerator, std::uint16_t denominator) {
  return Clock::with_tempo(clamp_host_bpm(bpm), host_beats(numerator), host_unit(denominator));
}

// Start of the bar holding the origin, in quarters. In 6/8 a bar is 3 quarters, so an origin of
// 7.5 gives 6. An origin of 3.9999999 in 4/4 counts as the bar line at 4. Negative, zero and
// non-finite origins give 0.
double host_bar_start(double origin_beats, std::uint16_t numerator, std::uint16_t denominator) {
  if (!std::isfinite(origin_beats) || origin_beats <= 0.0) return 0.0;
  const double bar = 4.0 * host_beats(numerator) / host_unit(denominator);
  return std::floor(origin_beats / bar + kOnBarLine) * bar;
}

void retime_to_clock(Project& project, Clock clock, bool carry_chords) {
  const std::uint64_t origin = carry_onto(project, clock, carry_chords, 0);
  // The origin is a tick of the old clock too: left behind, the bar lines fall off the
  // first onset and a pickup of odd length cuts the notes before it into scraps.
  project.score_origin = std::min(origin, project.end_tick - 1);
  project.clock = std::move(clock);
}

// Ignores ASCII case and takes the whole name or an underscore prefix: "Piano_take.wav" matches,
// "pianos.wav" does not.
bool is_keyboard_stem_name(const std::filesystem::path& path) {
  const std::string stem = lowered(path.stem().string());
  return stem == "piano" || stem == "keyboard" || stem.starts_with("piano_") ||
         stem.starts_with("keyboard_");
}

// Sums the usable siblings in the stem's folder into one mono backing as long as the stem. Returns
// nothing when none can be used, and the caller then analyses the stem alone.
std::optional<Accompaniment> gather_accompaniment(const std::filesystem::path& stem,
                                                  const pcm::AudioBuffer& stem_audio) {
  const std::uint64_t channels = stem_audio.channels();
  const std::uint32_t rate = stem_audio.sample_rate;
  if (channels == 0 || rate == 0) return std::nullopt;
  const std::uint64_t frames = stem_audio.samples.size() / channels;
  if (frames == 0) return std::nullopt;
  const double stem_seconds = static_cast<double>(frames) / rate;
  std::vector<float> sum(frames, 0.0f);
  Accompaniment out;
  for (const Sibling& sibling : kSiblings) {
    const std::filesystem::path path = stem.parent_path() / sibling.name;
    std::error_code ec;
    // A missing or undecodable sibling is skipped, not an error; the error_code overload keeps the
    // file check from throwing.
    if (!std::filesystem::exists(path, ec)) continue;
    auto decoded = load_audio_track(path);
    if (!decoded) continue;
    const pcm::AudioBuffer& audio = decoded->audio();
    // Samples are added index by index without resampling, so the rates have to be equal.
    if (audio.sample_rate != rate ||
        std::abs(seconds_of(audio) - stem_seconds) > kLengthTolerance) {
      continue;
    }
    // `audio` refers into `decoded`, so the mono copy has to be made and summed before the guitar
    // is moved out below.
    const pcm::AudioBuffer mono = audio.to_mono();
    const std::size_t n = std::min<std::size_t>(sum.size(), mono.samples.size());
    for (std::size_t i = 0; i < n; ++i) sum[i] += mono.samples[i];
    if (sibling.kept_apart) out.guitar = std::move(*decoded);
    out.used.emplace_back(sibling.name);
  }
  if (out.used.empty()) return std::nullopt;
  out.backing =
      Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(sum), rate));
  return out;
}

std::expected<Project, std::string> project_from_captured_audio(
    const AudioTake& take, std::uint8_t split, float sensitivity, const pcm::CancelToken& cancel,
    vst3::JobProgress& progress, const ConversionAnalysis& analysis) {
  if (take.samples.empty() || take.rate == 0) {
    return std::unexpected(std::string(kNoAudioCapturedText));
  }
  progress.set_stage(1);
  const Track track =
      Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take.samples, take.rate));
  progress.set_stage(2);
  AnalysisProgress cell;
  install_job_progress(cell, progress);
  auto project = analysis.recording(track, std::string(kCapturedAudioTitle),
                                    options_of(sensitivity, split), cancel, cell);
  if (!project) return std::unexpected(project.error());
  progress.set_stage_and_fraction(3, 0.94f);
  Clock clock = host_clock(take.bpm, take.numerator, take.denominator);
  // The lead is counted in ticks of the new clock, yet the project must still hold its old one
  // here, so `clock` is moved in only afterwards.
  carry_onto(*project, clock, false,
             host_lead_ticks(take.origin_beats, take.numerator, take.denominator, clock));
  // The host's transport says where the bars are: bar 1 begins on the host's bar line
  // at tick 0, whatever note the take starts with.
  project->score_origin = 0;
  project->clock = std::move(clock);
  end_on_the_last_bar_line(*project);
  project->normalize();
  // The chords of the analysis were cleared by carry_onto, so they are estimated again on the new
  // bars.
  estimate_harmony(*project);
  return project;
}

std::expected<Project, std::string> project_from_audio_file(const std::filesystem::path& path,
                                                            std::uint8_t split, float sensitivity,
                                                            std::optional<float> tempo,
                                                            const pcm::CancelToken& cancel,
                                                            vst3::JobProgress& progress,
                                                            const ConversionAnalysis& analysis) {
  progress.set_stage(1);
  auto track = load_audio_track(path);
  if (!track) return std::unexpected(track.error());
  const std::string name = path.stem().string();
  std::string title =
      !name.empty() && base::is_valid_utf8(name) ? name : std::string(kImportedTitle);
  progress.set_stage(2);
  const AnalysisOptions options = options_of(sensitivity, split);
  AnalysisProgress cell;
  install_job_progress(cell, progress);
  std::optional<Accompaniment> along;
  // Siblings are looked for only beside a keyboard stem; a path without a parent goes straight to
  // the plain analysis.
  if (is_keyboard_stem_name(path) && path.has_parent_path()) {
    along = gather_accompaniment(path, track->audio());
  }
  auto project = along ? analysis.with_backing(*track, along->backing, along->guitar,
                                               std::move(title), options, cancel, cell)
                       : analysis.recording(*track, std::move(title), options, cancel, cell);
  // Releases the backing and guitar audio, which nothing below needs.
  along.reset();
  if (!project) return std::unexpected(project.error());
  progress.set_stage_and_fraction(3, 0.94f);
  // A tempo out of range is ignored and the analysed clock stays. A valid one brings a 4/4 clock,
  // and the chords are carried over because harmony is not estimated again here.
  if (tempo && kClockTempoRange.holds(*tempo)) {
    retime_to_clock(*project, Clock::with_tempo(*tempo, 4, 4), true);
  }
  project->normalize();
  return project;
}

std::expected<Project, std::string> project_from_captured_midi(const MidiTake& take,
                                                               std::uint8_t split,
                                                               std::string title) {
  if (take.notes.empty()) return std::unexpected(std::string(kNoMidiCapturedText));
  Project p(std::move(title), host_clock(take.bpm, take.numerator, take.denominator));
  p.split = std::clamp<std::uint8_t>(split, 21, 108);
  const double ppq = p.clock.ppq();
  const std::uint64_t lead =
      host_lead_ticks(take.origin_beats, take.numerator, take.denominator, p.clock);
  std::uint64_t latest = 0;
  for (const PlayedNote& played : take.notes) {
    // Notes past the limit are left out and the take still converts, whereas import_midi_file
    // fails on them.
    if (p.notes.size() >= Project::kMaxNotes) break;
    Note n;
    // A pitch outside the piano is moved to its nearest end, not dropped.
    n.pitch = std::clamp<std::uint8_t>(played.pitch, 21, 108);
    // Beats count from the take's start; a NaN or negative one becomes 0 before the lead is added.
    const double start = std::isnan(played.start_beats) ? 0.0 : std::max(played.start_beats, 0.0);
    n.start = base::saturating_add(base::saturating_round<std::uint64_t>(start * ppq), lead);
    const double beats =
        std::isnan(played.length_beats) ? 0.0625 : std::max(played.length_beats, 0.0625);
    // The shortest length, 0.0625 beats, is only 30 ticks at 480 per quarter, so the tick minimum
    // raises it to 60.
    const std::uint64_t length =
        std::max(base::saturating_round<std::uint64_t>(beats * ppq), kMinimumTicks);
    n.end = base::saturating_add(n.start, length);
    n.velocity = std::clamp<std::uint8_t>(played.velocity, 1, 127);
    n.hand = n.pitch < p.split ? Hand::Left : Hand::Right;
    latest = std::max(latest, n.end);
    p.push_note(n);
  }
  // At least four quarters long, even for a single short note.
  p.end_tick = std::max<std::uint64_t>(4 * static_cast<std::uint64_t>(p.clock.ppq()), latest);
  // Trimmed after end_tick is set and before harmony is estimated, so the chords are worked out on
  // the final note ends.
  end_on_the_last_bar_line(p);
  p.normalize();
  estimate_harmony(p);
  return p;
}

}  // namespace dovrel
