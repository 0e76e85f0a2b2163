// Session operations: normalisation, loop editing, the audible-stem rule and the
// mix-focus presets.

#include "tamblin/practice_session.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "harmony/note_text.h"
#include "tamblin/audio_export_format.h"
#include "text_util.h"
#include "vst3/transport.h"

namespace tamblin {
namespace {

constexpr std::uint64_t kMinLoopMs = 100;
constexpr std::uint64_t kToggleLoopMs = 8000;

// The finite test must come first, because std::clamp hands a NaN back unchanged. Infinities also
// take the fallback instead of the nearest limit.
template <class F>
F clamp_or(F value, F lo, F hi, F fallback) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, lo, hi);
}

// A copy of the shared list with `fix` applied, or the list itself when `fix`
// changes nothing (the lists are shared read-only, so they are never edited in place).
template <class T, class Fix>
std::shared_ptr<const std::vector<T>> fixed_list(const std::shared_ptr<const std::vector<T>>& list,
                                                 Fix fix) {
  if (!list) return list;
  std::vector<T> copy;
  bool changed = false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    // `fix` edits this copy; its return value says whether to keep the item, and comparing the
    // copy with the original shows whether it was edited.
    T item = (*list)[i];
    const bool keep = fix(item);
    // Nothing is collected until the first difference, when the untouched items before it are
    // copied over. For a, b, c with b dropped, the copy starts as a at index 1 and then receives
    // c.
    if (!changed && (!keep || !(item == (*list)[i]))) {
      changed = true;
      copy.assign(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (changed && keep) copy.push_back(std::move(item));
  }
  // Returning the same pointer is what lets normalize detect a change by comparing pointers.
  if (!changed) return list;
  return std::make_shared<const std::vector<T>>(std::move(copy));
}

template <class F>
void drop_non_finite(std::optional<F>& value) {
  if (value && !std::isfinite(*value)) value.reset();
}

// The non-finite floats a hostile or damaged project can carry (a number beyond
// the float range reads as infinite, is written as null and then reads back
// otherwise), so that a save of a normalised session reads back the same.
bool finite_point(WaveformPoint& p) {
  // The extremes are plain floats and need a number, so they become 0; the optional rms can simply
  // be emptied.
  if (!std::isfinite(p.min)) p.min = 0.0f;
  if (!std::isfinite(p.max)) p.max = 0.0f;
  drop_non_finite(p.rms);
  return true;
}

bool finite_chord(ChordTimelineEvent& e) {
  // A chord without a usable start has no place on the timeline, so false removes it from the
  // list. Bad values in its other fields are repaired and the chord stays.
  if (!std::isfinite(e.timestamp)) return false;
  drop_non_finite(e.endTimestamp);
  drop_non_finite(e.confidence);
  for (ChordAlternative& a : e.alternatives) {
    if (!std::isfinite(a.confidence)) a.confidence = 0.0f;
  }
  return true;
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return base::saturating_add(a, b);
}
std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) {
  return base::saturating_sub(a, b);
}

}  // namespace

// ---------------------------------------------------------------------------
// StemPaths

bool StemPaths::any_present() const noexcept {
  return std::any_of(paths.begin(), paths.end(), [](const auto& p) { return p.has_value(); });
}

std::size_t StemPaths::count_present() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(paths.begin(), paths.end(), [](const auto& p) { return p.has_value(); }));
}

std::optional<StemEntry> StemPaths::entry(StemKind kind) const {
  const auto& p = path(kind);
  if (!p) return std::nullopt;
  return StemEntry{kind, *p};
}

// The result follows the order of `kinds`, and kinds without a path are skipped.
std::vector<StemEntry> StemPaths::entries(std::span<const StemKind> kinds) const {
  std::vector<StemEntry> out;
  for (StemKind kind : kinds) {
    if (auto e = entry(kind)) out.push_back(std::move(*e));
  }
  return out;
}

// Position matters: the same stems in another order compare as different.
bool stem_lists_equal(std::span<const StemEntry> a, std::span<const StemEntry> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || a[i].second != b[i].second) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// LoopRegion

