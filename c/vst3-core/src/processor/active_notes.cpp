// MIDI output bookkeeping.

#include "vst3/active_notes.h"

#include <bit>

namespace vst3 {

// Each channel owns two 64-bit words, one bit per note: channel 2, note 70 is bit 6 of word 5. The
// masks keep the index within the 32 words for any input byte.
bool ActiveNotes::sounding(std::uint8_t channel, std::uint8_t note) const noexcept {
  const unsigned c = channel & 0x0Fu;
  const unsigned n = note & 0x7Fu;
  return ((bits_[2 * c + n / 64] >> (n % 64)) & 1u) != 0;
}

void ActiveNotes::set(std::uint8_t channel, std::uint8_t note, bool on) noexcept {
  const unsigned c = channel & 0x0Fu;
  const unsigned n = note & 0x7Fu;
  const std::uint64_t bit = std::uint64_t{1} << (n % 64);
  std::uint64_t& word = bits_[2 * c + n / 64];
  word = on ? (word | bit) : (word & ~bit);
}

// Appends note-offs at offset 0 from index written on. When out is full the remaining bits stay
// set, so a further call can release the rest.
std::size_t ActiveNotes::release_all(std::span<HostMidiEvent> out, std::size_t written) noexcept {
  std::size_t count = written < out.size() ? written : out.size();
  for (unsigned c = 0; c < 16; ++c) {
    for (unsigned half = 0; half < 2; ++half) {
      std::uint64_t& word = bits_[2 * c + half];
      while (word != 0 && count < out.size()) {
        const unsigned n = static_cast<unsigned>(std::countr_zero(word)) + 64 * half;
        out[count++] = make_note_off(0, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(n));
        // Clears the lowest set bit, the note just released, only after its note-off has been
        // stored.
        word &= word - 1;
      }
    }
  }
  return count;
}

std::size_t ActiveNotes::track(bool enabled, std::span<const HostMidiEvent> input,
                               std::span<HostMidiEvent> out, std::size_t written) noexcept {
  // Switching the output off releases what still sounds and ignores the block's input.
  if (!enabled) return release_all(out, written);
  std::size_t count = written < out.size() ? written : out.size();
  for (const HostMidiEvent& e : input) {
    const std::int32_t offset = e.offset < 0 ? 0 : e.offset;
    const auto channel = static_cast<std::uint8_t>(e.channel & 0x0F);
    const auto note = static_cast<std::uint8_t>(e.pitch & 0x7F);
    if (e.note_on) {
      if (sounding(channel, note) && count < out.size()) {
        out[count++] = make_note_off(offset, channel, note);
      }
      if (count < out.size()) {
        out[count++] = make_note_on_7bit(offset, channel, note, e.velocity_7bit());
        set(channel, note, true);
      }
    } else if (sounding(channel, note) && count < out.size()) {
      // Only a note marked as sounding gets a note-off. With no room left the mark stays, so
      // release_all can still end the note.
      out[count++] = make_note_off(offset, channel, note);
      set(channel, note, false);
    }
  }
  return count;
}

}  // namespace vst3
