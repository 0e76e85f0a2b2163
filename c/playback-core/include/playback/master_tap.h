#pragma once
// MasterTap: hands the studio's finished output to a consumer (a recorder, a
// stream) and reports which play position is audible behind its own ring of
// n frames of latency. Installed through the studio's master-tap mailbox.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace playback {

struct StudioFrame;

// The tap's output consumer, shared with its owner.
class TapConsumer {
 public:
  virtual ~TapConsumer() = default;
  // One block of finished output (equal lengths). Must not block. [audio thread]
  virtual void consume(std::span<const float> left, std::span<const float> right) noexcept = 0;
  // Called by the studio reset after a seek. [audio thread]
  virtual void reset() noexcept {}
};

struct MasterTap {
  bool has_position = false;
  double position = 0.0;
  std::vector<double> ring;  // n positions, NaN = none
  std::size_t index = 0;
  std::uint64_t countdown = 0;
  std::shared_ptr<TapConsumer> consumer;  // may be null: positions only

  // A tap whose ring holds `ring_length` frames (n, may be 0), all empty. [ui thread]
  static MasterTap create(std::size_t ring_length, std::shared_ptr<TapConsumer> consumer);

  // Runs the tap over one chunk: `records` gives the chunk length C, `left` and
  // `right` hold at least C frames of final output. flush: the chunk rendered at
  // least one frame or the renderer has ended. [audio thread]
  void push_block(std::span<const float> left, std::span<const float> right,
                  std::span<const StudioFrame> records, bool flush,
                  bool pass_when_stopped) noexcept;

  // Consumer reset, ring emptied, position, index and countdown cleared. [audio thread]
  void reset() noexcept;

  std::optional<double> reported_position() const noexcept {
    return has_position ? std::optional<double>(position) : std::nullopt;
  }
};

}  // namespace playback
