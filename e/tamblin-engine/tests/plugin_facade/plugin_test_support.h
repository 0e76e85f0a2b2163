#pragma once
// Fixtures of the plug-in engine tests: songs held in memory, gates that hold
// a helper thread at a known point, and the waits that let a test observe a
// hand-over without guessing at delays.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "../engine_test_audio.h"
#include "tamblin/plugin_engine_state.h"

namespace plugin_test {

using namespace std::chrono_literals;

inline constexpr const char* kSongPath = "/songs/song.wav";

// A session that refers to a song of `duration_ms` at 48 kHz.
inline tamblin::PracticeSession song_session(std::uint64_t duration_ms = 10'000) {
  tamblin::PracticeSession session;
  session.currentAudioPath = kSongPath;
  session.audioMetadata = tamblin::AudioMetadata{kSongPath, duration_ms, 48000, 2, "wav", 0};
  return session;
}

// The song of song_session as a decoded source (a quiet sine).
inline tamblin::PlaybackSource song_source(std::uint64_t duration_ms = 10'000,
                                           std::uint32_t rate = 48000) {
  auto audio = std::make_shared<const pcm::AudioBuffer>(
      engine_test::stereo_sine(duration_ms * rate / 1000, rate, 0.25));
  return tamblin::file_source(kSongPath, std::move(audio));
}

// Holds every thread that passes through it until opened; counts arrivals.
class Gate {
 public:
  explicit Gate(bool open = false) : open_(open) {}
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Waits (bounded) until `count` threads have arrived in all.
  bool wait_for_arrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return arrived_ >= count; });
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_;
  int arrived_ = 0;
};

// Restore and prepare services that decode nothing: the restore "loads"
// `source` (named after the session's song), and both may be held at a gate.
struct FakeAudio {
  tamblin::PlaybackSource source = song_source();
  std::shared_ptr<Gate> load_gate = std::make_shared<Gate>(true);
  std::shared_ptr<Gate> prepare_gate = std::make_shared<Gate>(true);
  // Rates the prepares were asked for, in order.
  std::shared_ptr<std::vector<std::uint32_t>> prepared_rates =
      std::make_shared<std::vector<std::uint32_t>>();
  std::shared_ptr<std::mutex> rates_mutex = std::make_shared<std::mutex>();

  tamblin::PluginEngineServices services(bool with_worker = false) const {
    tamblin::PluginEngineServices s;
    s.start_worker = with_worker;
    s.load_sources = [source = source, gate = load_gate](const tamblin::PracticeSession& session)
        -> std::expected<tamblin::SessionSources, std::string> {
      gate->pass();
      if (!session.currentAudioPath) return std::unexpected(std::string("no song"));
      // The song's samples under the session's own path, to tell restores apart.
      tamblin::PlaybackSource named = source;
      named.key = tamblin::FileKey{*session.currentAudioPath};
      return tamblin::SessionSources{std::move(named), false, std::nullopt};
    };
    s.prepare = [gate = prepare_gate, rates = prepared_rates, m = rates_mutex](
                    const tamblin::PlaybackSource& sources, std::uint32_t rate) {
      {
        std::lock_guard lock(*m);
        rates->push_back(rate);
      }
      gate->pass();
      return tamblin::prepare_sources(sources, rate);
    };
    return s;
  }
  std::vector<std::uint32_t> rates() const {
    std::lock_guard lock(*rates_mutex);
    return *prepared_rates;
  }
};

// Waits until `done` holds, checking every millisecond; the bound is generous
// because sanitizer builds resample slowly.
inline bool eventually(const std::function<bool()>& done) {
  for (const auto end = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Renders one block of `frames` as the audio thread does (no input).
inline void process_block(tamblin::PluginEngineState& engine, std::size_t frames = 64) {
  std::vector<float> left(frames), right(frames);
  engine.engine_process({}, {}, left, right);
}

}  // namespace plugin_test
