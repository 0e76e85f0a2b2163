#pragma once
// InsertProcessor: the one interface of every in-place stereo insert the
// players run on the audio thread: the studio's per-track companion inserts
// and the stem and stereo inserts of the other players. Owners that need more
// operations derive their own interface from this one.

#include <cstdint>
#include <memory>
#include <span>

namespace playback {

// What an insert knows about the chunk it processes; passed by value.
struct InsertTransport {
  double position = 0.0;       // source frames, at the chunk's start
  double speed = 1.0;          // source frames per output frame
  std::uint32_t rate = 48000;  // output sample rate (Hz)
  std::uint8_t any_valid = 0;  // 1 when at least one frame of the chunk is rendered
};

class InsertProcessor {
 public:
  // Destroyed on the control side only: replaced processors travel back through
  // the insert mailbox.
  virtual ~InsertProcessor() = default;
  // Processing latency in frames; the studio caps it at 512. [audio thread]
  virtual std::uint64_t latency() const noexcept = 0;
  // Processes one chunk in place; both spans have the chunk's length.
  // Must not allocate, lock or wait. [audio thread]
  virtual void process(std::span<float> left, std::span<float> right,
                       InsertTransport transport) noexcept = 0;
  // Clears internal state (delay lines, envelopes) after a seek. [audio thread]
  virtual void reset() noexcept = 0;
};

// The owned form that insert mailboxes carry; empty means "no insert".
using InsertBox = std::unique_ptr<InsertProcessor>;

}  // namespace playback