std::optional<LoopRegion> LoopRegion::from_points(std::uint64_t a, std::uint64_t b,
                                                  std::uint64_t d) noexcept {
  // Without a length there is nothing to loop in. Otherwise the result obeys start < end <= d and
  // is at least m long, where m is 100 ms or the whole track if that is shorter. A track of 40 ms
  // therefore gives 0-40 for any two points.
  if (d == 0) return std::nullopt;
  const std::uint64_t m = std::min(d, kMinLoopMs);
  LoopRegion loop{0, 0, true};
  // The points may come in either order, and the first one is the anchor that is held where
  // possible. With d = 10000, points 5000 and 4980 give 4900-5000.
  if (b < a) {
    loop.endMs = std::min(std::max(a, m), d);
    loop.startMs = std::min(loop.endMs - m, b);
  } else {
    // Here the end is pushed out instead: 5000 and 5020 give 5000-5100. Close to the end of the
    // track the start has to give way, so 9990 and 10000 give 9900-10000.
    loop.startMs = std::min(a, d - m);
    loop.endMs = std::max(std::min(b, d), loop.startMs + m);
  }
  return loop;
}

std::optional<LoopRegion> LoopRegion::with_start(const LoopRegion& loop, std::uint64_t t,
                                                 std::uint64_t d) noexcept {
  const std::uint64_t end = loop.endMs < std::min(d, kMinLoopMs) ? kMinLoopMs : loop.endMs;
  const std::uint64_t m = std::min(end, d);
  // The end goes in first because from_points holds its first point. The new start stops 100 ms
  // short of it: with the end at 4000, a start asked for at 3950 lands on 3900.
  return from_points(m, std::min(sub_sat(m, kMinLoopMs), t), d);
}

std::optional<LoopRegion> LoopRegion::with_end(const LoopRegion& loop, std::uint64_t t,
                                               std::uint64_t d) noexcept {
  // Leaves room for the minimum length before the end of the track. An end asked for before the
  // start is raised to it, and from_points then widens the loop: start 2000 and t = 1500 give
  // 2000-2100.
  const std::uint64_t s = std::min(sub_sat(d, kMinLoopMs), loop.startMs);
  return from_points(s, std::max(t, s), d);
}

// ---------------------------------------------------------------------------
// PracticeSession

PracticeSession::PracticeSession() {
  for (StemKind kind : kAllStemKinds)
    stemStates.emplace(std::string(stem_kind_name(kind)), StemState{});
}

// A missing entry reads as the default state and is not inserted, which keeps this usable on a
// const session; stem_state_mut is the one that creates entries.
StemState PracticeSession::stem_state(StemKind kind) const {
  auto it = stemStates.find(std::string(stem_kind_name(kind)));
  return it == stemStates.end() ? StemState{} : it->second;
}

StemState& PracticeSession::stem_state_mut(StemKind kind) {
  return stemStates.try_emplace(std::string(stem_kind_name(kind))).first->second;
}

// Stale stems are reported as absent, which also makes audible_stems return false for all of them.
std::optional<std::string> PracticeSession::stem_path(StemKind kind) const {
  if (stemsStale) return std::nullopt;
  return stemPaths.path(kind);
}

std::array<bool, 6> PracticeSession::audible_stems() const {
  // Solo has to be settled over all stems before any one can be judged. A solo on a stem without a
  // file is ignored, or it would silence the whole mix.
  bool any_solo = false;
  for (StemKind kind : kAllStemKinds) {
    if (stem_path(kind) && stem_state(kind).soloed) any_solo = true;
  }
  std::array<bool, 6> audible{};
  for (StemKind kind : kAllStemKinds) {
    const StemState s = stem_state(kind);
    // Mute wins over solo, yet a muted solo still counts as a solo: if the drums are the only
    // soloed stem and are muted as well, nothing is audible.
    audible[stem_index(kind)] = stem_path(kind) && !s.muted && (!any_solo || s.soloed);
  }
  return audible;
}

// Zero also means that the length is unknown, so callers that must tell the two apart test
// audioMetadata.
std::uint64_t PracticeSession::duration_ms() const noexcept {
  return audioMetadata ? audioMetadata->durationMs : 0;
}

