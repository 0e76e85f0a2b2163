/*
 * Translates numeric host parameter ids into practice session fields and back. A value takes three
 * forms here: normalised from 0 to 1 for the host, plain in the displayed unit, and text. Ids
 * below the first stem id are global controls; above them come blocks of three, one block per
 * stem, which stem_of() decodes for the other functions. Changing a range or an id order means
 * changing the conversions in both directions together.
 */
#include "tamblin/host_parameters.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/saturate.h"
#include "harmony/note_text.h"

namespace tamblin {

namespace {

// parameter_title() and parameter_short_title() index kGlobalTitles directly with ids below this
// value, so that table needs an entry for each of them.
constexpr std::uint16_t kFirstStem = static_cast<std::uint16_t>(HostParameter::FirstStem);
// The normalised speed and pitch parameters cover the session's whole ranges.
constexpr double kSpeedSpan = kMaxSpeedFactor - kMinSpeedFactor;
constexpr double kPitchBound = kMaxPitchShift;
constexpr double kPitchSpan = 2.0 * kPitchBound;
// Indexed by stem_index(), as are the codes below, so the order must follow that function.
constexpr std::array<std::string_view, 6> kStemNames = {"Vocals", "Drums",    "Bass",
                                                        "Guitar", "Keyboard", "Other"};
constexpr std::array<std::string_view, 6> kStemCodes = {"VOX", "DRM", "BAS", "GTR", "KEY", "OTH"};

struct StemId {
  StemKind stem;
  StemControl control;
};

std::optional<StemId> stem_of(std::uint16_t id) noexcept {
  if (id < kFirstStem || id >= kHostParameterCount) return std::nullopt;
  // Undoes stem_parameter_id(): an offset of 4 gives the second stem (4 / 3 = 1) and control value
  // 1 (4 % 3). This relies on kAllStemKinds being in stem_index() order.
  const unsigned n = id - kFirstStem;
  return StemId{kAllStemKinds[n / 3], static_cast<StemControl>(n % 3)};
}

bool is_switch(std::uint16_t id) noexcept {
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::TransportPlay:
    case HostParameter::AbLoop:
    case HostParameter::DawHostSync:
    case HostParameter::Bypass:
      return true;
    default:
      break;
  }
  const auto stem = stem_of(id);
  return stem && stem->control != StemControl::Volume;
}

// Percent parameters: master, stem volumes and the input monitor.
bool is_volume(std::uint16_t id) noexcept {
  // These parameters share a scale from 0 to 200%. InputMonitor is not matched here because it
  // ends at 100%, so callers that need its unit test for it separately.
  if (id == static_cast<std::uint16_t>(HostParameter::MasterVolume)) return true;
  const auto stem = stem_of(id);
  return stem && stem->control == StemControl::Volume;
}

// NaN must not pass through std::clamp (it would come out unchanged).
template <class F>
F clamp_unit(F v) noexcept {
  return std::isnan(v) ? F(0) : std::clamp(v, F(0), F(1));
}

float clamp_normalized(float x) noexcept {
  // Differs from clamp_unit() for infinity: positive infinity becomes 0 here, but 1 there.
  return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

// Title and short title of ids 0..7, and the words of the three stem controls.
struct Titles {
  std::string_view title;
  std::string_view short_title;
};
constexpr std::array<Titles, 8> kGlobalTitles = {{{"Master Volume", "Master"},
                                                  {"Playback Speed", "Speed"},
                                                  {"Pitch Transpose", "Pitch"},
                                                  {"Transport Play", "Play"},
                                                  {"A/B Loop", "Loop"},
                                                  {"DAW Host Sync", "Sync"},
                                                  {"Input Monitor", "Thru"},
                                                  {"Bypass", "Bypass"}}};
constexpr std::array<Titles, 3> kStemControlTitles = {
    {{"Volume", "Vol"}, {"Mute", "M"}, {"Solo", "S"}}};

// 32-bit products written with no decimals: "100%".
std::string percent_text(float fraction_times_100) {
  return fmt::format("{:.0f}%", fraction_times_100);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A decimal number with an optional sign, point and exponent, or the words for
// infinity and not-a-number; nothing else (no white space, no hexadecimal).
std::optional<double> read_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign is refused here because from_chars accepts a leading minus itself, and "+-5"
  // would otherwise be read as a number.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // The words are tested before the character filter, which would reject their letters. They must
  // be in lower case, which parse_parameter_text() sees to.
  if (text == "inf" || text == "infinity") return negative ? -INFINITY : INFINITY;
  if (text == "nan") return NAN;
  if (text.find_first_not_of("0123456789.e+-") != std::string_view::npos) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "1.5.2" ends early and is refused as
  // a whole instead of being read as 1.5.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod tells overflow (infinite)
    // from underflow (vanishing).
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string_view strip_trailing(std::string_view text, std::string_view unit) {
  // Removes repeated units, so "50%%" becomes "50". The unit must not be empty: an empty suffix
  // matches without shortening the text, and the loop would not end.
  while (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit)
    text.remove_suffix(unit.size());
  return text;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

std::uint16_t stem_parameter_id(StemKind stem, StemControl control) noexcept {
  // The factor 3 is the number of controls per stem and has to agree with the division in
  // stem_of().
  return static_cast<std::uint16_t>(kFirstStem + 3 * stem_index(stem) +
                                    static_cast<std::uint16_t>(control));
}

std::string parameter_title(std::uint16_t id) {
  if (id < kFirstStem) return std::string(kGlobalTitles[id].title);
  const auto stem = stem_of(id);
  // An id past the last parameter gives an empty title, not an error.
  if (!stem) return {};
  return fmt::format("{} {}", kStemNames[stem_index(stem->stem)],
                     kStemControlTitles[static_cast<std::size_t>(stem->control)].title);
}

std::string parameter_short_title(std::uint16_t id) {
  if (id < kFirstStem) return std::string(kGlobalTitles[id].short_title);
  const auto stem = stem_of(id);
  if (!stem) return {};
  return fmt::format("{} {}", kStemCodes[stem_index(stem->stem)],
                     kStemControlTitles[static_cast<std::size_t>(stem->control)].short_title);
}

std::string_view parameter_units(std::uint16_t id) noexcept {
  if (id >= kHostParameterCount) return {};
  if (is_volume(id) || id == static_cast<std::uint16_t>(HostParameter::InputMonitor)) return "%";
  if (id == static_cast<std::uint16_t>(HostParameter::PlaybackSpeed)) return "x";
  if (id == static_cast<std::uint16_t>(HostParameter::PitchTranspose)) return "st";
  return {};
}

std::int32_t parameter_step_count(std::uint16_t id) noexcept {
  // One step marks a two-state switch, zero a continuous value. Pitch counts as continuous here,
  // although apply_host_parameter() rounds it to whole semitones.
  return id < kHostParameterCount && is_switch(id) ? 1 : 0;
}

std::int32_t parameter_unit_id(std::uint16_t id) noexcept {
  // Global controls share unit 1 and the stems take 2 to 7 in stem_index() order; 0 is left for
  // unknown ids.
  if (id < kFirstStem) return 1;
  const auto stem = stem_of(id);
  return stem ? 2 + static_cast<std::int32_t>(stem_index(stem->stem)) : 0;
}

bool parameter_is_bypass(std::uint16_t id) noexcept {
  return id == static_cast<std::uint16_t>(HostParameter::Bypass);
}

double parameter_default_normalized(std::uint16_t id) {
  // Read from a default-constructed session, so the host's defaults follow the session's own
  // without a second table.
  return normalized_from_session(id, PracticeSession{});
}

// Stem ids match no case label and fall through to the stem decoding below; ids unknown to both
// give 0.
float normalized_from_session(std::uint16_t id, const PracticeSession& s) {
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::MasterVolume:
      // Session volume runs from 0 to 2, so unity gain sits at 0.5 and larger volumes are cut to
      // 1.
      return clamp_unit(s.masterVolume * 0.5f);
    case HostParameter::PlaybackSpeed:
      return static_cast<float>(clamp_unit((s.speedFactor - kMinSpeedFactor) / kSpeedSpan));
    case HostParameter::PitchTranspose:
      return clamp_unit((s.pitchShift + kMaxPitchShift) / (2.0f * kMaxPitchShift));
    case HostParameter::TransportPlay:
      return s.playerState.playing ? 1.0f : 0.0f;
    case HostParameter::AbLoop:
      return s.loopRegion && s.loopRegion->enabled ? 1.0f : 0.0f;
    case HostParameter::DawHostSync:
      return s.hostSync ? 1.0f : 0.0f;
    case HostParameter::InputMonitor:
      return clamp_unit(s.inputThru);
    case HostParameter::Bypass:
      return s.bypass ? 1.0f : 0.0f;
    default:
      break;
  }
  const auto stem = stem_of(id);
  if (!stem) return 0.0f;
  const StemState state = s.stem_state(stem->stem);
  switch (stem->control) {
    case StemControl::Volume:
      return clamp_unit(state.volume * 0.5f);
    case StemControl::Mute:
      return state.muted ? 1.0f : 0.0f;
    default:
      return state.soloed ? 1.0f : 0.0f;
  }
}

void apply_host_parameter(std::uint16_t id, PracticeSession& s, float normalized) {
  // The cleaned value is used throughout, so a NaN or infinite input acts as 0: volumes go silent,
  // switches turn off, and speed and pitch go to their minimum.
  const float a = clamp_normalized(normalized);
  // Exactly 0.5 counts as on, the same threshold normalized_to_plain() uses.
  const bool on = a >= 0.5f;
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::MasterVolume:
      s.masterVolume = 2.0f * a;
      return;
    case HostParameter::PlaybackSpeed:
      s.speedFactor = static_cast<double>(a) * kSpeedSpan + kMinSpeedFactor;
      return;
    case HostParameter::PitchTranspose:
      s.pitchShift =
          static_cast<float>(std::round(static_cast<double>(a) * kPitchSpan - kPitchBound));
      return;
    case HostParameter::TransportPlay:
      s.playerState.playing = on;
      return;
    case HostParameter::AbLoop:
      // Switching the loop on without a region creates one over the whole duration. Switching it
      // off keeps an existing region's bounds for later and does nothing if there is none.
      if (s.loopRegion) {
        s.loopRegion->enabled = on;
      } else if (on) {
        s.loopRegion = LoopRegion{0, s.duration_ms(), true};
      }
      return;
    case HostParameter::DawHostSync:
      s.hostSync = on;
      return;
    case HostParameter::InputMonitor:
      s.inputThru = a;
      return;
    case HostParameter::Bypass:
      s.bypass = on;
      return;
    default:
      break;
  }
  const auto stem = stem_of(id);
  if (!stem) return;
  // A reference into the session, unlike the copy normalized_from_session() reads, so the
  // assignments below take effect.
  StemState& state = s.stem_state_mut(stem->stem);
  switch (stem->control) {
    case StemControl::Volume:
      state.volume = 2.0f * a;
      break;
    case StemControl::Mute:
      state.muted = on;
      break;
    default:
      state.soloed = on;
      break;
  }
}

double normalized_to_plain(std::uint16_t id, double normalized) noexcept {
  const double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
  // Calculated in 32-bit floats like the percent text: 0.5 gives 100 and 0.75 gives 150.
  if (is_volume(id)) return static_cast<double>(static_cast<float>(v) * 2.0f * 100.0f);
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::PlaybackSpeed:
      return v * kSpeedSpan + kMinSpeedFactor;
    case HostParameter::PitchTranspose:
      return std::round(v * kPitchSpan - kPitchBound);
    case HostParameter::InputMonitor:
      return static_cast<double>(static_cast<float>(v) * 100.0f);
    default:
      break;
  }
  if (id < kHostParameterCount && is_switch(id)) return v >= 0.5 ? 1.0 : 0.0;
  // An id that is no known parameter gets its clamped input back.
  return v;
}

float plain_to_normalized(std::uint16_t id, double plain) noexcept {
  // Infinity lands on 0 instead of the nearest end of the range, so typing "inf" for a volume
  // gives silence, not the maximum.
  if (!std::isfinite(plain)) return 0.0f;
  // The inverse of the percent scale: 150 gives 1.5 and then 0.75, and anything above 200 is held
  // at 1.
  if (is_volume(id)) return clamp_unit(static_cast<float>(plain) / 100.0f * 0.5f);
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::PlaybackSpeed:
      return static_cast<float>(clamp_unit((plain - kMinSpeedFactor) / kSpeedSpan));
    case HostParameter::PitchTranspose:
      // Not rounded here, so a typed 2.5 semitones keeps its fraction until apply_host_parameter()
      // rounds it.
      return static_cast<float>(clamp_unit((plain + kPitchBound) / kPitchSpan));
    case HostParameter::InputMonitor:
      return clamp_unit(static_cast<float>(plain) / 100.0f);
    default:
      break;
  }
  if (id < kHostParameterCount && is_switch(id)) return plain >= 0.5 ? 1.0f : 0.0f;
  return 0.0f;
}

