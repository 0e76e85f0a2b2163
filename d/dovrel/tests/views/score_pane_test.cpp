// The score pane: the inspector's texts and edits, the chord and key strip's requests,
// the staff's input and hits, the keyboard's room, and the painted pane.

#include <gtest/gtest.h>

#include <functional>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/score/score_view.h"
#include "views/workspace/catalog.h"
#include "views/workspace/chord_strip.h"
#include "views/workspace/inspector.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using ostrel::Language;
using Tag = WorkspaceAction::Tag;
namespace staff = ostrel::notation;

// Eight bars at 120 BPM, 960 PPQ (2 s a bar): a C4 in the first bar, an E3 in the
// second, and a chord in each.
Project song() {
  // A bar is 3840 ticks. The C4 sounds from 0 s to 1 s and the E3 from 2 s to 3 s, and each chord
  // covers exactly one bar, so the six bars after tick 7680 have no chord.
  Project p("score");
  Note c4;
  c4.start = 0;
  c4.end = 1920;
  c4.pitch = 60;
  c4.velocity = 90;
  c4.confidence = 0.876f;
  p.push_note(c4);
  Note e3 = c4;
  e3.start = 3840;
  e3.end = 5760;
  e3.pitch = 52;
  e3.hand = Hand::Left;
  // The E3 is the note without a confidence, for the case where the inspector has none to show.
  e3.confidence.reset();
  p.push_note(e3);
  p.chords.push_back({0, 3840, "C", 0.9f});
  p.chords.push_back({3840, 7680, "Am", 0.9f});
  p.normalize();
  return p;
}

TEST(ScorePane, InspectorTextsAndFill) {
  const struct {
    double value;
    const char* name;
  } pitches[] = {{60, "C4"},       {21, "A0"},   {108, "C8"}, {61, "C\u266F4"},
                 {51, "E\u266D3"}, {60.9, "C4"}, {-5, "C-1"}, {400, "E\u266D20"}};
  // Fractions are cut off, so 60.9 is still C4. Values outside the byte range are clamped first:
  // -5 becomes 0, which is C-1, and 400 becomes 255, which is 21 * 12 + 3 and so the E flat of
  // octave 20.
  for (const auto& p : pitches) EXPECT_EQ(pitch_name_text(p.value), p.name) << p.value;
  EXPECT_EQ(confidence_text(Language::English, 0.876f), "88%");
  // German puts a no-break space before the percent sign. A negative confidence shows as 0%.
  EXPECT_EQ(confidence_text(Language::German, 0.876f), "88\u00A0%");
  EXPECT_EQ(confidence_text(Language::English, -0.2f), "0%");

  ui::Harness h({100, 100});
  const struct {
    ostrel::ThemeMode mode;
    ui::Color32 fill;
  } fills[] = {{ostrel::ThemeMode::Dark, {38, 32, 24, 255}},
               {ostrel::ThemeMode::Light, {242, 237, 228, 255}}};
  for (const auto& f : fills) {
    ostrel::Theme theme;
    h.step([&](ui::Ui& ui) { theme = apply_product_theme(f.mode, ui.ctx()); });
    EXPECT_EQ(inspector_fill(theme), f.fill);
  }
}

TEST(ScorePane, InspectorSecondsBecomeTicksOnlyWhenEdited) {
  const Project p = song();
  const Note& stored = p.notes[0];
  // The fields as the inspector shows them for the stored C4, with start and length in seconds:
  // 1920 ticks are 1 s.
  InspectorFields before;
  before.pitch = stored.pitch;
  before.velocity = stored.velocity;
  before.start = 0;
  before.length = 1;
  const struct {
    const char* name;
    std::function<void(InspectorFields&)> edit;
    std::uint64_t start, end;
    std::uint8_t pitch;
  } cases[] = {
      {"untouched", [](InspectorFields&) {}, 0, 1920, 60},
      {"pitch only", [](InspectorFields& f) { f.pitch = 62; }, 0, 1920, 62},
      {"later start", [](InspectorFields& f) { f.start = 0.5; }, 960, 2880, 60},
      {"tiny length", [](InspectorFields& f) { f.length = 0; }, 0, 1, 60},
  };
  for (const auto& c : cases) {
    InspectorFields after = before;
    c.edit(after);
    // Takes the fields before and after, so it can tell which were edited, and starts from the
    // stored note, whose id must survive. A start moved to 0.5 s is tick 960, and the kept length
    // of 1920 puts the end at 2880. A length of 0 still leaves one tick, so the note never becomes
    // empty.
    const Note n = apply_inspector_fields(stored, before, after, p.clock);
    EXPECT_EQ(n.start, c.start) << c.name;
    EXPECT_EQ(n.end, c.end) << c.name;
    EXPECT_EQ(n.pitch, c.pitch) << c.name;
    EXPECT_EQ(n.id, stored.id) << c.name;
  }
}

