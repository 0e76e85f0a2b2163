#pragma once
// A stem's companion plug-in as an insert of the studio renderer: the stem's left and
// right channels go through the hosted instance in place, in chunks of at most 4096
// frames, with a musical transport (tempo, position in samples and quarter notes, 4/4,
// playing) that follows the song's tempo and the playback speed. The transport is
// written by the companion host once per frame and read here once per block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/insert_processor.h"
#include "vst3host/shared_plugin.h"

namespace tamblin {

// Frames handed to a companion at a time: its scratch length and its maximum block.
inline constexpr std::size_t kCompanionChunkFrames = 4096;

// What the companion host publishes for every insert. Each field is stored and read on
// its own, so a reader may see fields of two successive updates. [any thread]
struct CompanionTransport {
  std::atomic<double> tempo{120.0};   // beats per minute, defaulted and capped by the host
  std::atomic<double> speed{1.0};     // playback speed factor
  std::atomic<double> position{0.0};  // playhead in quarter notes
  std::atomic<std::uint32_t> sample_rate{48000};  // Hz
  std::atomic<bool> playing{false};
};

// The shared flag a slot's inserts pass the stem through unchanged while it is set.
using CompanionBypass = std::atomic<bool>;

// One block of an offline render.
struct OfflineTransport {
  double position = 0.0;  // frames at sample_rate
  double speed = 1.0;
  std::uint32_t sample_rate = 48000;  // Hz
  bool playing = false;
};

class CompanionInsert final : public playback::InsertProcessor {
 public:
  // Prepares the instance again for `sample_rate` with blocks of 4096 when the rate is
  // at least 8000 Hz (a failure keeps the earlier preparation) and reads its latency.
  // [ui thread: allocates and waits for the instance]
  CompanionInsert(vst3host::SharedPlugin plugin, std::uint32_t sample_rate,
                  std::shared_ptr<const CompanionBypass> bypassed,
                  std::shared_ptr<const CompanionTransport> transport);

  // The hosted plug-in's own latency; the renderer refuses 513 frames or more and the
  // stem then plays unprocessed. [audio thread]
  std::uint64_t latency() const noexcept override { return latency_; }
  // One real-time block in place (min(left, right) frames), timed by the shared
  // transport; the renderer's own transport is not used. Plug-in errors are dropped and
  // a busy plug-in leaves the chunk untouched. Allocates nothing. [audio thread]
  void process(std::span<float> left, std::span<float> right,
               playback::InsertTransport transport) noexcept override;
  // One block of an offline render; the real-time continuity is left alone. [worker]
  void process_offline(std::span<float> left, std::span<float> right,
                       OfflineTransport transport) noexcept;
  // The next playing chunk resynchronises; the plug-in is flushed when its lock is free.
  // [audio thread]
  void reset() noexcept override;

  const vst3host::SharedPlugin& plugin() const noexcept { return plugin_; }

 private:
  void process_chunk(std::span<float> left, std::span<float> right, double rate, double tempo,
                     std::int64_t samples, double quarters, bool playing) noexcept;

  vst3host::SharedPlugin plugin_;
  std::vector<float> scratch_left_, scratch_right_;  // kCompanionChunkFrames
  double next_music_pos_ = 0.0;
  std::int64_t next_sample_pos_ = 0;
  double last_host_pos_ = 0.0;
  bool was_playing_ = false;
  std::uint64_t latency_ = 0;
  std::shared_ptr<const CompanionBypass> bypassed_;
  std::shared_ptr<const CompanionTransport> transport_;
};

}  // namespace tamblin