// Formats the session's fields directly, without the limits applied in normalized_from_session(),
// so an out-of-range field is shown as it stands.
std::string parameter_value_text(std::uint16_t id, const PracticeSession& s) {
  switch (static_cast<HostParameter>(id)) {
    case HostParameter::MasterVolume:
      return percent_text(s.masterVolume * 100.0f);
    case HostParameter::PlaybackSpeed:
      return fmt::format("{:.2f}x", s.speedFactor);
    case HostParameter::PitchTranspose: {
      const auto st = base::saturating_round<std::int32_t>(s.pitchShift);
      // Negative numbers bring their own sign and zero has none, so the plus is added from 1 up:
      // "-2 st", "0 st", "+3 st".
      return st < 1 ? fmt::format("{} st", st) : fmt::format("+{} st", st);
    }
    case HostParameter::TransportPlay:
      return s.playerState.playing ? "Playing" : "Stopped";
    case HostParameter::AbLoop:
      return s.loopRegion && s.loopRegion->enabled ? "On" : "Off";
    case HostParameter::DawHostSync:
      return s.hostSync ? "Host Sync" : "Free";
    case HostParameter::InputMonitor:
      return percent_text(s.inputThru * 100.0f);
    case HostParameter::Bypass:
      return s.bypass ? "Bypassed" : "Active";
    default:
      break;
  }
  const auto stem = stem_of(id);
  if (!stem) return {};
  const StemState state = s.stem_state(stem->stem);
  switch (stem->control) {
    case StemControl::Volume:
      return percent_text(state.volume * 100.0f);
    case StemControl::Mute:
      return state.muted ? "Muted" : "Active";
    default:
      return state.soloed ? "Solo" : "Off";
  }
}