TEST(ScorePane, ChordTargetAndKeyLabel) {
  Project p = song();
  const struct {
    std::uint64_t end, playhead, tick;
    const char* chord;
  } cases[] = {{30720, 100, 100, "C"},    {30720, 4000, 4000, "Am"}, {30720, 9000, 9000, ""},
               {30720, 30720, 30719, ""}, {30720, 99999, 30719, ""}, {0, 500, 0, "C"}};
  for (const auto& c : cases) {
    // The end tick bounds the target: a playhead at or past the end is pulled back to the last
    // tick, 30720 to 30719. With an end of 0 there is no last tick and the target is 0, where "C"
    // stands. Inside the song the tick is the playhead itself, and the chord text is empty where
    // no chord covers it.
    p.end_tick = c.end;
    const ChordEdit t = chord_edit_target(p, c.playhead);
    EXPECT_EQ(t.tick, c.tick) << c.playhead;
    EXPECT_EQ(t.chord, c.chord) << c.playhead;
  }
  const ostrel::Catalog en = dovrel_catalog(Language::English);
  p.key.reset();
  EXPECT_EQ(key_label(p, en), std::nullopt);
  // Pitch class 3 has two spellings, and the sign of the last value picks one: six flats give E
  // flat minor, six sharps D sharp minor.
  p.key = TonalKey{3, true, -6};
  EXPECT_EQ(key_label(p, en), "E\u266D minor");
  p.key = TonalKey{3, true, 6};
  EXPECT_EQ(key_label(p, en), "D\u266F minor");
}

TEST(ScorePane, HitsBecomeActionsThroughTheEventTable) {
  testing::Workspace w(song());
  const ScoreLayout& score = w.session.score();
  const Project& p = w.frame.project();
  ASSERT_GE(score.spans.size(), 2u);
  // The staff knows events rather than notes, so the test asks the layout which event stands for
  // the C4.
  const std::uint64_t c4_event = *score.event_of_note(p.notes[0].id);

  // Staff actions as hits.
  const struct {
    staff::StaffAction action;
    std::optional<ScoreHit> hit;
  } hits[] = {
      {std::monostate{}, std::nullopt},
      {staff::SelectNote{1, 7, false}, ScoreHit{ScoreHit::Kind::ElementClicked, 7, 0, false}},
      {staff::SelectNote{1, 7, true}, ScoreHit{ScoreHit::Kind::MeasureHit, 1, 0, true}},
      {staff::SelectNote{std::nullopt, 7, true}, std::nullopt},
      {staff::Seek{2, 8000, false}, ScoreHit{ScoreHit::Kind::MeasureHit, 2, 0, false}},
      {staff::Seek{2, 8000, true}, ScoreHit{ScoreHit::Kind::MeasureHit, 2, 0, true}},
      {staff::TransposeNote{7, -2}, ScoreHit{ScoreHit::Kind::ElementShifted, 7, -2, false}},
  };
  // With its last flag set, SelectNote turns into a hit on its measure and the event 7 is dropped;
  // if it has no measure either, no hit is left. A Seek keeps its measure and loses the tick, so
  // 8000 appears nowhere in the hit.
  for (const auto& c : hits) EXPECT_EQ(score_hit_of(c.action), c.hit);

  auto act = [&](ScoreHit hit) { return score_hit_action(p, score, hit); };
  const auto select = act({ScoreHit::Kind::ElementClicked, c4_event, 0, false});
  ASSERT_TRUE(select);
  EXPECT_EQ(select->tag, Tag::SelectNote);
  EXPECT_EQ(select->id, p.notes[0].id);
  // A rest or an unknown event clears the selection.
  const auto clear = act({ScoreHit::Kind::ElementClicked, 99999, 0, false});
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->tag, Tag::SelectNote);
  EXPECT_EQ(clear->id, std::nullopt);
  const auto shift = act({ScoreHit::Kind::ElementShifted, c4_event, 3, false});
  ASSERT_TRUE(shift);
  EXPECT_EQ(shift->tag, Tag::ShiftNoteSteps);
  EXPECT_EQ(shift->id, p.notes[0].id);
  EXPECT_EQ(shift->steps, 3);
  // Unlike a click, a shift of an unknown event gives no action at all, since there is no note to
  // move.
  EXPECT_EQ(act({ScoreHit::Kind::ElementShifted, 99999, 3, false}), std::nullopt);
  const auto single = act({ScoreHit::Kind::MeasureHit, 1, 0, false});
  const auto twice = act({ScoreHit::Kind::MeasureHit, 1, 0, true});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->tag, Tag::Seek);
  // Measure 1 is the second bar, counted from 0. It starts at tick 3840, which is 2 s. A single
  // and a double hit give the same seek.
  EXPECT_DOUBLE_EQ(single->seconds, 2.0);
  EXPECT_EQ(single, twice);
  // The index equal to the number of spans is the first one past the end and must not be looked
  // up.
  EXPECT_EQ(act({ScoreHit::Kind::MeasureHit, score.spans.size(), 0, false}), std::nullopt);
}

