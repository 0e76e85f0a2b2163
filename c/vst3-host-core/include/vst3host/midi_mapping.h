#pragma once
// MIDI controllers as sample-accurate parameter changes: a caller's table says which
// parameter stands for which controller address; controller events supplied with a
// chunk become steps of those parameters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vst3host {

// Kind 0: a VST3 controller number (0..127 MIDI controllers, 128 aftertouch, 129 pitch
// bend). Any other kind: a two-byte address, `first` and the low byte of `number`
// (7 bits each). Ordered by (bus, channel, kind, number or both bytes).
struct ControllerAddress {
  std::uint8_t kind = 0;
  std::uint8_t first = 0;
  std::uint16_t number = 0;
  std::int32_t bus = 0;      // event input bus
  std::uint8_t channel = 0;  // 0..15
};

struct ControllerEvent {
  std::uint64_t offset = 0;  // frames from the chunk start
  double value = 0.0;        // normalized 0..1
  ControllerAddress address;
};

// One row of a caller's mapping table.
struct MidiMappingEntry {
  ControllerAddress address;
  std::uint32_t parameter = 0;
};

// Most rows a mapping table may have.
inline constexpr std::size_t kMidiMappingLimit = 4096;

// One parameter change mapped from a controller event.
struct MappedChange {
  std::uint64_t offset = 0;  // frames from the chunk start
  double value = 0.0;
  std::uint64_t event = 0;  // index of the controller event in its chunk
  std::uint32_t parameter = 0;
};

// The caller's list of mapped changes for one chunk, bounded by its limit. Everything
// it needs while rendering is reserved here. [not audio thread: allocates]
class MappedChanges {
 public:
  explicit MappedChanges(std::size_t limit);

  std::size_t limit() const noexcept { return limit_; }
  // The changes of the last chunk mapped, sorted by (parameter, offset, event).
  std::span<const MappedChange> changes() const noexcept { return list_; }

 private:
  friend struct ControllerMapper;
  std::size_t limit_;
  std::vector<MappedChange> list_;
  std::vector<MappedChange> scratch_;
};

// Controller input of a chunk.
struct ControllerInput {
  std::span<const ControllerEvent> events;
  MappedChanges* changes = nullptr;  // never null when events are given
};

}  // namespace vst3host
