// The analysis pop-up's sliders and the host-track actions: double clicks reset, the
// transcribe button's label, hover text and enabled state follow the source and job.

#include "views/workspace/analysis_popover.h"

#include <gtest/gtest.h>

#include "view_fixture.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;

class Popover : public testing::ViewFrames {
 protected:
  // The closure reads options_ when it runs, so a test may change them between frames and draw
  // again.
  std::function<void(ui::Ui&)> drawer() {
    return
        [this](ui::Ui& ui) { analysis_popover(ui, options_, base::Language::English, commands_); };
  }
  void double_click(const char* label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h_.click_at(n->bounds.center());
    frame(drawer());
    h_.click_at(n->bounds.center());
    frame(drawer());
  }
  AnalysisOptions options_;
};

TEST_F(Popover, ADoubleClickResetsEachSlider) {
  options_.sensitivity = 0.9f;
  options_.quantizeStrength = 0.2f;
  struct Case {
    const char* label;
    float reset;
  };
  for (const Case c : {Case{"Onset Sensitivity", 0.55f}, Case{"Quantize Strength", 0.75f}}) {
    frame(drawer());
    double_click(c.label);
    ASSERT_FALSE(commands_.empty()) << c.label;
    // The last command decides, since the first click of the pair may push a value too. The
    // std::get below throws if it is neither of the two kinds, which also fails the test.
    const editor::EditorCommand& last = commands_.back();
    const float value = std::holds_alternative<cmd::SetSensitivity>(last)
                            ? std::get<cmd::SetSensitivity>(last).value
                            : std::get<cmd::SetQuantizeStrength>(last).value;
    EXPECT_FLOAT_EQ(value, c.reset) << c.label;
  }
}

TEST(SliderValue, PointsAcrossTheTrackStayInTheRange) {
  // Halfway is 0.1 + 0.5 * (1.0 - 0.1) = 0.55; positions outside 0 to 1 stop at the ends of the
  // range.
  EXPECT_FLOAT_EQ(slider_value_at(kSensitivityRange, 0.5f), 0.55f);
  EXPECT_FLOAT_EQ(slider_value_at(kSensitivityRange, -1.0f), 0.1f);
  EXPECT_FLOAT_EQ(slider_value_at(kSensitivityRange, 2.0f), 1.0f);
  // NaN compares false with everything, so limiting by comparisons alone could let it through; it
  // has to come out as 0.0.
  EXPECT_FLOAT_EQ(slider_value_at(kStrengthRange, NAN), 0.0f);
}

TEST(HostTrackTexts, LabelAndHoverFollowTheSourceAndTheScore) {
  struct Case {
    bool host_file, retranscribe, chinese;
    const char* label;
    const char* hover;
  };
  // Retranscribe needs both flags: the first row has retranscribe set but no host file, so it
  // keeps the Transcribe label and its hover points to Capture.
  const Case cases[] = {
      {false, true, false, "Transcribe Track",
       "Host track file unavailable; use Capture on this track"},
      {true, false, false, "Transcribe Track", "Re-read and transcribe the linked full drum track"},
      {true, true, false, "Retranscribe", "Re-read and transcribe the linked full drum track"},
      {true, true, true, "\u91CD\u65B0\u8F6C\u5199",
       "\u91CD\u65B0\u8BFB\u53D6\u5E76\u8F6C\u5199\u5F53\u524D\u5173\u8054\u97F3\u8F68\uFF08\u97F3"
       "\u9891\u53D8\u66F4\u6216\u8C03\u6574\u7075\u654F\u5EA6\u540E\u751F\u6548\uFF09"},
  };
  for (const Case& c : cases) {
    const HostTrackTexts t =
        host_track_texts({false, c.host_file, c.retranscribe, false, c.chinese});
    EXPECT_EQ(t.transcribe, c.label);
    EXPECT_EQ(t.transcribe_hover, c.hover);
  }
}

class HostActions : public testing::ViewFrames {
 protected:
  std::function<void(ui::Ui&)> drawer() {
    return [this](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) { host_track_actions(row, in_, commands_); });
    };
  }
  HostTrackInputs in_;
};

TEST_F(HostActions, TranscribeNeedsAHostFileAndNothingActsWhileAJobRuns) {
  struct Case {
    bool job, host_file;
    bool transcribe_pushes, capture_pushes;
  };
  // A running job wins over a present host file: the third row has both, and neither button
  // pushes. Without a file only Transcribe is blocked.
  const Case cases[] = {
      {false, false, false, true}, {false, true, true, true}, {true, true, false, false}};
  for (const Case& c : cases) {
    // The flags are filled by position, so a changed field order in HostTrackInputs would still
    // compile and test the wrong case.
    in_ = {c.job, c.host_file, false, false, false};
    frame(drawer());
    click("Transcribe Track", drawer());
    EXPECT_EQ(
        !commands_.empty() && std::holds_alternative<cmd::TranscribeHostTrack>(commands_.front()),
        c.transcribe_pushes);
    frame(drawer());
    click("Capture", drawer());
    // Only the front command is looked at, so the one Transcribe pushed in the second row must be
    // gone by now, or it would hide StartCapture.
    EXPECT_EQ(!commands_.empty() && std::holds_alternative<cmd::StartCapture>(commands_.front()),
              c.capture_pushes);
  }
}

}  // namespace
}  // namespace zephyne::workspace