TEST(ScorePane, StaffInputCaptionsAndKeyboardRoom) {
  testing::Workspace w(song());
  const auto captions = chord_labels(w.frame.project(), w.session.score().spans);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0].text, "C");
  EXPECT_EQ(captions[1].text, "Am");
  EXPECT_EQ(captions[1].measure_index, 1u);
  // The offset counts from the start of the caption's own measure: "Am" begins at 3840, exactly
  // where measure 1 does.
  EXPECT_EQ(captions[1].offset, 0u);

  const struct {
    std::uint16_t zoom;
    float factor;
  } zooms[] = {{1000, 1.0f}, {500, 0.5f}, {1250, 1.25f}};
  for (const auto& z : zooms) {
    // The state keeps the zoom in thousandths, so 1250 reaches the staff as a factor of 1.25.
    w.state.score_zoom = z.zoom;
    const staff::StaffView v = score_staff_view(w.frame, w.state, {});
    EXPECT_EQ(v.zoom_set, 1u);
    EXPECT_FLOAT_EQ(v.zoom, z.factor);
  }
  // The cursor in the second bar, the focused note's event for the painter.
  w.frame.playhead_seconds = 2.5;
  w.state.focused_note = w.frame.project().notes[1].id;
  w.state.score_follow = false;
  staff::StaffView v = score_staff_view(w.frame, w.state, {});
  EXPECT_TRUE(v.cursor_present);
  EXPECT_EQ(v.cursor_span, 1u);
  // 2.5 s is tick 4800, which lies in measure 1 between 3840 and 7680.
  EXPECT_EQ(v.cursor_tick, 4800u);
  EXPECT_EQ(v.menu_note, w.session.score().event_of_note(*w.state.focused_note));
  EXPECT_EQ(v.input.ppq, 960u);
  EXPECT_TRUE(v.keep_in_view);  // a selected note while stopped
  // Once playing, the focused note no longer holds the view; the follow flag alone decides. So the
  // view is let go with follow off and kept with it on.
  w.frame.mix.playing = true;
  EXPECT_FALSE(score_staff_view(w.frame, w.state, {}).keep_in_view);
  w.state.score_follow = true;
  EXPECT_TRUE(score_staff_view(w.frame, w.state, {}).keep_in_view);

  const struct {
    float height;
    bool fits;
  } rooms[] = {{28 + 18 + 250, true}, {28 + 18 + 249.5f, false}, {1000, true}};
  // The keyboard needs 28, the 18 passed in and 250 for the rest, 296 together. Exactly 296 fits
  // and 295.5 does not.
  for (const auto& r : rooms) EXPECT_EQ(keyboard_fits(r.height, 18), r.fits) << r.height;
}

// The whole pane in a harness with the kit's and the music font.
struct Pane {
  // Fonts are registered before the first frame so that texts and music glyphs can be laid out in
  // it. Accessibility is switched on because node() and click() find widgets by their labels.
  explicit Pane(ui::Vec2 size_, ostrel::ThemeMode mode_ = ostrel::ThemeMode::Dark)
      : size(size_), h(size_), mode(mode_) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    staff::score_music_font(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  void frame() {
    actions.clear();
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(mode, ui.ctx());
      show_score_view(ui, w.frame, w.state, actions);
    });
    // Kept across frames for pixels(), since the last output alone would lack glyph images sent
    // earlier.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                                static_cast<std::uint32_t>(size.y),
                                                theme.background);
  }
  const ui::AccessNode* node(std::string_view label) const { return h.access_node_by_label(label); }
  // Places the click on the node from the last frame and draws nothing itself. The caller must
  // step a frame afterwards to see the effect.
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
  }
  ui::Vec2 size;
  ui::Harness h;
  ostrel::ThemeMode mode;
  testing::Workspace w{song()};
  ActionList actions;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

