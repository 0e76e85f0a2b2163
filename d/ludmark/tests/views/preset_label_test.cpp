// The preset label follows the tuning it shows: after an undo past a preset, and in a
// new editor over a tuned track, the label names the built-in preset whose values the
// knobs show, read from the drawn frame.

#include <gtest/gtest.h>

#include "ludmark/domain/project.h"
#include "state/editor_app.h"
#include "state/tuning_presets.h"
#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

// An engine whose project carries the tuning the test sets.
struct TunedBridge final : BridgeOperations {
  // The project is replaced and not changed in place, so a snapshot taken earlier keeps the values
  // it was taken with.
  std::shared_ptr<Project> project = std::make_shared<Project>();
  // Goes up by one with each new tuning. Both revision methods and the snapshot derive from it, so
  // a project swapped without raising it would look unchanged to the editor.
  std::uint64_t engine = 1;
  std::uint64_t revision() const noexcept override { return engine + 1; }
  std::uint64_t engine_revision() const noexcept override { return engine; }
  EditorSnapshot snapshot() override {
    EditorSnapshot s;
    s.revision = engine;
    s.title = "Take";
    ProjectDisplay display;
    display.project = project;
    s.project = display;
    return s;
  }
  std::string_view host_name() const noexcept override { return "VST3"; }
  // Posts and edits are dropped, so the tuning changes only when a test changes it, and nothing
  // the editor sends can disturb the comparison.
  void post_command(EditorRequest) override {}
  void edit_project(const EditFunction&) override {}
  void begin_edit(std::uint16_t) override {}
  void perform_edit(std::uint16_t, float) override {}
  void end_edit(std::uint16_t) override {}

  void tune(std::size_t builtin) {
    // Works on a copy: the preset's values are merged into the present correction, and then
    // pointer and revision change together.
    auto next = std::make_shared<Project>(*project);
    next->correction = merge_tuning_into(builtin_presets()[builtin].tuning, next->correction);
    project = next;
    ++engine;
  }
};

// Places in builtin_presets(). They have to agree with the catalogue names that the fixture reads
// for the same presets.
constexpr std::size_t kClean = 0;
constexpr std::size_t kHardTune = 4;

struct PresetLabel : ::testing::Test {
  std::shared_ptr<TunedBridge> bridge = std::make_shared<TunedBridge>();
  testing::ViewFrame f{{1280, 800}};
  std::string clean = std::string(editor_text(Language::English, "preset.clean"));
  std::string hard = std::string(editor_text(Language::English, "preset.hard_tune"));

  std::unique_ptr<EditorApp> editor() {
    EditorAppParts parts;
    // No preset file is expected at this path, so custom presets kept on the machine that runs the
    // test cannot become the match.
    parts.presets_file = std::filesystem::path("/nonexistent/custom-presets.tsv");
    // A fixed time, so nothing that asks this clock changes between frames.
    parts.clock = [] { return 100.0; };
    return std::make_unique<EditorApp>(bridge, std::move(parts));
  }
  void frames(EditorApp& app) {
    // Each frame prepares the app before updating it. Three rounds give a change in the bridge
    // time to reach the state and then the drawing.
    for (int i = 0; i < 3; ++i) {
      app.prepare(f.h.ctx());
      f.frame([&](ui::Ui& ui) { app.update(ui); });
    }
  }
  // Works the label out from the editor's current choice and the bridge's tuning. It does not look
  // at the pixels or shapes, so the tests count the drawn texts as well.
  std::string label(EditorApp& app) {
    const EditorState& s = app.state();
    return preset_display(
               Language::English, s.preset, s.presets,
               tuning_from_correction(bridge->project->correction, bridge->project->formant))
        .text();
  }
};

TEST_F(PresetLabel, ANewEditorOverATunedTrackNamesThePresetItsKnobsShow) {
  // The tuning is in place before the editor exists, so the editor never sees a change and has to
  // find the preset from the values alone.
  bridge->tune(kHardTune);
  auto app = editor();
  frames(*app);
  EXPECT_EQ(label(*app), hard);
  // The " *" suffix marks a modified preset. Neither name may carry it: the new editor must not
  // keep Clean as its choice and show it as modified.
  EXPECT_EQ(testing::texts_reading(f, hard + " *"), 0u);
  EXPECT_EQ(testing::texts_reading(f, clean + " *"), 0u);
  EXPECT_GE(testing::texts_with(f, hard), 1u) << "the preset row draws its name";
}

TEST_F(PresetLabel, AnUndoPastAPresetReturnsTheLabelToTheTuningBeforeIt) {
  auto app = editor();
  frames(*app);
  // Sets the choice as if the preset had been picked, and the bridge then supplies the matching
  // values.
  app->state().preset = PresetChoice{std::nullopt, static_cast<std::uint8_t>(kHardTune)};
  bridge->tune(kHardTune);
  frames(*app);
  EXPECT_EQ(label(*app), hard);
  bridge->tune(kClean);  // the undo
  frames(*app);
  // Only the tuning went back; the test did not touch the choice. The editor itself has to move
  // from Hard Tune to Clean, where keeping the choice would show the name with a star.
  EXPECT_EQ(label(*app), clean);
  EXPECT_EQ(testing::texts_reading(f, hard + " *"), 0u);
}

TEST_F(PresetLabel, ATuningThatMatchesNoPresetKeepsTheChoiceMarkedModified) {
  auto app = editor();
  frames(*app);
  app->state().preset = PresetChoice{std::nullopt, static_cast<std::uint8_t>(kHardTune)};
  // The same swap as in tune(), written out because these values belong to no built-in preset.
  auto next = std::make_shared<Project>(*bridge->project);
  GlobalTuning odd = builtin_presets()[kHardTune].tuning;
  odd.retune_ms += 20.0f;  // far from every preset
  next->correction = merge_tuning_into(odd, next->correction);
  bridge->project = next;
  ++bridge->engine;
  frames(*app);
  // With no preset to move to, the picked one stays and gets the star.
  EXPECT_EQ(label(*app), hard + " *");
}

}  // namespace
}  // namespace ludmark::editor
