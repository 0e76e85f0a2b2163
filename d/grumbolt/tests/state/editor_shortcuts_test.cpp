// The keys the bass editor's menus and shortcut sheet show, pressed as real key events
// into the editor's whole frame: each reaches its row's command once; a disabled row's
// key, a key while a dialog is open and a key typed into a focused field do nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor/editor_app.h"
#include "state/note_fixture.h"
#include "state/recording_bridge.h"
#include "ui/accessibility.h"
#include "ui/context.h"
#include "ui/harness.h"

namespace grumbolt {
namespace {

using testing::note_at;
using testing::RecordingBridge;

constexpr ui::Modifiers kNone = ui::Modifiers::none();
constexpr ui::Modifiers kCtrl = ui::Modifiers::command_only();
constexpr ui::Modifiers kCtrlShift{false, true, true, false, true};

struct Rig {
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  EditorApp app{bridge, editor_preferences(std::nullopt)};
  ui::Harness h{{1100.0f, 700.0f}};
  ui::FrameOutput out;
  Rig() {
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
    bridge->engine.notes = {note_at("a", 500, 1500, 3, 0), note_at("b", 2000, 2600, 2, 5),
                            note_at("c", 3000, 3400, 1, 7)};
    bridge->engine.note_count = bridge->engine.notes.size();
    bridge->engine.content_end_ms = 8000;
    frames(2);
  }
  void frame() {
    app.begin_frame(h.ctx());
    out = h.step([&](ui::Ui& ui) { app.update(ui); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h.advance(0.05);
      frame();
    }
  }
  void select(std::vector<std::string> ids) {
    EditorSelection s;
    for (std::string& id : ids) s.insert(std::move(id));
    app.push(edit::SetSelection{std::move(s)});
    frames(2);
  }
  // Presses the key in one frame; the engine commands it sent.
  std::vector<EngineCommand> press(ui::Key key, ui::Modifiers mods) {
    bridge->commands.clear();
    h.set_modifiers(mods);
    h.key_press(key, mods);
    frame();
    h.set_modifiers(kNone);
    frames(1);
    return bridge->commands;
  }
  template <class T>
  static std::size_t count(const std::vector<EngineCommand>& sent) {
    std::size_t n = 0;
    for (const EngineCommand& c : sent) n += std::holds_alternative<T>(c) ? 1 : 0;
    return n;
  }
  std::optional<std::string> undo_label() const { return app.session().history.undo_label(); }
};

TEST(Shortcuts, EveryShownKeyReachesItsRowsCommandOnce) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    std::function<void(Rig&)> before;
    std::function<void(Rig&, const std::vector<EngineCommand>&)> check;
  };
  const auto nothing = [](Rig&) {};
  const auto select_a = [](Rig& r) { r.select({"a"}); };
  const auto note_edit = [](const char* label) {
    return [label](Rig& r, const std::vector<EngineCommand>& sent) {
      EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
      EXPECT_EQ(r.undo_label(), label);
    };
  };
  const Case cases[] = {
      {"Space", ui::Key::space, kNone, nothing,
       [](Rig&, const auto& sent) { EXPECT_EQ(Rig::count<command::TogglePreview>(sent), 1u); }},
      {"Home", ui::Key::home, kNone, nothing,
       [](Rig&, const auto& sent) {
         ASSERT_EQ(Rig::count<command::SeekPreview>(sent), 1u);
         EXPECT_EQ(std::get<command::SeekPreview>(sent.back()).ms, 0u);
       }},
      {"Delete", ui::Key::delete_, kNone, select_a, note_edit("Delete notes")},
      {"Ctrl+D", ui::Key::d, kCtrl, select_a, note_edit("Duplicate notes")},
      {"Q", ui::Key::q, kNone, nothing, note_edit("Quantize")},
      {"S", ui::Key::s, kNone, select_a, note_edit("Switch string")},
      {"Ctrl+C", ui::Key::c, kCtrl, select_a,
       [](Rig& r, const auto& sent) {
         EXPECT_TRUE(sent.empty());
         ASSERT_EQ(r.app.session().clipboard.size(), 1u);
         EXPECT_EQ(r.app.session().clipboard[0].id, "a");
       }},
      {"Ctrl+X", ui::Key::x, kCtrl, select_a, note_edit("Cut notes")},
      {"Ctrl+V", ui::Key::v, kCtrl,
       [](Rig& r) {
         r.select({"a"});
         r.app.push(edit::CopyNotes{});
         r.frames(1);
       },
       note_edit("Paste notes")},
      {"Ctrl+A", ui::Key::a, kCtrl, nothing,
       [](Rig& r, const auto&) { EXPECT_EQ(r.app.session().selection.size(), 3u); }},
      {"Ctrl+E", ui::Key::e, kCtrl, nothing,
       [](Rig& r, const auto&) { EXPECT_TRUE(r.app.session().export_open); }},
      {"F", ui::Key::f, kNone,
       [](Rig& r) {
         r.app.push(edit::SetZoom{3.0f});
         r.frames(1);
       },
       [](Rig& r, const auto&) { EXPECT_EQ(r.app.state().zoom(), 1.0f); }},
      {"Ctrl+Z", ui::Key::z, kCtrl,
       [](Rig& r) {
         r.app.push(edit::Quantize{});
         r.frames(1);
       },
       [](Rig& r, const auto& sent) {
         EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
         EXPECT_FALSE(r.undo_label());
       }},
      {"Ctrl+Shift+Z", ui::Key::z, kCtrlShift,
       [](Rig& r) {
         r.app.push(edit::Quantize{});
         r.frames(1);
         r.app.push(edit::Undo{});
         r.frames(1);
       },
       [](Rig& r, const auto& sent) {
         EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
         EXPECT_EQ(r.undo_label(), "Quantize");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.before(rig);
    c.check(rig, rig.press(c.key, c.mods));
  }
}

TEST(Shortcuts, ADisabledRowsKeyAndAnOpenDialogKeepTheEngineStill) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    bool dialog_open;
  };
  const Case cases[] = {
      {"Delete without a selection", ui::Key::delete_, kNone, false},
      {"Ctrl+D without a selection", ui::Key::d, kCtrl, false},
      {"Ctrl+V with nothing copied", ui::Key::v, kCtrl, false},
      {"Ctrl+Z without a step", ui::Key::z, kCtrl, false},
      {"Space under the shortcuts sheet", ui::Key::space, kNone, true},
      {"Q under the shortcuts sheet", ui::Key::q, kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    if (c.dialog_open) {
      rig.app.push(edit::ShowShortcuts{true});
      rig.frames(2);
    }
    EXPECT_TRUE(rig.press(c.key, c.mods).empty());
    EXPECT_FALSE(rig.undo_label());
  }
}

TEST(Shortcuts, AKeyTypedIntoAFocusedFieldStaysWithTheField) {
  Rig rig;
  rig.select({"a"});
  std::optional<ui::Rect> field;
  for (const ui::AccessNode& n : rig.out.accessibility->nodes)
    if (n.role == ui::Role::slider && !field) field = n.bounds;
  ASSERT_TRUE(field) << "the inspector shows the note's number fields";
  rig.h.click_at(field->center());
  rig.frames(2);
  ASSERT_TRUE(rig.h.ctx().text_input_focused()) << "a click on the value types into it";
  for (const auto& [key, mods] : {std::pair{ui::Key::delete_, kNone},
                                  {ui::Key::space, kNone},
                                  {ui::Key::q, kNone},
                                  {ui::Key::z, kCtrl}}) {
    const std::vector<EngineCommand> sent = rig.press(key, mods);
    EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent) + Rig::count<command::TogglePreview>(sent),
              0u);
  }
  EXPECT_FALSE(rig.undo_label());
}

}  // namespace
}  // namespace grumbolt