// Pixels of `rect` that differ from `colour` by more than 40 in red.
std::size_t inked(const ostrel::testing::FramePixels& px, ui::Rect rect, std::uint8_t colour) {
  // The bounds are cut to whole pixels and the far edges are left out, so a rectangle may end at
  // the picture's full width, as 1100 does below.
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x)
      n += std::abs(int(px.at(x, y)[0]) - int(colour)) > 40;
  return n;
}

TEST(ScorePane, PaintsInspectorStripStaffAndKeyboard) {
  Pane pane({1100, 620});
  // The inspector row needs a focused note; the selection is set to match it.
  pane.w.state.focused_note = pane.w.frame.project().notes[0].id;
  pane.w.state.selection = {*pane.w.state.focused_note};
  pane.w.state.keyboard_strip_shown = true;
  pane.w.frame.playhead_seconds = 0.5;
  for (int i = 0; i < 3; ++i) pane.frame();
  EXPECT_TRUE(pane.actions.empty());
  const auto px = pane.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-score-pane.png"));
  // The inspector names the note and its confidence; the strip its chord and split.
  for (const char* label : {"C4", "Upper staff", "88%", "C", "Split C4", "Keyboard"})
    EXPECT_NE(pane.node(label), nullptr) << label;
  // Text is inked in the inspector row and the strip, notes on the staff, keys below.
  const ui::Color32 fill = inspector_fill(pane.theme);
  // Each area is compared with its own ground: the inspector with its fill, the strip with the
  // background, the staff with the surface. Against the wrong ground, the bare area itself could
  // count as ink.
  EXPECT_GT(inked(px, {{8, 6}, {120, 30}}, fill.r), 30u);
  EXPECT_GT(inked(px, {{0, 40}, {300, 66}}, pane.theme.background.r), 30u);
  EXPECT_GT(inked(px, {{0, 80}, {1100, 500}}, pane.theme.surface.r), 500u);
  // The 52 white keys share the width less 3 points at either side, about 21.04 each. C4 has 23
  // white keys below it, so the sample at x 488 is just inside its left edge.
  const float white = (1100 - 6) / 52.0f;
  const auto key = px.at(static_cast<std::uint32_t>(3 + 23 * white + 2), 585);
  EXPECT_NEAR(key[0], pane.theme.accent.r, 4);  // C4 sounds at 0.5 s
}

TEST(ScorePane, LightPaperFillsThePaneAndTheCapturePageNamesItsChord) {
  Pane pane({900, 600}, ostrel::ThemeMode::Light);
  pane.w.frame.page_mode = 1;
  pane.w.frame.playhead_seconds = 2.5;  // inside "Am"
  for (int i = 0; i < 3; ++i) pane.frame();
  const auto px = pane.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-score-pane-light.png"));
  // The short score's paper still reaches the bottom of the pane.
  for (const std::uint32_t y : {120u, 590u}) {
    const auto paper = px.at(880, y);
    EXPECT_EQ(paper[0], 255) << y;
    EXPECT_EQ(paper[2], 255) << y;
  }
  // No button on the capture page, but the chord's label is inked in the strip.
  EXPECT_EQ(pane.node("Am"), nullptr);
  EXPECT_GT(inked(px, {{0, 4}, {60, 26}}, pane.theme.background.r), 10u);
}