// Brings the fields into their valid ranges after a load. The NaN that the JSON reader produces
// for a null float is replaced here.
void PracticeSession::normalize() {
  masterVolume = clamp_or(masterVolume, 0.0f, 2.0f, 1.0f);
  speedFactor = clamp_or(speedFactor, kMinSpeedFactor, kMaxSpeedFactor, 1.0);
  pitchShift = clamp_or(pitchShift, -kMaxPitchShift, kMaxPitchShift, 0.0f);
  inputThru = clamp_or(inputThru, 0.0f, 1.0f, 0.0f);
  for (StemKind kind : kAllStemKinds) stem_state_mut(kind);
  // Entries under other names are written back too, so they are clamped alike.
  for (auto& [name, s] : stemStates) s.volume = clamp_or(s.volume, 0.0f, 2.0f, 1.0f);
  // A tempo that is not a positive number is no tempo (estimation then runs
  // again); others are brought into the transport's clamps.
  if (bpm) {
    if (std::isfinite(*bpm) && *bpm > 0.0f) {
      bpm = static_cast<float>(vst3::TransportSnapshot::sanitized_tempo(*bpm));
    } else {
      bpm.reset();
    }
  }
  if (keySignature && !std::isfinite(keySignature->confidence)) keySignature->confidence = 0.0f;
  // The overview levels are built from the waveform, so they are rebuilt when it was repaired, and
  // only if the session already had them.
  if (auto points = fixed_list(waveform, finite_point); points != waveform) {
    waveform = std::move(points);
    if (overviewLevels) overviewLevels = build_overview_levels(waveform);
  }
  chordTimeline = fixed_list(chordTimeline, finite_chord);
  if (loopRegion) {
    const std::uint64_t d = duration_ms();
    LoopRegion& loop = *loopRegion;
    // An enabled loop at 0-0 stands for the whole track and takes its end from the duration.
    if (loop.enabled && loop.startMs == 0 && loop.endMs == 0) {
      loop.endMs = d;
    } else {
      // The end is clipped only when the length is known; otherwise every loop would collapse to
      // zero. In a 60000 ms track 50000-70000 becomes 50000-60000, while 65000-70000 has nothing
      // left and is removed.
      if (d != 0 && d < loop.endMs) loop.endMs = d;
      if (loop.startMs >= loop.endMs) loopRegion.reset();
    }
  }
}

// Returns the new region and leaves the session unchanged. A region that still lies in the track
// keeps its start and has its enabled flag flipped; otherwise an enabled one of 8000 ms begins at
// the playhead, cut at the end of the track.
std::optional<LoopRegion> PracticeSession::toggle_loop() const {
  const std::uint64_t d = duration_ms();
  if (loopRegion && loopRegion->startMs < std::min(loopRegion->endMs, d)) {
    LoopRegion loop = *loopRegion;
    loop.endMs = std::min(loop.endMs, d);
    loop.enabled = !loop.enabled;
    return loop;
  }
  const std::uint64_t p = playerState.positionMs;
  return LoopRegion::from_points(p, add_sat(p, kToggleLoopMs), d);
}

std::optional<LoopRegion> PracticeSession::set_loop_start_at_playhead() const {
  const std::uint64_t d = duration_ms();
  // Pulls the playhead back far enough for a minimum loop to fit. The old end is kept if it is at
  // least 100 ms later, else the loop runs to the end of the track.
  const std::uint64_t p = std::min(playerState.positionMs, sub_sat(d, kMinLoopMs));
  const std::uint64_t end =
      loopRegion && loopRegion->endMs >= add_sat(p, kMinLoopMs) ? loopRegion->endMs : d;
  return LoopRegion::from_points(p, end, d);
}

std::optional<LoopRegion> PracticeSession::set_loop_end_at_playhead() const {
  const std::uint64_t d = duration_ms();
  const std::uint64_t p = std::min(playerState.positionMs, d);
  // The mirror case: the old start is kept only if the playhead is at least 100 ms past it, else
  // the loop starts at 0.
  const std::uint64_t start =
      loopRegion && p >= add_sat(loopRegion->startMs, kMinLoopMs) ? loopRegion->startMs : 0;
  return LoopRegion::from_points(start, p, d);
}

std::uint64_t PracticeSession::playback_start_ms(std::uint64_t p) const noexcept {
  const std::uint64_t d = duration_ms();
  const std::uint64_t q = audioMetadata ? std::min(p, d) : p;
  // The end is exclusive. With an enabled loop of 2000-4000, position 3999 is kept, while 4000 and
  // 1999 both go to 2000.
  if (loopRegion && loopRegion->enabled && loopRegion->startMs < loopRegion->endMs &&
      (q < loopRegion->startMs || q >= loopRegion->endMs)) {
    return audioMetadata ? std::min(loopRegion->startMs, d) : loopRegion->startMs;
  }
  return q;
}

