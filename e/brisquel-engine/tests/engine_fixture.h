/*
 * Lets a test drive a MelodyEngine without real decoding: a shared control object decides whether
 * each job body returns, waits, fails or throws, and records what it was given. A test builds the
 * control, passes it through parts_with() into the engine, then flips its flags while the worker
 * is running. Bodies run away from the test's thread, so the shared state is atomic or behind a
 * mutex, and tests poll for effects instead of expecting them at once. The audio side is played by
 * a block that owns its buffers and remembers how many MIDI events the last call wrote.
 */
#pragma once
// Helpers for the melody engine's tests: job bodies whose behaviour a test
// controls, a block of host audio and MIDI, and polling with a generous limit.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisquel/service/pluginproc/melody_engine.h"

namespace brisquel::testing {

// Polls `done` until it holds or a limit far beyond any normal run passes.
inline bool wait_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the clock, so one that already holds returns without sleeping.
  // It may be called many times, and tests rely on that to take messages or run blocks inside it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline SingleTrackScore score_of(std::size_t count, std::optional<double> tempo = std::nullopt) {
  SingleTrackScore s;
  s.tempoBpm = tempo;
  s.sourceDurationS = static_cast<double>(count) + 1.0;
  s.transcriptionVersion = "test";
  s.sourceFingerprint = "00";
  for (std::size_t i = 0; i < count; ++i) {
    MidiNote n;
    n.id = i + 1;
    n.midiPitch = static_cast<std::uint8_t>(60 + i % 12);
    n.velocity = 100;
    n.startS = static_cast<double>(i) * 0.5;
    n.endS = n.startS + 0.4;
    s.notes.push_back(n);
  }
  return s;
}

// What a controlled body does.
struct BodyControl {
  std::atomic<int> started{0};      // bodies entered
  std::atomic<int> saw_cancel{0};   // slow bodies that left on their token
  std::atomic<bool> release{false};  // lets slow bodies finish
  std::atomic<bool> slow{false};
  std::atomic<bool> fail{false};
  std::atomic<bool> raise{false};
  std::atomic<float> last_tempo{0.0f};
  std::atomic<bool> last_has_tempo{false};
  // Guards paths alone; the other fields are atomics.
  std::mutex mutex;
  std::vector<std::string> paths;  // files the bodies were given

  // Counts the start first, so bodies that throw or fail are counted too. The flags are tried in
  // the order raise, fail, slow. Only a slow body looks at its token, so a fast one finishes even
  // if it was cancelled.
  JobOutcome run(std::size_t notes, const pcm::CancelToken& token, std::string title = {}) {
    started.fetch_add(1);
    if (raise.load()) throw std::runtime_error("decoder exploded");
    if (fail.load()) return std::unexpected(std::string("No MIDI melody notes were captured."));
    if (slow.load()) {
      // release is tested before the token, so a body that is both released and cancelled
      // succeeds. It stays set, so later slow bodies pass straight through.
      while (!release.load()) {
        if (token.is_cancelled()) {
          saw_cancel.fetch_add(1);
          return std::unexpected(std::string("Cancelled"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    JobScore r{score_of(notes), std::nullopt};
    if (!title.empty()) r.title = title;
    return r;
  }
};

// Each closure holds its own shared_ptr, which keeps the control alive for as long as the engine
// keeps the bodies. The note counts differ by kind: 2 for captured audio, 3 for an audio file, 4
// for a MIDI file, and the captured count for captured MIDI.
inline JobBodies controlled_bodies(const std::shared_ptr<BodyControl>& c) {
  JobBodies b;
  b.captured_audio = [c](const vst3::CapturedAudio&, const pcm::CancelToken& t,
                         vst3::JobProgress&) { return c->run(2, t); };
  b.captured_midi = [c](const vst3::CapturedMidi& m, const pcm::CancelToken& t,
                        vst3::JobProgress&) { return c->run(m.notes.size(), t); };
  b.audio_file = [c](const std::filesystem::path& p, bool has_tempo, float tempo,
                     const pcm::CancelToken& t, vst3::JobProgress&) {
    {
      // The lock ends before run(), since a slow body may wait there for long and would block a
      // test reading paths.
      std::lock_guard lock(c->mutex);
      c->paths.push_back(p.string());
    }
    c->last_has_tempo.store(has_tempo);
    c->last_tempo.store(tempo);
    return c->run(3, t, p.stem().string());
  };
  b.midi_file = [c](const std::filesystem::path& p, const pcm::CancelToken& t,
                    vst3::JobProgress&) {
    {
      std::lock_guard lock(c->mutex);
      c->paths.push_back(p.string());
    }
    return c->run(4, t, p.stem().string());
  };
  return b;
}

inline EngineParts parts_with(const std::shared_ptr<BodyControl>& c) {
  EngineParts p;
  p.bodies = controlled_bodies(c);
  return p;
}

// One host block with its own buffers.
struct Block {
  // Outputs start at 7.0, so samples the engine never wrote can be told from silence. There is
  // room for 256 MIDI events.
  explicit Block(std::size_t frames, float input = 0.0f)
      : in_left(frames, input), in_right(frames, input), out_left(frames, 7.0f),
        out_right(frames, 7.0f), midi_out(256) {}

  BlockIo io() {
    BlockIo b;
    b.in_left = in_left;
    b.in_right = in_right;
    b.out_left = out_left;
    b.out_right = out_right;
    b.midi_in = midi_in;
    b.midi_out = midi_out;
    b.transport = transport;
    return b;
  }
  std::size_t run(MelodyEngine& e) {
    written = e.process_block(io());
    return written;
  }
  // Copies only the events of the last run; entries past written are defaults or left over from an
  // earlier block.
  std::vector<vst3::HostMidiEvent> out() const {
    return {midi_out.begin(), midi_out.begin() + static_cast<std::ptrdiff_t>(written)};
  }

  std::vector<float> in_left, in_right, out_left, out_right;
  std::vector<vst3::HostMidiEvent> midi_in;
  std::vector<vst3::HostMidiEvent> midi_out;
  vst3::TransportSnapshot transport;
  std::size_t written = 0;
};

}  // namespace brisquel::testing
