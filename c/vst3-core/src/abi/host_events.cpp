/*
 * Translates note events between a host's event list and HostMidiEvent, in both directions.
 * Reading keeps only note-ons and note-offs and stops once the output span is full; writing also
 * derives each event's musical position from the transport. Neither direction sorts.
 */
#include "vst3/abi/host_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vst3::abi {

std::size_t read_host_events(IEventList* list, std::span<vst3::HostMidiEvent> out) noexcept {
  if (list == nullptr) return 0;
  const int32 count = list->getEventCount();
  std::size_t written = 0;
  for (int32 i = 0; i < count && written < out.size(); ++i) {
    Event e{};
    // An event the host fails to deliver is skipped and takes no output slot.
    if (list->getEvent(i, &e) != kResultOk) continue;
    const std::int32_t offset = std::max(e.sampleOffset, 0);
    if (e.type == kNoteOnEvent) {
      // NaN is replaced first because clamp would let it through.
      const float v = std::clamp(std::isnan(e.noteOn.velocity) ? 0.0f : e.noteOn.velocity, 0.0f, 1.0f);
      // A velocity of 0.003 gives 0.381, rounds to 0 and becomes a note-off; 0.004 gives 0.508,
      // rounds to 1 and stays a note-on.
      const auto byte = static_cast<std::uint8_t>(std::lround(v * 127.0f));
      const auto channel = static_cast<std::uint8_t>(e.noteOn.channel & 15);
      const auto pitch = static_cast<std::uint8_t>(e.noteOn.pitch & 127);
      out[written++] = byte == 0 ? vst3::make_note_off(offset, channel, pitch)
                                 : vst3::make_note_on_7bit(offset, channel, pitch, byte);
    } else if (e.type == kNoteOffEvent) {
      out[written++] =
          vst3::make_note_off(offset, static_cast<std::uint8_t>(e.noteOff.channel & 15),
                              static_cast<std::uint8_t>(e.noteOff.pitch & 127));
    }
  }
  return written;
}

void write_host_events(IEventList* list, std::span<const vst3::HostMidiEvent> events,
                       const vst3::TransportSnapshot& transport) noexcept {
  if (list == nullptr) return;
  const double quarters_per_sample =
      vst3::TransportSnapshot::sanitized_tempo(transport.tempo) / 60.0 /
      vst3::TransportSnapshot::sanitized_sample_rate(transport.sample_rate);
  for (const vst3::HostMidiEvent& r : events) {
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = std::max(r.offset, 0);
    // At 120 BPM and 48000 Hz, an offset of 480 samples adds 0.02 quarter notes to the block's
    // position.
    e.ppqPosition =
        transport.position_valid ? e.sampleOffset * quarters_per_sample + transport.position : 0.0;
    e.flags = 1;  // live
    if (r.note_on) {
      e.type = kNoteOnEvent;
      // The closing -1 means the note carries no id.
      e.noteOn = {static_cast<int16>(r.channel & 15), static_cast<int16>(r.pitch & 127), 0.0f,
                  std::clamp(r.velocity, 0.0f, 1.0f), 0, -1};
    } else {
      e.type = kNoteOffEvent;
      e.noteOff = {static_cast<int16>(r.channel & 15), static_cast<int16>(r.pitch & 127), 0.0f, -1,
                   0.0f};
    }
    list->addEvent(&e);
  }
}

}  // namespace vst3::abi
