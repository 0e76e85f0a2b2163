#pragma once
// The notes the plug-in is sounding at its MIDI output, so that what it sends the
// host never leaves a note hanging or starts one twice. A bit per channel and
// note; every operation appends to a fixed caller buffer and never past it.
// Nothing allocates or locks. [audio thread]

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vst3/transport.h"

namespace vst3 {

class ActiveNotes {
 public:
  void clear() noexcept { bits_ = {}; }
  bool sounding(std::uint8_t channel, std::uint8_t note) const noexcept;

  // For channels 0..15, lowest note first: a note-off at offset 0 for every sounding
  // note while `out` has room; those without room stay sounding. Returns the new count.
  std::size_t release_all(std::span<HostMidiEvent> out, std::size_t written) noexcept;

  // Passes `input` on with each note-on of a sounding note preceded by its note-off
  // (same offset), note-offs of silent notes dropped, offsets raised to 0, channels
  // and notes masked and velocities brought to whole 7-bit steps. With `enabled`
  // false it is release_all and the input is ignored. Returns the new count.
  std::size_t track(bool enabled, std::span<const HostMidiEvent> input,
                    std::span<HostMidiEvent> out, std::size_t written) noexcept;

 private:
  void set(std::uint8_t channel, std::uint8_t note, bool on) noexcept;
  // Channel c, note n: word 2c + n / 64, bit n % 64.
  std::array<std::uint64_t, 32> bits_{};
};

}  // namespace vst3
