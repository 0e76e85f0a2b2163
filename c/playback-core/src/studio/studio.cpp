/*
 * Builds a studio together with the control ends that steer it from outside. The constructor sizes
 * the buffers per track and per chunk, then creates slots and mailboxes, giving one end to
 * StudioControls and the other to its own intakes. Entry i of the per-track control lists
 * therefore belongs to track i.
 */
#include "playback/studio.h"

#include <cmath>

#include "sync/invariant.h"

namespace playback {

namespace {

float meter_coefficient_for(const StudioConfig& config) {
  if (config.meter_coefficient && std::isfinite(*config.meter_coefficient))
    return *config.meter_coefficient;
  // The fallback decays by 1/e in 0.3 s: at 48 kHz that is exp(-1/14400), about 0.99993 per
  // sample.
  return std::exp(-1.0f / (0.3f * static_cast<float>(config.sample_rate)));
}

// The studio's bus-settings sender needs its slot at construction, so the
// control ends are made first and handed back through `controls`.
std::shared_ptr<channel::CommandSlot<MasterBusSettings>> make_bus_slot(StudioControls& controls) {
  controls.bus_settings = std::make_shared<channel::CommandSlot<MasterBusSettings>>();
  return controls.bus_settings;
}

}  // namespace

Studio::Studio(const StudioConfig& config, StudioControls& controls)
    : sample_rate(config.sample_rate),
      pass_when_stopped(config.pass_when_stopped),
      bus(static_cast<float>(config.sample_rate), config.bus_designs, meter_coefficient_for(config),
          config.bus_settings),
      bus_settings_intake(make_bus_slot(controls)) {
  const std::size_t tracks = config.track_count;
  const float rate = static_cast<float>(config.sample_rate);
  const float meter_c = meter_coefficient_for(config);
  const std::size_t slots = config.mailbox_slots;
  // Checked before any mailbox is created, as the insert and tap mailboxes below use the same
  // count.
  if (slots < 2 || slots > channel::OwnedMailbox<InsertBox>::kMaxSlots)
    channel::fail_invariant("studio mailbox slot count out of range");

  alignment.delay_lines.resize(tracks);
  for (DelayLine& line : alignment.delay_lines) line.slots.assign(kMaxInsertLatency, StereoFrame{});
  alignment.record_ring.assign(kMaxInsertLatency, StudioFrame{});
  frames.assign(kStudioChunkFrames, StudioFrame{});
  strips.assign(tracks, StemStrip::create(rate, meter_c));
  inserts.resize(tracks);
  scratch_left.assign(tracks, std::vector<float>(kStudioChunkFrames, 0.0f));
  scratch_right.assign(tracks, std::vector<float>(kStudioChunkFrames, 0.0f));
  main_left.assign(kStudioChunkFrames, 0.0f);
  main_right.assign(kStudioChunkFrames, 0.0f);
  send_left.assign(kStudioChunkFrames, 0.0f);
  send_right.assign(kStudioChunkFrames, 0.0f);
  // The studio and its controls share this cell. It starts without a ring, so the mix skips
  // metering until a reader asks for one.
  meters = std::make_shared<MeterRingCell>();
  controls.meters = meters;
  fade_in.length = config.fade_in_frames;

  strip_intake.reserve(tracks);
  insert_intake.reserve(tracks);
  for (std::size_t i = 0; i < tracks; ++i) {
    auto strip_slot = std::make_shared<channel::CommandSlot<StripSettings>>();
    // The control list takes its copy first, because the move on the next line empties strip_slot.
    // The insert mailbox below follows the same order.
    controls.strip_settings.push_back(strip_slot);
    strip_intake.emplace_back(std::move(strip_slot));
    auto insert_mailbox = channel::OwnedMailbox<InsertBox>::create(slots);
    controls.inserts.push_back(insert_mailbox);
    insert_intake.emplace_back(std::move(insert_mailbox));
  }
  controls.master_tap = channel::OwnedMailbox<MasterTapBox>::create(slots);
  tap_intake.emplace(controls.master_tap);
  // Without a source-set channel in the config this intake stays empty, so users of it must check.
  if (config.source_sets) source_set_intake.emplace(config.source_sets);
}

std::pair<std::unique_ptr<Studio>, StudioControls> build_studio(const StudioConfig& config) {
  StudioControls controls;
  // The constructor fills controls through the reference, so the studio has to be built before
  // controls is moved into the result.
  auto studio = std::make_unique<Studio>(config, controls);
  return {std::move(studio), std::move(controls)};
}

}  // namespace playback