std::optional<LoopFrames> PracticeSession::loop_frames(std::uint32_t rate) const noexcept {
  if (!loopRegion || !loopRegion->enabled || loopRegion->startMs >= loopRegion->endMs) {
    return std::nullopt;
  }
  const std::uint64_t e =
      audioMetadata ? std::min(loopRegion->endMs, duration_ms()) : loopRegion->endMs;
  // Tested again because limiting the end to the duration can leave a loop that starts behind it.
  if (loopRegion->startMs >= e) return std::nullopt;
  const auto to_frame = [rate](std::uint64_t ms) {
    return base::saturating_round<std::uint64_t>(static_cast<double>(ms) / 1000.0 *
                                                 static_cast<double>(rate));
  };
  const std::uint64_t start = to_frame(loopRegion->startMs);
  // Short loops at low rates can round to the same frame, so the end is at least one frame later:
  // 0-1 ms at 100 Hz is 0 and 0.1, giving frames 0 and 1.
  return LoopFrames{start, std::max(to_frame(e), add_sat(start, 1))};
}

WaveformPoints PracticeSession::overview_for_view(std::uint64_t span, std::uint32_t width) const {
  const std::uint64_t d = audioMetadata ? std::max<std::uint64_t>(duration_ms(), 1) : 1;
  const std::uint64_t s = std::min(d, span);
  const std::uint64_t w = std::max<std::uint64_t>(width, 1);
  if (overviewLevels) {
    // Walks from the last level and takes the first with at least one point per pixel in the
    // visible span, that is count * s / d >= w. For 6000 ms of a 60000 ms track at 800 pixels it
    // needs 8000 points. If none qualifies, the full waveform is used.
    for (auto it = overviewLevels->rbegin(); it != overviewLevels->rend(); ++it) {
      // Both sides are products of 64-bit values, which the 128-bit type holds without wrapping;
      // multiplying also avoids the rounding of a division.
      const unsigned __int128 have = static_cast<unsigned __int128>(it->count) * s;
      const unsigned __int128 need = static_cast<unsigned __int128>(d) * w;
      if (have >= need && it->points) return it->points;
    }
  }
  return waveform;
}

void PracticeSession::apply_mix_focus(MixFocus focus) {
  // Starts from default states, so a preset also discards the volumes and any mutes or solos set
  // before.
  for (StemKind kind : kAllStemKinds) stem_state_mut(kind) = StemState{};
  auto mute = [this](StemKind k) { stem_state_mut(k).muted = true; };
  auto solo = [this](StemKind k) { stem_state_mut(k).soloed = true; };
  switch (focus) {
    case MixFocus::FullMix:
      break;
    case MixFocus::NoGuitar:
      mute(StemKind::Guitar);
      break;
    case MixFocus::NoDrums:
      mute(StemKind::Drums);
      break;
    case MixFocus::NoBass:
      mute(StemKind::Bass);
      break;
    case MixFocus::NoKeyboard:
      mute(StemKind::Keyboard);
      break;
    case MixFocus::RhythmSection:
      solo(StemKind::Drums);
      solo(StemKind::Bass);
      break;
    case MixFocus::VocalsOnly:
      solo(StemKind::Vocals);
      break;
    case MixFocus::NoVocals:
    default:
      mute(StemKind::Vocals);
      break;
  }
}

std::string session_display_name(const PracticeSession& session) {
  // The last branch is a temporary, so the whole expression is one, and binding it to a const
  // reference keeps it alive to the end of the function.
  const std::string& text = session.audioMetadata      ? session.audioMetadata->path
                            : session.currentAudioPath ? *session.currentAudioPath
                                                       : std::string();
  // Accepts both separators, as a project may hold paths from another system. A path that ends in
  // a separator gives an empty name.
  const std::size_t cut = text.find_last_of("/\\");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::expected<void, std::string> validate_pitch_shift(float semitones) {
  // Written as a test for being inside the range, so NaN fails it and is rejected.
  if (semitones >= -12.0f && semitones <= 12.0f) return {};
  return std::unexpected(std::string("pitch shift must be between -12 and 12 semitones"));
}

std::expected<void, std::string> validate_speed_factor(double factor) {
  if (factor >= 0.25 && factor <= 2.0) return {};
  return std::unexpected(std::string("speed factor must be between 0.25 and 2.0"));
}

// Surrounding white space, leading dots and letter case are ignored, so " .WAV" gives Wav.
// Anything else, including empty text, is Unknown and not an error.
AudioExportFormat parse_audio_export_format(std::string_view text) noexcept {
  std::string_view t = harmony::trim_white_space(text);
  while (!t.empty() && t.front() == '.') t.remove_prefix(1);
  if (ascii_iequals(t, "wav")) return AudioExportFormat::Wav;
  if (ascii_iequals(t, "mp3")) return AudioExportFormat::Mp3;
  return AudioExportFormat::Unknown;
}

}  // namespace tamblin
