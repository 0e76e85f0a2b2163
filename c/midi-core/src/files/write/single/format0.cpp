#include <algorithm>
#include <array>
#include <cmath>

#include "midi/smf_format0.h"

namespace midi {

namespace {

constexpr std::size_t kMaxBends = 262'144;
constexpr std::uint8_t kMaxBendRange = 96;

std::unexpected<SmfExportError> invalid(const char* message) {
  return std::unexpected(SmfExportError{SmfExportError::Kind::Invalid, message});
}

std::expected<void, SmfExportError> validate(const SmfExportHeader& song, const ExportTrack& track,
                                             std::span<const SmfBend> bends,
                                             std::span<const SmfControl> controls,
                                             std::uint8_t bend_range) {
  if (auto valid = validate_smf_input(song, std::span(&track, 1), controls); !valid) return valid;
  if (bend_range < 1 || bend_range > kMaxBendRange)
    return invalid("pitch-bend range outside 1..=96 semitones");
  if (bends.size() > kMaxBends)
    return std::unexpected(SmfExportError{SmfExportError::Kind::SizeBounds, {}});
  for (const SmfBend& b : bends) {
    if (b.track != 0 || b.tick > song.end_tick || !std::isfinite(b.semitones) ||
        std::fabs(b.semitones) > static_cast<float>(bend_range)) {
      return invalid("invalid bend track, tick or semitone offset");
    }
  }
  // One channel carries every note, so a second note of a pitch may start only
  // once the first has ended.
  std::vector<SmfNote> sorted(track.notes.begin(), track.notes.end());
  std::sort(sorted.begin(), sorted.end(), [](const SmfNote& a, const SmfNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.key < b.key;
  });
  std::array<std::uint64_t, 128> last_end{};
  for (const SmfNote& n : sorted) {
    if (n.start < last_end[n.key])
      return invalid("same-pitch notes overlap on the one output channel");
    last_end[n.key] = n.end;
  }
  return {};
}

TrackEvent channel_event(TrackEventKind kind, std::uint8_t channel, std::uint8_t data1,
                         std::uint8_t data2) {
  return TrackEvent{0, kind, channel, data1, data2, 0, {}};
}

// One compact key per timed event. At one tick the class orders note-offs, then
// bends and controller changes, then note-ons; within a class the collection
// index keeps the given order (notes, then bends, then controls). The keys are
// unique, so sorting them is the stable sort by tick and class.
struct Key {
  std::uint64_t tick;
  std::uint32_t order;  // bits 30..31: class (0 note-off, 1 bend or controller, 2 note-on);
                        // bits 0..29: the event's index in collection order
};
constexpr int kClassShift = 30;

TrackEvents build_format0_track(const SmfExportHeader& song, const ExportTrack& track,
                                std::span<const SmfBend> bends,
                                std::span<const SmfControl> controls, std::uint8_t bend_range) {
  const std::uint8_t ch = track.channel;
  const std::size_t note_events = 2 * track.notes.size();
  std::vector<Key> keys;
  keys.reserve(controls.size() + note_events + bends.size());
  std::uint32_t index = 0;
  for (const SmfNote& n : track.notes) {
    keys.push_back({n.start, (2u << kClassShift) | index++});
    keys.push_back({n.end, index++});
  }
  for (const SmfBend& b : bends) keys.push_back({b.tick, (1u << kClassShift) | index++});
  for (const SmfControl& c : controls) keys.push_back({c.tick, (1u << kClassShift) | index++});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  TrackEvents events;
  events.reserve(11 + keys.size());
  TrackEvent name{0, TrackEventKind::TrackName, 0, 0, 0, 0, track.name};
  events.push_back(name);
  events.push_back(TrackEvent{0, TrackEventKind::SetTempo, 0, 0, 0, song.base_micros, {}});
  // The pitch-bend range as registered parameter 0, then the null parameter so a
  // later Data Entry cannot change it.
  const std::uint8_t rpn[6][2] = {{101, 0}, {100, 0},   {6, bend_range},
                                  {38, 0},  {101, 127}, {100, 127}};
  for (const auto& [controller, value] : rpn)
    events.push_back(channel_event(TrackEventKind::ControlChange, ch, controller, value));
  events.push_back(channel_event(TrackEventKind::PitchBend, ch, 0x00, 0x40));
  if (track.program)
    events.push_back(channel_event(TrackEventKind::ProgramChange, ch, *track.program, 0));
  std::uint64_t previous = 0;
  for (const Key& k : keys) {
    const std::size_t i = k.order & ((1u << kClassShift) - 1);
    TrackEvent event;
    if (i < note_events) {
      const SmfNote& n = track.notes[i / 2];
      event = i % 2 == 0 ? channel_event(TrackEventKind::NoteOn, ch, n.key, n.velocity)
                         : channel_event(TrackEventKind::NoteOff, ch, n.key, 0);
    } else if (i < note_events + bends.size()) {
      const std::uint16_t v = pitch_bend_value(bends[i - note_events].semitones, bend_range);
      event = channel_event(TrackEventKind::PitchBend, ch, static_cast<std::uint8_t>(v & 0x7F),
                            static_cast<std::uint8_t>(v >> 7));
    } else {
      const SmfControl& c = controls[i - note_events - bends.size()];
      event = channel_event(TrackEventKind::ControlChange, ch, c.controller, c.value);
    }
    // Every tick was checked against the end tick, below 2^32, before the build.
    (void)push_track_event(events, previous, k.tick, event);
    previous = k.tick;
  }
  (void)push_track_event(events, previous, song.end_tick,
                         TrackEvent{0, TrackEventKind::EndOfTrack, 0, 0, 0, 0, {}});
  return events;
}

}  // namespace

std::uint16_t pitch_bend_value(float semitones, std::uint8_t bend_range) {
  const double unit = std::clamp(static_cast<double>(semitones) / bend_range, -1.0, 1.0);
  const double value = std::round(unit * 8192.0 + 8192.0);  // half away from zero
  return static_cast<std::uint16_t>(std::clamp(value, 0.0, 16383.0));
}

std::expected<std::vector<std::uint8_t>, SmfExportError> write_format0(
    const SmfExportHeader& song, const ExportTrack& track, std::span<const SmfBend> bends,
    std::span<const SmfControl> controls, std::uint8_t bend_range) {
  if (auto valid = validate(song, track, bends, controls, bend_range); !valid)
    return std::unexpected(valid.error());
  const TrackEvents events = build_format0_track(song, track, bends, controls, bend_range);
  auto bytes = write_smf_chunks(0, song.ppq, std::span(&events, 1));
  if (!bytes) return std::unexpected(SmfExportError{SmfExportError::Kind::Encoding, bytes.error()});
  return std::move(*bytes);
}

}  // namespace midi
