/*
 * Brings pending settings, inserts and sources from the control side into a Studio, and clears its
 * running state on request. Polling happens at the start of a block, so nothing is exchanged while
 * audio is being processed.
 */
#include <algorithm>
#include <utility>

#include "playback/studio.h"

namespace playback {

namespace {

// Installs a new value of a mailbox in `current`; the old one goes straight
// back into the claimed slot for the control side to destroy.
template <class T>
void swap_in(channel::MailboxConsumer<T>& intake, T& current) noexcept {
  if (intake.is_closed()) return;
  // Without a waiting value the current one stays in use.
  std::optional<channel::MailboxLease<T>> lease = intake.try_lease();
  if (!lease) return;
  std::swap(current, lease->value());
  lease->end();
}

}  // namespace

std::optional<channel::MailboxLease<SourceSet>> poll_studio_intake(Studio& s) noexcept {
  s.bus_settings_intake.intake(
      [&](const MasterBusSettings& settings) { apply_master_bus_settings(s.bus, settings); });

  const std::size_t strips = std::min(s.strips.size(), s.strip_intake.size());
  for (std::size_t i = 0; i < strips; ++i)
    s.strip_intake[i].intake(
        [&](const StripSettings& settings) { s.strips[i].apply_settings(settings); });

  const std::size_t inserts = std::min(s.inserts.size(), s.insert_intake.size());
  for (std::size_t i = 0; i < inserts; ++i) swap_in(s.insert_intake[i], s.inserts[i]);

  if (s.tap_intake) swap_in(*s.tap_intake, s.master_tap);

  // Unlike the inserts, a source set is not swapped here. Its lease goes to the caller, because
  // installing it also changes the renderer's length, gates and position.
  if (!s.source_set_intake || s.source_set_intake->is_closed()) return std::nullopt;
  return s.source_set_intake->try_lease();
}

void follow_content_speed(Studio& s, double speed) noexcept {
  for (StemStrip& strip : s.strips) strip.follow_content_speed(speed);
  follow_content_speed(s.bus, speed);
}

// Drops audio history but keeps latencies and settings. The delay slots and record ring keep their
// contents; with the fill counts at 0, align treats them as empty.
void reset_studio(Studio& s) noexcept {
  StudioAlignment& a = s.alignment;
  a.reported_position.reset();
  a.tail = 0;
  a.ring_index = 0;
  a.ring_fill = 0;
  for (DelayLine& line : a.delay_lines) line.write_index = line.fill = 0;
  for (StemStrip& strip : s.strips) strip.reset();
  for (InsertBox& insert : s.inserts)
    if (insert) insert->reset();
  if (s.master_tap) s.master_tap->reset();
  reset_master_bus(s.bus);
}

}  // namespace playback
