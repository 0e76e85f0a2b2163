// The editor follows the host's transport in DAW Sync mode: a recorded host transport
// (stop, locate, play, stop, play from 10 s, a host loop jumping back, the player's
// A/B loop on and off) goes through the component's process road, and after each
// step one editor tick, drawn only when the editor asks for it as the runners do,
// must show the followed position as the playhead text, the Play button's state and
// the output meter. While the host stands still the editor must also come to rest.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/editor_fakes.h"
#include "plugin/abi/plugin_component.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "state/editor/painter.h"
#include "support/kit_harness.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_state_blob.h"
#include "testing/plugin_fakes.h"
#include "testing/signals.h"
#include "ui/context.h"

namespace tamblin::editor {
namespace {

using namespace vst3::abi;

constexpr std::uint32_t kRate = 48000;
constexpr std::int32_t kBlock = 512;
constexpr double kSpeed = 0.85;
constexpr std::uint64_t kSongMs = 20'000;
constexpr const char* kSongPath = "/songs/follow.wav";
constexpr double kTickSeconds = 1.0 / 60.0;

// Engine services that "decode" a quiet 20-second sine for the song path; no worker.
PluginEngineServices song_services() {
  const auto mono = testing_support::sine(220.0, kRate, kSongMs * kRate / 1000, 0.25);
  std::vector<float> samples;
  samples.reserve(2 * mono.size());
  for (const float s : mono) {
    samples.push_back(s);
    samples.push_back(s);
  }
  const auto audio = std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                              std::move(samples), kRate);
  PluginEngineServices services;
  services.start_worker = false;
  services.load_sources =
      [audio](const PracticeSession& session) -> std::expected<SessionSources, std::string> {
    if (!session.currentAudioPath) return std::unexpected(std::string("no song"));
    return SessionSources{file_source(*session.currentAudioPath, audio), false, std::nullopt};
  };
  return services;
}

PracticeSession song_session() {
  PracticeSession s;
  s.currentAudioPath = kSongPath;
  s.audioMetadata = AudioMetadata{kSongPath, kSongMs, kRate, 2, "wav", 0};
  s.speedFactor = kSpeed;
  return s;
}

// Where the player should stand after the host reached `project_time` samples: host
// time x speed, wrapped into the A/B loop when one is on; in milliseconds.
double followed_ms(std::int64_t project_time, std::optional<LoopRegion> loop) {
  double frames = std::round(static_cast<double>(project_time) * kSpeed);
  if (loop) {
    const double a = static_cast<double>(loop->startMs) * kRate / 1000.0;
    const double b = static_cast<double>(loop->endMs) * kRate / 1000.0;
    frames = a + std::fmod(frames, b - a);
  }
  return frames * 1000.0 / kRate;
}

// "MM:SS.d" read back into milliseconds (the tenth's start); nothing for other texts.
std::optional<std::uint64_t> clock_ms(const std::string& text) {
  unsigned minutes = 0, seconds = 0, tenths = 0;
  char tail = 0;
  if (text.size() != 7 ||
      std::sscanf(text.c_str(), "%2u:%2u.%1u%c", &minutes, &seconds, &tenths, &tail) != 3)
    return std::nullopt;
  return (minutes * 60 + seconds) * 1000 + tenths * 100;
}

// One plug-in component as the host holds it, its editor as the host's runner draws
// it: a tick every 1/60 s, drawn only when the editor asks or its repaint time came.
class HostFollow : public ::testing::Test {
 protected:
  void SetUp() override {
    void* obj = nullptr;
    ASSERT_EQ(plugin::create_component(IComponent::iid.data(), &obj, song_services()), kResultOk);
    component_ = static_cast<IComponent*>(obj);
    object_ = plugin::PluginComponent::from_face<1>(obj);
    processor_ = object_->face_as<IAudioProcessor, 2>();
    ProcessSetup setup{kRealtime, kSample32, kBlock, static_cast<double>(kRate)};
    ASSERT_EQ(processor_->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(component_->setActive(1), kResultOk);
    ASSERT_EQ(processor_->setProcessing(1), kResultOk);

    link_ = std::make_shared<EditorHostLink>(object_->engine(), object_->handler_slot());
    editor_ = std::make_unique<EditorState>(link_);
    harness_.h.ctx().enable_accessibility(true);
    harness_.settings.reduced_motion = true;
  }
  void TearDown() override {
    editor_.reset();
    link_.reset();
    if (component_ != nullptr) component_->release();
  }

  // One host block of `kBlock` frames with its transport.
  void host_block(bool playing, std::int64_t project_time) {
    plugin_fakes::Block b(kBlock);
    b.context.state = playing ? kPlaying : 0;
    b.context.sampleRate = kRate;
    b.context.projectTimeSamples = project_time;
    b.data.processContext = &b.context;
    ASSERT_EQ(processor_->process(&b.data), kResultOk);
  }
  // `blocks` host blocks from `project_time` on (advancing while playing), an editor
  // tick after each (a block of 512 frames lasts about as long as a tick); answers the
  // project time of the last block and whether the first tick drew.
  std::pair<std::int64_t, bool> host_run(bool playing, std::int64_t project_time, int blocks = 8) {
    std::int64_t at = project_time;
    bool first_drawn = false;
    for (int i = 0; i < blocks; ++i) {
      at = project_time + (playing ? std::int64_t{i} * kBlock : 0);
      host_block(playing, at);
      const bool drawn = tick();
      if (i == 0) first_drawn = drawn;
    }
    return {at, first_drawn};
  }

  // One runner tick: answers whether a frame was drawn.
  bool tick() {
    clock_ += kTickSeconds;
    const bool due = deadline_ && clock_ >= *deadline_;
    if (!editor_->needs_repaint() && !due) {
      harness_.h.advance(kTickSeconds);
      return false;
    }
    editor_->sync_context(harness_.h.ctx());
    const ui::FrameOutput& out = harness_.step([&](ui::Ui& ui) { editor_->update(ui); });
    deadline_.reset();
    if (std::isfinite(out.platform.repaint_after)) deadline_ = clock_ + out.platform.repaint_after;
    return true;
  }
  // Ticks until the editor draws no more (bounded); answers whether it came to rest.
  bool settle() {
    for (int i = 0; i < 240; ++i)
      if (!tick() && !editor_->needs_repaint() && !deadline_) return true;
    return false;
  }

  // The playhead as the display shows it: the one "MM:SS.d" text of the frame.
  std::optional<std::uint64_t> shown_playhead() {
    std::optional<std::uint64_t> shown;
    for (const auto& s : harness_.shapes_of<ui::TextShape>()) {
      if (const auto ms = clock_ms(s.galley->text)) {
        if (shown) ADD_FAILURE() << "two clock texts in the frame: " << s.galley->text;
        shown = ms;
      }
    }
    return shown;
  }
  // The Play button's state: its accessible name is "Pause" while the player plays.
  std::optional<bool> shown_playing() {
    const bool pause = harness_.h.access_node_by_label("Pause") != nullptr;
    const bool play = harness_.h.access_node_by_label("Play") != nullptr;
    if (pause == play) return std::nullopt;
    return pause;
  }
  // The output readout ("Peak  -12.0 dB"); whether it reads silence.
  std::optional<bool> shown_silent() {
    for (const auto& s : harness_.shapes_of<ui::TextShape>())
      if (s.galley->text.starts_with("Peak  "))
        return s.galley->text.find("\u221E") != std::string::npos;
    return std::nullopt;
  }

  template <class Body>
  void with_engine(Body body) {
    ASSERT_TRUE(object_->engine()->lock.with_lock([&] { body(object_->engine()->state); }));
  }

  testing::ConfigHome config_;
  IComponent* component_ = nullptr;
  plugin::PluginComponent* object_ = nullptr;
  IAudioProcessor* processor_ = nullptr;
  std::shared_ptr<EditorHostLink> link_;
  std::unique_ptr<EditorState> editor_;
  ostrel::testing::KitHarness harness_{{980.0f, 640.0f}};
  double clock_ = 0.0;
  std::optional<double> deadline_;
};

TEST_F(HostFollow, EveryHostStartStopLocateAndLoopShowsInTheNextEditorFrame) {
  // The song comes back from the host's saved state; the host stands still at 0.
  const auto blob = encode_state_blob(saved_state_session(song_session()));
  ASSERT_TRUE(blob) << blob.error();
  ASSERT_TRUE(restore_plugin_state(*object_->engine(), *blob));
  bool loaded = false;
  for (int i = 0; i < 2000 && !loaded; ++i) {
    host_block(false, 0);
    tick();
    with_engine([&](PluginEngineState& s) {
      loaded = s.engine().has_source() && s.phase() == EnginePhase::AudioLoaded;
    });
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(loaded) << "the song never became playable";

  // The musician turns DAW Sync on in the editor.
  link_->begin_edit(static_cast<std::uint16_t>(HostParameter::DawHostSync));
  link_->perform_edit(static_cast<std::uint16_t>(HostParameter::DawHostSync), 1.0f);
  link_->end_edit(static_cast<std::uint16_t>(HostParameter::DawHostSync));
  host_run(false, 0);

  enum class Loop { Keep, On, Off };
  struct Step {
    const char* what;
    bool playing;
    std::optional<double> from_seconds;  // the host's position; none: where it was
    Loop loop = Loop::Keep;
  };
  const Step steps[] = {
      {"stopped, cursor at 4 s", false, 4.0},
      {"locate 0", false, 0.0},
      {"play from 0", true, 0.0},
      {"stop", false, std::nullopt},
      {"play from 10 s", true, 10.0},
      {"the host's loop jumps back to 2 s", true, 2.0},
      {"stop", false, std::nullopt},
      {"A/B loop on, play from 10 s", true, 10.0, Loop::On},
      {"stop", false, std::nullopt},
      {"A/B loop off, play from 10 s", true, 10.0, Loop::Off},
      {"stop", false, std::nullopt},
      {"play from 10 s again", true, 10.0},
      {"stop", false, std::nullopt},
  };
  constexpr LoopRegion kLoop{1000, 2000, true};
  std::optional<LoopRegion> loop;
  bool host_was_playing = false;
  std::int64_t host_at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A stopped host leaves an editor with nothing to do at rest.
    if (!host_was_playing) {
      ASSERT_TRUE(settle()) << "the editor keeps drawing while the host stands still";
    }
    if (step.loop == Loop::On) {
      link_->send(request::SetLoop{kLoop});
      loop = kLoop;
      ASSERT_TRUE(settle());
    } else if (step.loop == Loop::Off) {
      link_->send(request::ClearLoop{});
      loop.reset();
      ASSERT_TRUE(settle());
    }
    const std::int64_t start =
        step.from_seconds ? static_cast<std::int64_t>(*step.from_seconds * kRate) : host_at;
    const auto [last, drawn] = host_run(step.playing, start);
    host_at = last + (step.playing ? kBlock : 0);
    host_was_playing = step.playing;

    EXPECT_TRUE(drawn) << "no frame drew the host's change";
    // What the host's window shows now: the last frame drawn.
    const double want = followed_ms(last, loop);
    const std::optional<std::uint64_t> shown = shown_playhead();
    ASSERT_TRUE(shown) << "no playhead text";
    EXPECT_LE(std::abs(static_cast<double>(*shown) - want), 100.0)
        << "shown " << *shown << " ms, the host's time x speed is " << want << " ms";
    EXPECT_EQ(shown_playing(), std::optional<bool>(step.playing));
    EXPECT_EQ(shown_silent(), std::optional<bool>(!step.playing));
  }
}

}  // namespace
}  // namespace tamblin::editor
