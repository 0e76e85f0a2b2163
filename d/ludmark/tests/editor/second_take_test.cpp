// A singer redoes a take at once: after the first take is stopped and its analysis
// has ended, the editor is ready again (Capture enabled), and the second take is
// recorded and analysed on its own, without reopening the session.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ludmark/api/pluginproc/plugin_processor.h"
#include "state/editor_snapshot.h"
#include "views/workspace/capture_controls.h"

namespace ludmark::editor {
namespace {

using namespace std::chrono_literals;

struct Takes {
  std::mutex mutex;
  std::vector<std::size_t> analysed;  // the sample count of each take analysed
};

ProcessorServices recording_services(std::shared_ptr<Takes> takes) {
  ProcessorServices s;
  // The analysis refuses every take quickly: what matters here is which take it saw
  // and that the editor is ready once it ended.
  s.analysis.captured_vocal = [takes](const EngineConfig&, const vst3::CapturedAudio& audio,
                                      std::uint32_t, const pcm::CancelToken&,
                                      vst3::JobProgress&) -> AnalysisEntries::Outcome {
    std::lock_guard lock(takes->mutex);
    takes->analysed.push_back(audio.samples.size());
    return std::unexpected(std::string("no voice found"));
  };
  s.analysis.vocal_track = [](const EngineConfig&, const std::filesystem::path&, std::uint32_t,
                              const pcm::CancelToken&,
                              vst3::JobProgress&) -> AnalysisEntries::Outcome {
    return std::unexpected(std::string("no file"));
  };
  return s;
}

class SecondTake : public ::testing::Test {
 protected:
  void command(ProcessorCommand::Tag tag) { processor_.handle_command(ProcessorCommand::of(tag)); }
  void sing(int blocks) {
    std::vector<float> in(512, 0.25f), out_left(512), out_right(512);
    vst3::TransportSnapshot transport;
    transport.playing = true;
    for (int i = 0; i < blocks; ++i)
      processor_.process_block(std::span<const float>(in), std::span<const float>(in), out_left,
                               out_right, transport);
  }
  // The editor's snapshot once the analysis job has ended (bounded wait).
  EditorSnapshot settled() {
    EditorSnapshot s = build_snapshot(processor_.view_snapshot());
    for (int i = 0; i < 2000 && s.busy != kBusyIdle; ++i) {
      std::this_thread::sleep_for(5ms);
      s = build_snapshot(processor_.view_snapshot());
    }
    return s;
  }
  std::size_t analysed_takes() {
    std::lock_guard lock(takes_->mutex);
    return takes_->analysed.size();
  }

  std::shared_ptr<Takes> takes_ = std::make_shared<Takes>();
  PluginProcessor processor_{48000, recording_services(takes_)};
};

TEST_F(SecondTake, TheEditorIsReadyAgainAfterATakeAndTheSecondTakeIsAnalysedOnItsOwn) {
  EXPECT_TRUE(capture_ready(build_snapshot(processor_.view_snapshot())));
  command(ProcessorCommand::Tag::StartCapture);
  sing(20);
  const EditorSnapshot recording = build_snapshot(processor_.view_snapshot());
  EXPECT_TRUE(recording.capture.capturing);
  EXPECT_EQ(recording.capture.pending, 20.0 * 512.0) << "the running take's frames";
  command(ProcessorCommand::Tag::FinishCapture);

  const EditorSnapshot after_first = settled();
  ASSERT_EQ(after_first.busy, kBusyIdle);
  EXPECT_EQ(after_first.capture.pending, 0.0);
  EXPECT_TRUE(capture_ready(after_first)) << "Capture stays enabled after a take";

  command(ProcessorCommand::Tag::StartCapture);
  EXPECT_TRUE(build_snapshot(processor_.view_snapshot()).capture.capturing);
  sing(8);
  command(ProcessorCommand::Tag::FinishCapture);
  EXPECT_TRUE(capture_ready(settled()));
  ASSERT_EQ(analysed_takes(), 2u);
  std::lock_guard lock(takes_->mutex);
  EXPECT_EQ(takes_->analysed[0], 20u * 512u);
  EXPECT_EQ(takes_->analysed[1], 8u * 512u) << "the second take replaces the first";
}

}  // namespace
}  // namespace ludmark::editor
