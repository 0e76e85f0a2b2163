#pragma once
// Studio: the chunked road of the studio renderer. Per-track insert
// processors with latency alignment, per-track strips, the master bus, the
// master tap and the meters. Everything the control side changes arrives
// through the studio's own lock-free channels (see poll_studio_intake).
//
// One chunk, as the renderer drives it (all on the audio thread, with the
// studio detached from the renderer while it runs):
//   1. poll_studio_intake once per block, before any frame is rendered;
//   2. per chunk of C <= 512 frames: zero scratch_left/right[track][0..C) and
//      frames[0..C), render each track's frames into the scratch and fill one
//      StudioFrame per frame (valid = 1 for a rendered frame);
//   3. process_studio_chunk (run_inserts, then mix_master_and_tap) writes the
//      chunk's final output;
//   4. publish reported_position() / alignment_tail() / the tap's countdown.
// reset_studio after a seek or a repositioning source set;
// fade_in.restart() when a new source set arrives while playing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fx/dynamics_stage.h"
#include "playback/insert_processor.h"
#include "playback/master_bus.h"
#include "playback/master_tap.h"
#include "playback/meter_block.h"
#include "playback/mix_snapshot.h"
#include "playback/source_set.h"
#include "playback/stem_strip.h"
#include "playback/stereo_frame.h"
#include "sync/command_slot.h"
#include "sync/owned_mailbox.h"

namespace playback {

inline constexpr std::size_t kStudioChunkFrames = 512;   // largest chunk, sizes every buffer
inline constexpr std::uint64_t kMaxInsertLatency = 512;  // insert latency cap (frames)

// One per chunk frame, written by the renderer's position pass and delayed by
// the alignment together with the audio.
struct StudioFrame {
  std::uint64_t valid = 0;      // 1 = rendered
  double read_position = 0.0;   // source frames
  double position_after = 0.0;  // source frames, after the frame's advance
  float edge_gain = 0.0f;
  float master_gain = 0.0f;
};

// Delays one track by (max latency - its own latency) frames.
struct DelayLine {
  std::uint64_t latency = 0;
  std::vector<StereoFrame> slots;  // kMaxInsertLatency entries
  std::uint64_t write_index = 0;
  std::uint64_t fill = 0;
};

struct StudioAlignment {
  std::uint64_t max_latency = 0;         // n, the largest capped insert latency
  std::vector<DelayLine> delay_lines;    // one per track
  std::vector<StudioFrame> record_ring;  // kMaxInsertLatency entries
  std::uint64_t ring_index = 0;
  std::uint64_t ring_fill = 0;
  std::uint64_t tail = 0;  // delayed frames still to come after the last rendered one
  std::optional<double> reported_position;  // position audible behind the alignment
};

// Linear fade-in after a source-set swap while playing; length 0 (the default) is off.
struct FadeInRamp {
  std::uint32_t length = 0;
  std::uint32_t remaining = 0;
  void restart() noexcept { remaining = length; }
  // The gain for the next frame. [audio thread]
  float step() noexcept {
    if (remaining == 0) return 1.0f;
    const float f = static_cast<float>(length - remaining + 1) / static_cast<float>(length);
    --remaining;
    return f;
  }
};

struct StudioConfig {
  std::uint32_t sample_rate = 48000;  // output rate (Hz); below 46 aborts (band limits)
  std::size_t track_count = 0;
  std::uint32_t fade_in_frames = 0;  // fade-in ramp length; 0 = no ramp
  // Per-sample decay of strip and bus meters; absent gives a 300 ms decay,
  // exp(-1 / (0.3 x rate)).
  std::optional<float> meter_coefficient;
  MasterBusDesigns bus_designs;    // pass-through by default
  MasterBusSettings bus_settings;  // installed at build (bus off by default)
  bool pass_when_stopped = false;
  std::size_t mailbox_slots = 4;  // slots of each insert and the tap mailbox, 2..64
  // The renderer's source-set mailbox; absent: poll_studio_intake never yields a set.
  std::shared_ptr<channel::OwnedMailbox<SourceSet>> source_sets;
};

using MasterTapBox =
    std::optional<MasterTap>;  // what the tap mailbox carries; empty removes the tap

// The control side's ends of the studio's channels.
struct StudioControls {
  std::shared_ptr<channel::CommandSlot<MasterBusSettings>> bus_settings;
  std::vector<std::shared_ptr<channel::CommandSlot<StripSettings>>> strip_settings;  // per track
  std::vector<std::shared_ptr<channel::OwnedMailbox<InsertBox>>> inserts;            // per track
  std::shared_ptr<channel::OwnedMailbox<MasterTapBox>> master_tap;
  std::shared_ptr<MeterRingCell> meters;  // the meter reader calls reader_ring()
};

// The renderer's gains and master processor, lent to one chunk.
struct StudioGains {
  std::span<GainSmoother> tracks;                 // at least one per studio track
  GainSmoother* master = nullptr;                 // stepped for frames passed while stopped
  fx::DynamicsStage* master_processor = nullptr;  // optional
};

// What the mix needs to know about the chunk beyond its records.
struct StudioChunk {
  std::size_t frames = 0;   // C, at most 512
  bool rendered = false;    // at least one frame was rendered (before the alignment)
  bool insert_ran = false;  // run_inserts returned true
  bool ended = false;       // the renderer's ended flag
};

struct Studio {
  std::uint32_t sample_rate = 48000;
  bool pass_when_stopped = false;  // insert output and the tap stay live while stopped