TEST(ScorePane, StripRequestsAndTheirLimits) {
  struct Case {
    const char* name;
    float width;
    std::uint32_t page;
    bool job;
    const char* click;
    bool chord_target, split_request, badge, chord_button;
  };
  // A job leaves the chord button in place but makes its click do nothing. The split badge shows
  // at 1100 and is gone at 1039, while the chord button stays. On the capture page both are
  // missing.
  const Case cases[] = {
      {"chord button", 1100, kWorkspacePage, false, "C", true, false, true, true},
      {"during a job", 1100, kWorkspacePage, true, "C", false, false, true, true},
      {"split badge", 1100, kWorkspacePage, false, "Split C4", false, true, true, true},
      {"narrow", 1039, kWorkspacePage, false, nullptr, false, false, false, true},
      {"capture page", 1100, 1, false, nullptr, false, false, false, false},
  };
  for (const Case& c : cases) {
    Pane pane({c.width, 500});
    pane.w.frame.page_mode = c.page;
    if (c.job) pane.w.frame.job = JobStatus{0.3, 3, true};
    // 1 s is tick 1920, inside "C"; the chord target below must carry that tick and not the start
    // of the chord.
    pane.w.frame.playhead_seconds = 1.0;
    pane.frame();
    pane.frame();
    EXPECT_EQ(pane.node("Split C4") != nullptr, c.badge) << c.name;
    const ui::AccessNode* chord = pane.node("C");
    // The role is checked as well, so a plain text with the same label does not count as a button.
    EXPECT_EQ(chord != nullptr && chord->role == ui::Role::button, c.chord_button) << c.name;
    if (c.click) {
      pane.click(c.click);
      pane.frame();
    }
    // The strip leaves its requests in the state, for the chord editor and the split editor, and
    // the action list stays empty even after a click.
    EXPECT_EQ(pane.w.state.chord_edit.has_value(), c.chord_target) << c.name;
    if (c.chord_target) { EXPECT_EQ(*pane.w.state.chord_edit, (ChordEdit{1920, "C"})) << c.name; }
    EXPECT_EQ(pane.w.state.split_editor_requested, c.split_request) << c.name;
    EXPECT_TRUE(pane.actions.empty()) << c.name;
  }
  // With too little room the keyboard toggle is off and disabled whatever the flag.
  Pane low({1100, 280});
  low.w.state.keyboard_strip_shown = true;
  low.frame();
  low.frame();
  const ui::AccessNode* toggle = low.node("Keyboard");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->enabled);
  EXPECT_NE(toggle->selected, std::optional<bool>(true));
  low.click("Keyboard");
  low.frame();
  // The click on the disabled toggle leaves the stored wish alone. A lack of room hides the
  // keyboard without forgetting the choice.
  EXPECT_TRUE(low.w.state.keyboard_strip_shown);
  // Score chords flips twice back.
  low.click("Score chords");
  low.frame();
  EXPECT_FALSE(low.w.state.chords_shown);
  // Moves the clock on so that the two clicks on the same spot are a second apart.
  low.h.advance(1.0);
  low.click("Score chords");
  low.frame();
  EXPECT_TRUE(low.w.state.chords_shown);
}

TEST(ScorePane, InspectorQueuesAStaffChangeAtOnceAndHoldsADrag) {
  Pane pane({1100, 500});
  // A copy, so the later checks compare with the note as it was before any edit. The test never
  // applies the queued actions, and the project keeps its C4 throughout.
  const Note stored = pane.w.frame.project().notes[0];
  pane.w.state.focused_note = stored.id;
  pane.w.state.selection = {stored.id};
  pane.frame();
  pane.frame();
  EXPECT_TRUE(pane.actions.empty());

  // Dragging the pitch: the copy is pending and nothing is queued until the drag ends.
  const ui::AccessNode* pitch = pane.node("C4");
  ASSERT_NE(pitch, nullptr);
  const ui::Vec2 at = pitch->bounds.center();
  pane.h.move_to(at);
  pane.h.press();
  pane.frame();
  // Four steps of 4 points make 16 in all, and the pitch rises by 4, from 60 to 64. Checking after
  // each frame matters because frame() clears the list, and an action pushed halfway would be gone
  // by the end.
  for (int i = 1; i <= 4; ++i) {
    pane.h.move_to({at.x + 4.0f * static_cast<float>(i), at.y});
    pane.frame();
    EXPECT_TRUE(pane.actions.empty());
  }
  ASSERT_TRUE(pane.w.state.pending_note_edit);
  EXPECT_EQ(pane.w.state.pending_note_edit->note.pitch, 64);
  // The project still holds 60 here: while the drag lasts, the new pitch exists in the pending
  // copy alone.
  EXPECT_EQ(pane.w.frame.project().notes[0].pitch, 60);
  pane.h.release();
  pane.frame();
  // The release turns the pending copy into a single UpdateNote and clears it. Were it kept, the
  // same edit could be queued again.
  EXPECT_FALSE(pane.w.state.pending_note_edit);
  ASSERT_EQ(pane.actions.size(), 1u);
  EXPECT_EQ(pane.actions[0].tag, Tag::UpdateNote);
  EXPECT_EQ(pane.actions[0].note.pitch, 64);
  EXPECT_EQ(pane.actions[0].note.start, stored.start);

  // Choosing the other staff queues the update in the frame of the choice.
  pane.h.advance(1.0);
  pane.frame();
  // The first click opens the choice on the current staff's name. The two frames after it let the
  // list appear, so that its other entry can be found by label.
  pane.click("Upper staff");
  pane.frame();
  pane.frame();
  pane.click("Lower staff");
  pane.frame();
  ASSERT_EQ(pane.actions.size(), 1u);
  EXPECT_EQ(pane.actions[0].tag, Tag::UpdateNote);
  EXPECT_EQ(pane.actions[0].note.hand, Hand::Left);
  // A staff choice is finished at once, so unlike the drag it leaves no pending copy behind.
  EXPECT_FALSE(pane.w.state.pending_note_edit);
}

