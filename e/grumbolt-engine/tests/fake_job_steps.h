#pragma once
// Job steps for the worker and processor tests: each call is counted, the
// audio-file step can be held until its job is cancelled, and every step
// answers with one note per call so that outcomes are easy to tell apart.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "grumbolt/service/plugin/engine_worker.h"

namespace grumbolt::testing {

struct FakeSteps {
  std::atomic<int> audio_calls{0};
  std::atomic<int> midi_calls{0};
  std::atomic<int> file_calls{0};
  std::atomic<int> midi_file_calls{0};
  std::atomic<int> held_running{0};   // held steps that have started
  std::atomic<int> held_finished{0};  // held steps that have returned
  std::atomic<double> last_tempo{0.0};

  // Paths starting with "hold" wait until their job is cancelled.
  BassJobSteps steps() {
    BassJobSteps s;
    s.captured_audio = [this](const vst3::CapturedAudio& take, Tuning, const pcm::CancelToken&,
                              vst3::JobProgress&) -> StepOutcome {
      ++audio_calls;
      return result("", take.samples.size() > 0 ? 2 : 0, 120.0f);
    };
    s.captured_midi = [this](const vst3::CapturedMidi& take, Tuning) -> StepOutcome {
      ++midi_calls;
      return result("", take.notes.size(), 120.0f);
    };
    s.audio_file = [this](const std::filesystem::path& path, Tuning, double tempo,
                          const pcm::CancelToken& cancel, vst3::JobProgress&) -> StepOutcome {
      ++file_calls;
      last_tempo = tempo;
      const std::string name = path.filename().string();
      if (name.starts_with("hold")) {
        ++held_running;
        while (!cancel.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++held_finished;
      }
      if (name.starts_with("fail")) return std::unexpected("Failed to decode '" + name + "'");
      return result(name, 1, static_cast<float>(tempo));
    };
    s.midi_file = [this](const std::filesystem::path& path, Tuning) -> StepOutcome {
      ++midi_file_calls;
      return result(path.filename().string(), 1, 100.0f);
    };
    return s;
  }

  static BassStepResult result(std::string title, std::size_t count, float tempo) {
    BassStepResult r;
    r.title = std::move(title);
    r.tempo = tempo;
    for (std::size_t i = 0; i < count; ++i) {
      EditorNote n;
      n.id = "note-" + std::to_string(i + 1);
      n.startMs = 500 * i;
      n.endMs = n.startMs + 250;
      n.pitch = 40;
      n.velocity = 90;
      n.string = 1;
      n.fret = 7;
      r.notes.push_back(n);
    }
    return r;
  }
};

// Polls `done` until it holds; false after about ten seconds (a hang, not a
// speed check).
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace grumbolt::testing