// Turns typed text into a normalised value. Nullopt means an unknown id, blank text or an
// unreadable number; words for switches are not refused.
std::optional<float> parse_parameter_text(std::uint16_t id, std::string_view text) {
  if (id >= kHostParameterCount) return std::nullopt;
  const std::string word = lower_ascii(harmony::trim_white_space(text));
  if (word.empty()) return std::nullopt;

  std::string_view unit;
  if (is_volume(id) || id == static_cast<std::uint16_t>(HostParameter::InputMonitor)) {
    unit = "%";
  } else if (id == static_cast<std::uint16_t>(HostParameter::PlaybackSpeed)) {
    unit = "x";
  } else if (id == static_cast<std::uint16_t>(HostParameter::PitchTranspose)) {
    unit = "st";
  }
  if (!unit.empty()) {
    // Trimmed again after the unit is removed, because a space may precede it: " 150 % " becomes
    // "150 %", then "150 ", then 150, and ends as 0.75. The unit itself is optional.
    const auto number = read_number(harmony::trim_white_space(strip_trailing(word, unit)));
    if (!number) return std::nullopt;
    return plain_to_normalized(id, *number);
  }

  // A word that is not listed means off, so "Stopped", "Free" and "Active" give 0 without being
  // named. The lists contain the on texts of parameter_value_text() in lower case, which lets
  // displayed text be typed back in.
  bool on = false;
  if (id == static_cast<std::uint16_t>(HostParameter::DawHostSync)) {
    on = one_of(word, {"1", "on", "true", "sync", "host", "host sync"});
  } else if (id == static_cast<std::uint16_t>(HostParameter::Bypass)) {
    on = one_of(word, {"1", "on", "true", "bypass", "bypassed"});
  } else {
    on = one_of(word, {"1", "on", "yes", "true", "solo", "muted", "playing"});
  }
  return on ? 1.0f : 0.0f;
}

}  // namespace tamblin
