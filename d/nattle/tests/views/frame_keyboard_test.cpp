// The editor's one keyboard handler as the frame runs it: real key events through a
// headless editor frame with the real command layer, a text field and a button in the
// controls pane, and the state's dialogs, Dod Ederez panel and input mode.

#include "views/frame/frame_keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "key_chords.h"
#include "ostrel/components/button.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ui/harness.h"
#include "ui/text_edit.h"
#include "ui/ui.h"
#include "views/frame/editor_app.h"
#include "views/frame/editor_frame.h"
#include "views/page/page_views.h"

namespace nattle::views {
namespace {

using ui::Key;
using K = EditorActionKind;

using testing::kCtrl;
using testing::with;

// Names a control of the scene symbolically, because the real ui ids exist only once a frame has
// been drawn; focus() turns the name into an id.
enum class Focus { None, TextField, Button };

// One key press with its exact modifiers. frame() sends it as a pressed event and later looks for
// the same key and modifiers in the input.
struct Press {
  Key key;
  ui::Modifiers mods;
};

// An editor frame whose controls pane holds a text field and a button, over the real
// command layer of the page's table.
struct KeyboardScene {
  // The state in here outlives each frame, so what a setup writes stays in force for the later
  // frames of a scene.
  testing::EditorFixture f;
  ui::Harness h{{1080.0f, 680.0f}};
  ViewTable views;
  std::string text;
  ui::Id field, button;
  bool button_pressed = false;
  bool menu_open = false;  // a toolkit popup is opened in the controls pane
  std::vector<EditorAction> actions;
  std::vector<bool> left;  // each press of the last frame still in the input afterwards

