// Before any score the drum editor reads its time in the host's tempo and meter from
// the first block that carries them: the readout, the placeholder groove and the score
// the first written hit makes. A score keeps its own.

#include "state/editor/host_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugin/zephyne_component_case.h"
#include "state/editor/editor_state.h"
#include "views/workspace/toolbar.h"

namespace zephyne::editor {
namespace {

using onset::Articulation;
using onset::DrumPiece;

class HostTime : public ::testing::Test {
 protected:
  // One block of the host's transport at `tempo` and `numerator`/4.
  void host_block(double tempo, std::uint16_t numerator) {
    std::vector<float> in(64, 0.0f), out_l(64), out_r(64);
    vst3::TransportSnapshot t;
    t.tempo = tempo;
    t.numerator = numerator;
    t.denominator = 4;
    (void)processor_->lock.with_lock(
        [&] { (void)processor_->processor.process(in, in, out_l, out_r, {}, t, {}); });
  }
  std::string readout_tempo() {
    const DrumSession session{state_.snapshot().options, state_.snapshot().score};
    return workspace::transport_readout_texts(session, workspace::toolbar_width(1400.0f), 1400.0f,
                                              std::nullopt, host_clock(state_.snapshot()))
        .tempo;
  }

  std::shared_ptr<plugin::LockedProcessor> processor_ =
      std::make_shared<plugin::LockedProcessor>(plugin::refusing_jobs());
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  plugin::EditorBridge bridge_{processor_, slot_};
  EditorState state_{bridge_, EditorSettings{},
                     [](const SaveRequest&) { return std::optional<std::filesystem::path>{}; }};
};

TEST_F(HostTime, WithoutAScoreTheEditorReadsTheHostsTempoAndMeter) {
  struct Case {
    double tempo;
    std::uint16_t numerator;
    const char* readout;
  };
  const Case cases[] = {{100.0, 4, "100 BPM \u00B7 4/4"}, {110.0, 3, "110 BPM \u00B7 3/4"}};
  for (const Case& c : cases) {
    host_block(c.tempo, c.numerator);
    state_.take_snapshot();
    EXPECT_EQ(readout_tempo(), c.readout);
    const onset::DrumScore blank =
        host_blank_score("Untitled Groove", host_clock(state_.snapshot()), 8);
    EXPECT_EQ(blank.tempoBpm, static_cast<float>(c.tempo));
    EXPECT_EQ(blank.timeSignature.numerator, c.numerator);
    EXPECT_NEAR(static_cast<double>(blank.durationMs), 8 * blank.bar_ms(), 0.5) << "eight bars";
  }

  // The first hit writes a groove in the host's time; the score then keeps it.
  std::vector<EditorCommand> write{cmd::WriteHit{500, DrumPiece::snare, Articulation::normal, 100}};
  (void)state_.handle(write);
  host_block(140.0, 4);
  state_.take_snapshot();
  ASSERT_TRUE(state_.snapshot().score);
  EXPECT_EQ(state_.snapshot().score->tempoBpm, 110.0f);
  EXPECT_EQ(state_.snapshot().score->timeSignature.numerator, 3);
  EXPECT_EQ(readout_tempo(), "110 BPM \u00B7 3/4");
}

}  // namespace
}  // namespace zephyne::editor