  StudioAlignment alignment;
  std::optional<MasterTap> master_tap;
  std::vector<StudioFrame> frames;               // kStudioChunkFrames records
  std::vector<StemStrip> strips;                 // per track
  std::vector<InsertBox> inserts;                // per track; empty = no insert
  std::vector<std::vector<float>> scratch_left;  // per track, kStudioChunkFrames
  std::vector<std::vector<float>> scratch_right;
  std::vector<float> main_left, main_right;  // mix sums, kStudioChunkFrames
  std::vector<float> send_left, send_right;
  std::array<float, kMeterTracks> stem_levels{};  // of the last chunk
  MasterBus bus;
  std::shared_ptr<MeterRingCell> meters;
  FadeInRamp fade_in;

  // The audio thread's ends of the channels.
  channel::PendingSender<MasterBusSettings> bus_settings_intake;
  std::vector<channel::PendingSender<StripSettings>> strip_intake;
  std::vector<channel::MailboxConsumer<InsertBox>> insert_intake;
  std::optional<channel::MailboxConsumer<MasterTapBox>> tap_intake;
  std::optional<channel::MailboxConsumer<SourceSet>> source_set_intake;

  std::size_t track_count() const noexcept { return strips.size(); }
  // The position audible at the output of the alignment, when known.
  std::optional<double> reported_position() const noexcept { return alignment.reported_position; }
  // Delayed frames still to come out; the renderer stays "playing" while non-zero.
  std::uint64_t alignment_tail() const noexcept { return alignment.tail; }

  Studio(const StudioConfig& config, StudioControls& controls);
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;
};

// The strips' and the bus's filters follow the varispeed of the material (source
// frames per output frame), so that after the pitch stage they act at the
// frequencies they were set to. [audio thread]
void follow_content_speed(Studio& studio, double speed) noexcept;

// Builds a studio and the control side's channel ends; allocates every buffer
// for 512-frame chunks. [ui thread]
std::pair<std::unique_ptr<Studio>, StudioControls> build_studio(const StudioConfig& config);

// The insert pass: caps and scans the latencies, runs every present processor
// over scratch[0..frames), then aligns. True when a processor ran. Skips
// everything when nothing is rendered, pass_when_stopped is off and no ended
// tail is pending. frames above 512 aborts. [audio thread]
bool run_inserts(Studio& studio, const InsertTransport& transport, std::size_t frames,
                 bool ended) noexcept;

// Delays every track to the largest latency and the records with them; keeps
// the reported position and the tail. Called by run_inserts. [audio thread]
void align(Studio& studio, std::size_t frames) noexcept;

// Strips, mix, master bus, master processor, fade gains, master tap and meter
// block of one chunk; writes left/right[0..chunk.frames). [audio thread]
void mix_master_and_tap(Studio& studio, StudioGains gains, const StudioChunk& chunk,
                        std::span<float> left, std::span<float> right) noexcept;

// run_inserts then mix_master_and_tap over the studio's records; `rendered`
// is transport.any_valid. Returns whether an insert ran. [audio thread]
bool process_studio_chunk(Studio& studio, const InsertTransport& transport, std::size_t frames,
                          bool ended, StudioGains gains, std::span<float> left,
                          std::span<float> right) noexcept;

// Takes what is new on the studio's channels, in order: bus settings, strip
// settings, inserts, master tap (replaced objects go straight back to their
// mailbox), then leases a new source set, which the caller installs and ends.
// [audio thread]
std::optional<channel::MailboxLease<SourceSet>> poll_studio_intake(Studio& studio) noexcept;

// Clears the studio's dynamic state after a seek or a reposition: alignment
// (latencies kept), strips, inserts (reset), the tap and the bus. [audio thread]
void reset_studio(Studio& studio) noexcept;

}  // namespace playback