TEST(ScorePane, InspectorShowsNoConfidenceForPlayedNotesAndNoRowWithoutANote) {
  Pane pane({1100, 500});
  pane.w.state.focused_note = pane.w.frame.project().notes[1].id;  // no confidence
  pane.frame();
  pane.frame();
  EXPECT_NE(pane.node("E3"), nullptr);
  // 88% is the confidence of the other note, so finding it here would mean a value was carried
  // over.
  EXPECT_EQ(pane.node("88%"), nullptr);
  // A focused note the project no longer has drops the pending edit and the row.
  pane.w.state.focused_note = 999;
  // The pending edit is set by hand for the same missing id, so that the test can see it being
  // dropped.
  pane.w.state.pending_note_edit = PendingNoteEdit{999, Note{}};
  pane.frame();
  EXPECT_FALSE(pane.w.state.pending_note_edit);
  // "Lower staff" was the E3's staff in the row above, and its absence shows that the row is gone.
  EXPECT_EQ(pane.node("Lower staff"), nullptr);
}

// In every language the pane's texts (inspector, strip, score options, keyboard badges)
// are inked and stay inside a 1100-point pane; the pictures are the proof sheets.
TEST(ScorePane, EveryLanguageFitsItsTextsInThePane) {
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    const Language language = *Language::from_byte(static_cast<std::uint8_t>(l));
    // 360 points of height leave room for the keyboard, whose badges are among the texts to fit.
    Pane pane({1100, 360});
    pane.w.state.language = language;
    pane.w.state.focused_note = pane.w.frame.project().notes[0].id;
    pane.w.state.selection = {*pane.w.state.focused_note};
    pane.w.state.keyboard_strip_shown = true;
    pane.w.frame.playhead_seconds = 0.5;
    const ui::FrameOutput& first =
        pane.h.step([&](ui::Ui& ui) { ostrel::store_language(ui.ctx(), language); });
    // This step ran outside Pane::frame(), which gathers textures by itself. Its images have to be
    // taken over by hand, or the picture would lack whatever was uploaded in that first step.
    pane.textures = first.textures.set;
    for (int i = 0; i < 3; ++i) pane.frame();
    const auto px = pane.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, "dovrel-score-pane-" + std::string(language.code()) + ".png"));
    ASSERT_TRUE(pane.out.accessibility);
    std::size_t labelled = 0;
    for (const ui::AccessNode& n : pane.out.accessibility->nodes) {
      // Nodes without a text or a width show nothing that could stick out, and they must not help
      // to reach the count below either.
      if (!n.label || n.label->empty() || n.bounds.width() <= 0) continue;
      ++labelled;
      // Half a point of slack allows for rounding in the layout; a text that really overruns the
      // 1100 points fails and is named with its language.
      EXPECT_LE(n.bounds.max.x, 1100.5f) << language.code() << ": " << *n.label;
    }
    // Guards the loop above, which would pass with no labelled nodes at all.
    EXPECT_GE(labelled, 12u) << language.code();
    const ui::Color32 fill = inspector_fill(pane.theme);
    EXPECT_GT(inked(px, {{8, 6}, {400, 30}}, fill.r), 60u) << language.code();
    EXPECT_GT(inked(px, {{800, 40}, {1100, 66}}, pane.theme.background.r), 60u) << language.code();
  }
}

}  // namespace
}  // namespace dovrel
