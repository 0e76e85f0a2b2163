/*
 * Runs the track inserts and then delays the tracks so that they all line up with the slowest
 * insert. run_inserts checks latencies before processing, because align derives its delays from
 * them; the frame records go through a ring of the same total latency, which keeps positions and
 * gains matched to the audio.
 */
#include <algorithm>

#include "playback/studio.h"
#include "sync/invariant.h"

namespace playback {

namespace {

void check_chunk(const Studio& studio, std::size_t frames) noexcept {
  if (frames > studio.frames.size())
    channel::fail_invariant("studio chunk longer than its records");
  for (std::size_t i = 0; i < studio.track_count(); ++i)
    if (studio.scratch_left[i].size() < frames || studio.scratch_right[i].size() < frames)
      channel::fail_invariant("studio scratch shorter than the chunk");
}

}  // namespace

bool run_inserts(Studio& studio, const InsertTransport& transport, std::size_t frames,
                 bool ended) noexcept {
  check_chunk(studio, frames);
  StudioAlignment& a = studio.alignment;
  // Nothing needs to run when no frame played, unless inserts are to pass audio while stopped or
  // an ended transport still has a tail to drain.
  if (!transport.any_valid && !studio.pass_when_stopped && (!ended || a.tail == 0)) return false;

  const std::size_t lines = std::min(studio.inserts.size(), a.delay_lines.size());
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    const InsertBox& insert = studio.inserts[i];
    const std::uint64_t l = insert ? std::min(insert->latency(), kMaxInsertLatency) : 0;
    DelayLine& line = a.delay_lines[i];
    if (l != line.latency) {
      // Old slots need no clearing: with fill at 0, align puts out silence until they have been
      // rewritten.
      line.latency = l;
      line.write_index = 0;
      line.fill = 0;
    }
    n = std::max(n, l);
  }
  // A new maximum changes the delay of tracks whose own latency stayed the same, so all lines and
  // the record ring start over.
  if (n != a.max_latency) {
    a.max_latency = n;
    a.reported_position.reset();
    a.tail = 0;
    a.ring_index = 0;
    a.ring_fill = 0;
    for (DelayLine& line : a.delay_lines) line.write_index = line.fill = 0;
  }

  bool ran = false;
  for (std::size_t i = 0; i < studio.inserts.size(); ++i) {
    if (!studio.inserts[i]) continue;
    studio.inserts[i]->process(std::span<float>(studio.scratch_left[i].data(), frames),
                               std::span<float>(studio.scratch_right[i].data(), frames), transport);
    ran = true;
  }
  align(studio, frames);
  return ran;
}

void align(Studio& studio, std::size_t frames) noexcept {
  check_chunk(studio, frames);
  StudioAlignment& a = studio.alignment;
  const std::uint64_t n = a.max_latency;
  if (n == 0) return;

  for (std::size_t i = 0; i < a.delay_lines.size(); ++i) {
    DelayLine& line = a.delay_lines[i];
    if (line.latency >= n) continue;
    // With latencies of 0 and 64, the first track waits 64 frames and the second is skipped above.
    const std::uint64_t delay = n - line.latency;
    float* left = studio.scratch_left[i].data();
    float* right = studio.scratch_right[i].data();
    for (std::size_t j = 0; j < frames; ++j) {
      StereoFrame& slot = line.slots[line.write_index];
      // The index wraps at delay, so this slot holds the frame written exactly that many frames
      // ago. It must be read before it is overwritten.
      const StereoFrame out = line.fill < delay ? StereoFrame{} : slot;
      if (line.fill < delay) ++line.fill;
      slot = {left[j], right[j]};
      left[j] = out.left;
      right[j] = out.right;
      if (++line.write_index == delay) line.write_index = 0;
    }
  }

  for (std::size_t j = 0; j < frames; ++j) {
    StudioFrame& record = studio.frames[j];
    if (record.valid) {
      if (!a.reported_position) a.reported_position = record.read_position;
      // Refilled by a playing frame and counted down by silent ones, so it reaches 0 once the last
      // played frame has left the ring.
      a.tail = n;
    } else if (a.tail > 0) {
      --a.tail;
    }
    // One swap stores the new record and yields the one from n frames ago.
    std::swap(record, a.record_ring[a.ring_index]);
    if (++a.ring_index == n) a.ring_index = 0;
    if (a.ring_fill < n) {
      ++a.ring_fill;
      // Until the ring has filled, what comes out is a leftover and must not count as played.
      record.valid = 0;
    }
    if (record.valid) a.reported_position = record.position_after;
  }
  if (a.tail == 0) a.reported_position.reset();
}

}  // namespace playback
