#pragma once
// The studio renderer with its pitch stage, as the output device runs it, and
// the renderer factory that builds it at the stream's rate on the output
// worker. The caller keeps the control ends (StudioOutputControls) in the
// OutputHandle's RendererHandles::controls.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "audio_device/callback_buffer.h"
#include "audio_device/output_stream.h"
#include "fx/pitch_shifter.h"
#include "playback/insert_processor.h"
#include "playback/master_bus.h"
#include "playback/mix_snapshot.h"
#include "playback/pitch_cell.h"
#include "playback/studio.h"
#include "playback/studio_renderer.h"
#include "sync/owned_mailbox.h"

namespace audio_device {

inline constexpr std::uint64_t kMaxMasterInsertLatency = 131072;  // frames

// The studio renderer, then the master insert (when one is installed), then the
// pitch shifter of the channel pair at the output rate, set once per block from the
// shared pitch cell for the speed the block was rendered at.
class PitchedStudioRenderer final : public BlockRenderer {
 public:
  // [worker]
  PitchedStudioRenderer(
      std::unique_ptr<playback::StudioRenderer> renderer,
      std::shared_ptr<const playback::PitchCell> pitch, std::uint32_t sample_rate,
      std::shared_ptr<channel::OwnedMailbox<playback::InsertBox>> master_insert = nullptr);
  // [audio thread]
  void render_block(std::span<float> left, std::span<float> right,
                    std::optional<BlockClock::time_point> instant) noexcept override;

  const playback::StudioRenderer& renderer() const noexcept { return *renderer_; }

 private:
  std::unique_ptr<playback::StudioRenderer> renderer_;
  std::shared_ptr<const playback::PitchCell> pitch_;
  std::optional<channel::MailboxConsumer<playback::InsertBox>> master_intake_;
  playback::InsertBox master_;
  std::uint32_t sample_rate_;
  fx::PitchShifter shift_;
};

// Which preparation a track list gets (output-rate track preparation).
enum class TrackPreparation : std::uint8_t {
  RateDependent,  // sources at the stream rate play directly, others are resampled
  Copying,        // every source becomes a planar stereo copy
};

struct StudioRendererOptions {
  playback::MasterBusSettings master_bus;
  TrackPreparation preparation = TrackPreparation::RateDependent;
  float initial_pitch = 0.0f;  // semitones in the pitch cell before the first block
};

// What the caller keeps of a started studio output.
struct StudioOutputControls {
  playback::RendererControls renderer;  // mix snapshots, playhead
  playback::StudioControls studio;      // inserts, strips, bus, meters
  std::uint32_t sample_rate = 0;
  std::shared_ptr<channel::OwnedMailbox<playback::InsertBox>> master_insert;
};

// Installs (or with null clears) the master insert: a latency above 131072
// frames is refused with "master latency out of range" (the insert is
// dropped), a closed output with "studio playback stream closed". [ui thread]
std::expected<void, std::string> set_master_insert(StudioOutputControls& controls,
                                                   playback::InsertBox insert);

// A factory for start_output that prepares every track at the stream's rate,
// builds the studio renderer (with `snapshot`, starting at frame
// `start_frame`) and its studio and pitch stage, and stores
// {pitch cell, playable tracks, std::shared_ptr<StudioOutputControls>} in
// the result slot. [ui thread]
RendererFactory studio_renderer_factory(playback::MixSnapshot snapshot,
                                        StudioRendererOptions options,
                                        std::uint64_t start_frame = 0);

}  // namespace audio_device