  // Takes the two command functions from the page's table and leaves its other views out, so the
  // commands are real while the controls pane is the small one below. That lambda captures this,
  // so a scene must stay where it was built. It stores both ids while drawing, which means field
  // and button hold nothing useful before the first frame.
  KeyboardScene() {
    ostrel::prepare_kit_context(h.ctx());
    ViewTable page;
    add_page_views(page);
    views.command_enabled = page.command_enabled;
    views.run_command = page.run_command;
    views.controls = [this](ui::Ui& ui, ViewFrame&) {
      field = ui::text_edit_singleline(ui, text).id;
      const ui::Response r = ostrel::Button::ghost("Reset").show(ui);
      button = r.id;
      // Latches the click, since a response reports it for a single frame and a later frame would
      // otherwise erase it.
      button_pressed = button_pressed || r.clicked();
      if (menu_open) ui.ctx().open_popup(ui::Id::from("test.menu"));
    };
  }
  // Runs one whole editor frame with the given presses as its input. The model is built from the
  // state just before the step, so changes made by a setup are seen.
  void frame(const std::vector<Press>& presses = {}) {
    for (const Press& p : presses) h.push(ui::Event::key_event(p.key, true, p.mods));
    const ViewModel model = build_view_model(f.state, ostrel::Language::English);
    h.step([&](ui::Ui& ui) {
      // The handler runs inside this call. The search below must come after it and within the same
      // step, while the input still belongs to this frame.
      actions = show_editor_frame(ui, views, model, f.state);
      left.clear();
      for (const Press& p : presses) {
        bool found = false;
        // An event that was taken is no longer in the list. Two equal presses could not be told
        // apart here, as one remaining event would match both.
        for (const ui::Event& e : ui.ctx().input().events)
          found = found || (e.kind == ui::EventKind::key && e.pressed && e.key == p.key &&
                            e.modifiers == p.mods);
        left.push_back(found);
      }
    });
  }
  // Brings the scene to rest before the keys under test arrive. The first frame runs even for
  // None: it creates the ids and opens the popup when menu_open is set, so the menu is already
  // open when the key comes.
  void focus(Focus what) {
    frame();
    if (what == Focus::None) return;
    h.ctx().request_focus(what == Focus::TextField ? field : button);
    frame();
    frame();
    // A failed ASSERT leaves just this function, so the calling test goes on with its case.
    ASSERT_EQ(h.focused(), what == Focus::TextField ? field : button);
  }
};

// Reduces the actions to their kinds, so a case compares number and order but no other content of
// an action.
std::vector<K> kinds(const std::vector<EditorAction>& actions) {
  std::vector<K> out;
  for (const EditorAction& a : actions) out.push_back(a.kind);
  return out;
}

// Each row sets a state, a focus and the presses of one frame, then names the actions wanted and
// which presses stay in the input. Two presses in one row show precedence: with the panel open, A
// followed by Escape gives LeaveMixAssist alone, and A is left unconsumed.
TEST(EditorKeyboard, OneHandlerHoldsTheGateEscapeFocusAndModeRules) {
  using Setup = void (*)(KeyboardScene&);
  const Setup dialog = [](KeyboardScene& s) { s.f.state.flags.notices_open = true; };
  const Setup save_choice = [](KeyboardScene& s) {
    s.f.state.flags.save_choice = SaveChoice::SaveAs;
  };
  const Setup loading = [](KeyboardScene& s) { s.f.state.busy_title = "Load preset"; };
  const Setup menu = [](KeyboardScene& s) { s.menu_open = true; };
  const Setup panel = [](KeyboardScene& s) { s.f.state.assist_open = true; };
  // Sets a comparison without opening the panel, so the rows using it show that a comparison alone
  // changes what A and Escape do.
  const Setup comparing = [](KeyboardScene& s) {
    s.f.state.comparison = std::make_unique<testing::StandInComparison>();
  };
  // With host_input off the editor plays its own audio; the same Space that is left alone by
  // default then becomes PlayPause.
  const Setup own_audio = [](KeyboardScene& s) { s.f.state.host_input = false; };
  const Setup nothing = [](KeyboardScene&) {};
  const struct {
    const char* name;
    Setup setup;
    Focus focus;
    std::vector<Press> presses;
    std::vector<K> want;
    // One entry per press in the same order, true where the press is still in the input after the
    // frame.
    std::optional<std::vector<bool>> left;  // none: the focused field may take the keys
  } cases[] = {
      {"a dialog holds the keyboard", dialog, Focus::None, {{Key::m, {}}}, {}, {{true}}},
      {"the save choice holds it", save_choice, Focus::None, {{Key::m, {}}}, {}, {{true}}},
      {"a load title holds it", loading, Focus::None, {{Key::m, {}}}, {}, {{true}}},
      {"an open menu holds it", menu, Focus::None, {{Key::m, {}}}, {}, {{true}}},
      {"a dialog holds Escape too", dialog, Focus::None, {{Key::escape, {}}}, {}, {{true}}},
      {"match level on M", nothing, Focus::None, {{Key::m, {}}}, {K::SetListening}, {{false}}},
      {"exact modifiers: Ctrl+A is no Compare A",
       nothing,
       Focus::None,
       {{Key::a, kCtrl}},
       {},
       {{true}}},
      {"host input leaves Space to the host",
       nothing,
       Focus::None,
       {{Key::space, {}}},
       {},
       {{true}}},
      {"host input leaves the digits", nothing, Focus::None, {{Key::num1, {}}}, {}, {{true}}},
      {"Space plays the own audio",
       own_audio,
       Focus::None,
       {{Key::space, {}}},
       {K::PlayPause},
       {{false}}},
      {"Space on a focused button presses it",
       own_audio,
       Focus::Button,
       {{Key::space, {}}},
       {},
       std::nullopt},
      {"a text field keeps plain rows",
       nothing,
       Focus::TextField,
       {{Key::m, {}}},
       {},
       std::nullopt},
      {"a text field leaves the command rows",
       nothing,
       Focus::TextField,
       {{Key::m, with(kCtrl, true, false)}},
       {K::ToggleMixAssist},
       {{false}}},
      {"Escape leaves the Dod Ederez panel and nothing else runs",
       panel,
       Focus::None,
       {{Key::a, {}}, {Key::escape, {}}},
       {K::LeaveMixAssist},
       {{true, false}}},
      {"a text field keeps Escape while the panel is open",
       panel,
       Focus::TextField,
       {{Key::escape, {}}},
       {},
       std::nullopt},
      {"a comparison takes A as its own version",
       comparing,
       Focus::None,
       {{Key::a, {}}},
       {K::ListenOwnVersion},
       {{false}}},
      {"Escape ends the comparison",
       comparing,
       Focus::None,
       {{Key::escape, {}}},
       {K::LeaveMixAssist},
       {{false}}},
      {"without Dod Ederez Escape is no command",
       nothing,
       Focus::None,
       {{Key::escape, {}}},
       {},
       {{true}}},
  };
  for (const auto& c : cases) {
    // A new scene for each row keeps state, focus and the latched click from leaking into the next
    // one.
    KeyboardScene s;
    // Must precede focus(), whose first frame already draws with the state set here.
    c.setup(s);
    s.focus(c.focus);
    s.frame(c.presses);
    EXPECT_EQ(kinds(s.actions), c.want) << c.name;
    if (c.left) {
      EXPECT_EQ(s.left, *c.left) << c.name;
    }
    // The press of a focused button yields no editor action, so the empty list above would also
    // fit a lost key; the latched click proves that the button got it.
    if (c.focus == Focus::Button) {
      EXPECT_TRUE(s.button_pressed) << c.name;
    }
  }
}

}  // namespace
}  // namespace nattle::views
