// The workspace page's mixer and waveform panes: listen presets and strips, the strip
// commands, the wheel filter, and the painted panes driven by the pointer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/mixer.h"
#include "views/workspace/theme.h"
#include "views/workspace/waveform.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// Two notes and two chords at 120 BPM, 960 PPQ (0.5 s a beat): C over 0..2 s, Am 2..4 s.
Project song() {
  // At 1920 ticks a second the first note lasts from 0 to 0.5 s. The second reuses `a`, keeps its
  // pitch and velocity, and runs from 3.5 to 4 s (6720 to 7680), ending together with Am.
  Project p("mix");
  Note a;
  a.start = 0;
  a.end = 960;
  a.pitch = 60;
  a.velocity = 100;
  p.push_note(a);
  a.start = 6720;
  a.end = 7680;
  p.push_note(a);
  p.chords.push_back({0, 3840, "C", 0.9f});
  p.chords.push_back({3840, 7680, "Am", 0.9f});
  p.normalize();
  return p;
}

// A sine of amplitude 0.5 at 0.05 radians a sample, about 64 Hz at this rate. It gives the meters
// and the waveform something to show, which silence would not.
Track take(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 8000));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * i);
  return Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), 8000));
}

// Fills all three track slots, which the mixer takes as a separated session; each take is as long
// as the two chords.
Session::Tracks stems() {
  return {take(4), take(4), take(4)};
}

const ostrel::Catalog kEnglish = dovrel_catalog(ostrel::Language::English);

// Keeps the order, so a comparison checks which actions were queued and in what sequence, without
// their values.
std::vector<Tag> tags(const ActionList& actions) {
  std::vector<Tag> out;
  for (const WorkspaceAction& a : actions) out.push_back(a.tag);
  return out;
}

// Presets are enabled by the audio the session holds, while the selected one is found by comparing
// the mix with their patterns. With notes alone just the last preset is enabled, and a new mix
// already matches it.
TEST(Mixer, PresetsFollowWhatTheSessionHolds) {
  const Session notes_only(song());
  const Session separated(song(), stems());
  MonitorMix stem_mix;
  stem_mix.apply_preset(ListenPreset::Recording, true);
  MonitorMix soloed;
  // A solo overrides the mutes, so although these are still those of the new mix, no preset counts
  // as selected.
  soloed.solo = 3;
  struct Case {
    const char* name;
    const Session* session;
    MonitorMix mix;
    // Follows the order of the preset segments on screen, not the channel numbers used by `muted`
    // and `solo`.
    std::array<bool, 5> enabled;  // display order
    std::optional<std::size_t> selected;
  };
  const Case cases[] = {
      {"notes, no audio, new mix",
       &notes_only,
       MonitorMix{},
       {false, false, false, false, true},
       4},
      {"separated, recording pattern", &separated, stem_mix, {true, true, true, true, true}, 0},
      {"a solo selects none",
       &notes_only,
       soloed,
       {false, false, false, false, true},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const ListenSegments s = listen_preset_segments(*c.session, c.mix, kEnglish);
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_EQ(s.segments[i].enabled, c.enabled[i]) << c.name << i;
    EXPECT_EQ(s.selected, c.selected) << c.name;
  }
  // The stem takes the recording's slot once separated; Original then plays stem and backing.
  EXPECT_EQ(mixer_slots(notes_only)[0], 0);
  EXPECT_EQ(mixer_slots(separated)[0], 1);
  // Indexed by channel: 0 is the original and 3 the score, both muted, while stem, backing and
  // click stay open. Together stem and backing stand in for the recording, so leaving channel 0
  // open as well would double it.
  EXPECT_EQ(stem_mix.muted, (std::array<bool, 5>{true, false, false, true, false}));
  EXPECT_EQ(stem_mix.solo, MonitorMix::kNoSolo);
  EXPECT_EQ(kEnglish.text(channel_look(separated, {}, MixerChannel::Piano).label_key), "Piano");
}

// The score's colour depends on the theme, the original's is the theme's accent, and availability
// on the session alone. Without audio only channels 3 and 4, score and click, can be used, in both
// themes.
TEST(Mixer, StripsShowAvailabilityAndColours) {
  const Session notes_only(song());
  ui::Harness h;
  for (const auto& [mode, score] :
       {std::pair{ostrel::ThemeMode::Dark, ui::Color32::from_rgb(112, 168, 226)},
        std::pair{ostrel::ThemeMode::Light, ui::Color32::from_rgb(46, 108, 178)}}) {
    const ostrel::Theme theme = product_theme(h.ctx(), mode);
    EXPECT_EQ(channel_look(notes_only, theme, MixerChannel::Score).colour, score);
    EXPECT_EQ(channel_look(notes_only, theme, MixerChannel::Original).colour, theme.accent);
    const std::array<bool, 5> available{false, false, false, true, true};
    for (std::uint8_t c = 0; c < 5; ++c)
      EXPECT_EQ(channel_look(notes_only, theme, MixerChannel(c)).available, available[c]) << int(c);
  }
}

// The flags read gain changed, solo pressed, mute pressed, and the commands come out in that same
// order. On the click strip a press on mute becomes the metronome toggle.
TEST(Mixer, StripCommandsAndSizes) {
  struct Case {
    const char* name;
    MixerChannel channel;
    StripFlags flags;
    std::vector<Tag> tags;
  };
  const Case cases[] = {
      {"click mute is the metronome",
       MixerChannel::Click,
       {false, false, true},
       {Tag::ToggleMetronome}},
      {"all three in order",
       MixerChannel::Backing,
       {true, true, true},
       {Tag::SetChannelGain, Tag::ToggleSolo, Tag::ToggleMute}},
      {"nothing changed", MixerChannel::Score, {}, {}},
  };
  for (const Case& c : cases) {
    ActionList out;
    strip_commands(c.channel, 0.5f, c.flags, out);
    EXPECT_EQ(tags(out), c.tags) << c.name;
    // The metronome toggle is left out because it concerns no channel; every other command must
    // name its strip in `kind`.
    for (const WorkspaceAction& a : out)
      if (a.tag != Tag::ToggleMetronome) {
        EXPECT_EQ(a.kind, static_cast<std::uint8_t>(c.channel));
      }
  }
  // 100 is too narrow for five strips, so the width stops at 56. At 516 five strips of 100 leave
  // 16 over. A height that isn't a number ends at the minimum, like one that is too low.
  EXPECT_EQ(mixer_strip_size(100, 50).width, 56);    // narrow: scrolls
  EXPECT_EQ(mixer_strip_size(100, 50).height, 108);  // low
  EXPECT_EQ(mixer_strip_size(516, 300).width, 100);
  EXPECT_EQ(mixer_strip_size(NAN, NAN).height, 108);
}

// Starts with a level to show at 1 s and changes one condition at a time, so each result has a
// single cause: stopped gives 0, playing gives a level, and a solo elsewhere gives 0 again.
TEST(Mixer, MetersRestWhileStopped) {
  testing::Workspace w(song(), stems());
  // Keyed by channel number, 0 for the original and 3 for the score. The frame holds only a
  // pointer to it, so it must live as long as the calls that read the meters.
  ChannelTracks levels{{0, take(4)}, {3, take(4)}};
  w.frame.channel_levels = &levels;
  w.frame.playhead_seconds = 1;
  // Clears every mute, so that the first 0 can come only from the transport being stopped.
  w.frame.mix.muted = {false, false, false, false, false};
  EXPECT_EQ(channel_meter_level(w.frame, MixerChannel::Original), 0);
  w.frame.mix.playing = true;
  EXPECT_GT(channel_meter_level(w.frame, MixerChannel::Original), 0);
  w.frame.mix.solo = 3;
  EXPECT_EQ(channel_meter_level(w.frame, MixerChannel::Original), 0);
}

// Modifiers and phase have defaults, so a bare call is a plain wheel turn in its moving phase, the
// usual case for the filter.
ui::Event wheel(ui::Vec2 d, ui::Modifiers m = {}, ui::WheelPhase phase = ui::WheelPhase::moving) {
  ui::Event e = ui::Event::of(ui::EventKind::wheel);
  e.delta = d;
  e.modifiers = m;
  e.wheel_phase = phase;
  return e;
}

// Each line zooms by 1.18, capped at 12 lines, so 30 lines give about 7.29 and not 143. Scrolling
// counts 40 points a line: 30 lines make 1200, 2 make 80. The larger axis decides between the two
// unless Ctrl forces zoom or Shift forces scroll. An event left alone yields the neutral factor 1
// and delta 0.
TEST(Waveform, WheelFilterTakesWhatItReads) {
  const ui::Rect ref{{0, 0}, {400, 100}};
  const ui::Modifiers ctrl = ui::Modifiers::command_only(), shift = ui::Modifiers::shift_only();
  struct Case {
    const char* name;
    ui::Event event;
    double factor;
    float delta;
    bool taken;
  };
  const Case cases[] = {
      {"30 lines zoom at most 12", wheel({0, 30}), std::pow(1.18, 12), 0, true},
      {"shift scrolls", wheel({0, 30}, shift), 1, 1200, true},
      {"ctrl zooms the larger x too", wheel({50, -1}, ctrl), 1 / 1.18, 0, true},
      {"sideways scrolls", wheel({2, 1}), 1, 80, true},
      {"a pinch", ui::Event::zoom_event(1.5f, {}), 1.5, 0, true},
      {"an ended phase is left", wheel({0, 3}, {}, ui::WheelPhase::ended), 1, 0, false},
      {"not finite is left", wheel({0, NAN}), 1, 0, false},
      {"a zoom of infinity is left", ui::Event::zoom_event(INFINITY, {}), 1, 0, false},
  };
  for (const Case& c : cases) {
    // The event under test sits between a key and a text event. The filter has to remove just the
    // one it used and leave both neighbours in their order for other widgets.
    std::vector<ui::Event> events{ui::Event::key_event(ui::Key::space, true), c.event,
                                  ui::Event::text_event("x")};
    const WheelZoom z = wheel_zoom_filter(events, 40, ref);
    EXPECT_NEAR(z.factor, c.factor, 1e-9) << c.name;
    EXPECT_FLOAT_EQ(z.delta, c.delta) << c.name;
    ASSERT_EQ(events.size(), c.taken ? 2u : 3u) << c.name;
    EXPECT_EQ(events.front().kind, ui::EventKind::key) << c.name;
    EXPECT_EQ(events.back().kind, ui::EventKind::text) << c.name;
  }
}

// Phases 0 to 4 show a card; phase 5 and a missing job don't.
TEST(Waveform, JobsLaneTextsAndConversions) {
  EXPECT_FALSE(job_shows_card(std::nullopt));
  for (std::uint8_t phase = 0; phase <= 5; ++phase)
    EXPECT_EQ(job_shows_card(JobStatus{0.5, phase, false}), phase < 5) << int(phase);
  EXPECT_EQ(kEnglish.text(waveform_placeholder_key(Project("empty"))),
            "Drop audio, MIDI or a Dovrel project");
  EXPECT_EQ(kEnglish.text(waveform_placeholder_key(song())), "Score timeline");
  // Converting a negative, NaN or too large double straight to an unsigned integer is undefined in
  // C++, so these inputs are held to 0 or the maximum first. Ordinary values are cut, not rounded:
  // 1234.5 ms gives 1234.
  EXPECT_EQ(saturating_ms(-1), 0u);
  EXPECT_EQ(saturating_ms(NAN), 0u);
  EXPECT_EQ(saturating_ms(1e300), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_ms(1.2345), 1234u);
  // The zone takes the right 112 points and 26 in height, starting 2 below the top. It is the same
  // for a lane 100 high and one 30 high.
  EXPECT_EQ(zoom_overlay_zone({{0, 10}, {500, 110}}), (ui::Rect{{388, 12}, {500, 38}}));
  EXPECT_EQ(zoom_overlay_zone({{0, 10}, {500, 40}}), (ui::Rect{{388, 12}, {500, 38}}));
  EXPECT_EQ(waveform_lane_height(100, 18), 32);
}

// A pane in a harness with the kit's fonts, drawn by `view`.
struct Pane {
  using View = std::function<void(ui::Ui&, const WorkspaceFrameInput&, EditorState&, ActionList&)>;
  // Members are built in the order they are declared: `size` before the harness that uses it. By
  // default the pane shows song() without audio.
  Pane(ui::Vec2 size_, View view_, Session::Tracks tracks = {}, Project p = song())
      : size(size_), h(size_), view(view_), w(std::move(p), std::move(tracks)) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  // Clears the actions before drawing, so a test that checks a click has to look after the first
  // frame that follows it.
  void frame() {
    actions.clear();
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(mode, ui.ctx());
      view(ui, w.frame, w.state, actions);
    });
    // Gathers the texture changes of all frames, since the last frame alone may not bring the
    // atlas its text needs.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  // Paints the last frame as it is; no input is handled and no action queued.
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                                static_cast<std::uint32_t>(size.y),
                                                theme.background);
  }
  // Searches the tree of the last frame and gives null when the label isn't there, so tests check
  // it before using its bounds.
  const ui::AccessNode* node(std::string_view label) const { return h.access_node_by_label(label); }
  ui::Vec2 size;
  ui::Harness h;
  View view;
  // Read in every frame; a test that wants the light theme sets it before the first one.
  ostrel::ThemeMode mode = ostrel::ThemeMode::Dark;
  testing::Workspace w;
  ActionList actions;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

// Pixels of `rect` whose red differs from `colour`'s by more than 40.
std::size_t inked(const ostrel::testing::FramePixels& px, ui::Rect rect, ui::Color32 colour) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x)
      n += std::abs(int(px.at(x, y)[0]) - int(colour.r)) > 40;
  return n;
}

TEST(Mixer, PaintedPaneQueuesStripActions) {
  for (const ostrel::ThemeMode mode : {ostrel::ThemeMode::Dark, ostrel::ThemeMode::Light}) {
    Pane pane({520, 320}, mixer_channels_panel, stems());
    pane.mode = mode;
    for (int i = 0; i < 3; ++i) pane.frame();
    // Drawing alone must queue nothing; otherwise a pane at rest would send commands in every
    // frame.
    EXPECT_TRUE(pane.actions.empty());
    const auto px = pane.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, mode == ostrel::ThemeMode::Dark ? "dovrel-mixer.png" : "dovrel-mixer-light.png"));
    for (const char* label : {"Original", "No Keys", "+Score", "Score"})
      EXPECT_NE(pane.node(label), nullptr) << label;
    // The split follows the layout: the presets fill the top 24 px and the strips begin below 30,
    // so each check fails on its own part.
    EXPECT_GT(inked(px, {{0, 0}, {520, 24}}, pane.theme.background), 200u);     // preset labels
    EXPECT_GT(inked(px, {{0, 30}, {520, 320}}, pane.theme.background), 2000u);  // strips
  }
  // Mute on the click strip is the metronome's switch; a preset click applies it.
  Pane pane({520, 320}, mixer_channels_panel, stems());
  for (int i = 0; i < 2; ++i) pane.frame();
  const ui::AccessNode* preset = pane.node("No Keys");
  ASSERT_NE(preset, nullptr);
  // One frame handles the click, and its actions are read before another frame clears them.
  pane.h.click_at(preset->bounds.center());
  pane.frame();
  ASSERT_EQ(tags(pane.actions), std::vector<Tag>{Tag::ApplyListenPreset});
  EXPECT_EQ(pane.actions[0].kind, static_cast<std::uint8_t>(ListenPreset::Backing));
}

TEST(Mixer, PreviewPatchChooser) {
  Pane pane({400, 300}, [](ui::Ui& ui, const WorkspaceFrameInput& f, EditorState& s,
                           ActionList& a) { preview_patch_select(ui, f, s, a); });
  pane.w.frame.preview_patch = 7;  // out of range: the first option shows
  for (int i = 0; i < 2; ++i) pane.frame();
  const ui::AccessNode* trigger = pane.node("Acoustic piano");
  ASSERT_NE(trigger, nullptr);
  // The trigger shows the widest label whole: it keeps 10 px before its text and
  // 30 px for the chevron.
  for (const char* label : {"Acoustic piano", "Electric piano", "Synth keys"}) {
    // Measured in the same size and font family, without a wrap width, so the result is the
    // label's full length on one line.
    const float text =
        pane.h.ctx().layout_text(label, ui::FontId{13.0f, "proportional"}, {}, INFINITY)->size.x;
    EXPECT_GE(trigger->bounds.width() - 40.0f, text) << label;
  }
  pane.h.click_at(trigger->bounds.center());
  // The list opens after the click, so its options are looked up only once a few frames have
  // brought them into the access tree.
  for (int i = 0; i < 3; ++i) pane.frame();
  const ui::AccessNode* synth = pane.node("Synth keys");
  ASSERT_NE(synth, nullptr);
  pane.h.click_at(synth->bounds.center());
  pane.frame();
  ASSERT_EQ(tags(pane.actions), std::vector<Tag>{Tag::SetPreviewPatch});
  // The position of the option counted from 0: Synth keys is the third.
  EXPECT_EQ(pane.actions[0].kind, 2);
}

// Runs several gestures on one pane. Each ends with a release and a frame that handles it, so the
// next one starts with the button up.
TEST(Waveform, SeekLoopAndOverlay) {
  Pane pane({600, 240}, show_waveform_view, {take(8), std::nullopt, std::nullopt});
  for (int i = 0; i < 2; ++i) pane.frame();
  const auto px = pane.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-waveform.png"));
  // Stops at x = 480 because the zoom overlay starts at 600 - 112 = 488 and its buttons would
  // count as ink too.
  EXPECT_GT(inked(px, {{0, 0}, {480, 150}}, pane.theme.background), 1000u);   // the take
  EXPECT_GT(inked(px, {{0, 150}, {600, 200}}, pane.theme.background), 100u);  // ruler, chords

  // A held press on the lane seeks every frame; inside the overlay nothing happens.
  pane.h.move_to({100, 80});
  pane.h.press();
  // Only the second frame's actions are left to check. A pane that sought on the press alone would
  // have an empty list here.
  pane.frame();
  pane.frame();
  EXPECT_EQ(tags(pane.actions), std::vector<Tag>{Tag::Seek});
  pane.h.release();
  pane.frame();
  // Inside the overlay zone, which covers x from 488 and y from 2 to 28 on this pane.
  pane.h.move_to({560, 20});
  pane.h.press();
  pane.frame();
  EXPECT_TRUE(pane.actions.empty());
  pane.h.release();
  pane.frame();

  // A Shift-drag: too short, then long enough; the release ends the anchor.
  pane.h.set_modifiers(ui::Modifiers::shift_only());
  pane.h.move_to({100, 80});
  pane.h.press();
  pane.frame();
  // The pointer hasn't moved yet, so there is no loop to set, but the anchor already remembers
  // where the drag began.
  EXPECT_TRUE(pane.actions.empty());
  EXPECT_TRUE(pane.w.state.loop_anchor.active);
  pane.h.move_to({300, 80});
  pane.frame();
  ASSERT_EQ(tags(pane.actions), std::vector<Tag>{Tag::SetLoop});
  EXPECT_LT(pane.actions[0].seconds, pane.actions[0].end_seconds);
  pane.h.release();
  pane.frame();
  EXPECT_FALSE(pane.w.state.loop_anchor.active);
  // The harness keeps modifiers until they are changed, so Shift is lifted before going on.
  pane.h.set_modifiers({});

  // Zoom out is disabled at zoom 1, zoom in once the span is 0.4 s or less.
  const std::string out_label(ostrel::kit_text(ostrel::Language::English, "zoom.out"));
  const std::string in_label(ostrel::kit_text(ostrel::Language::English, "zoom.in"));
  ASSERT_NE(pane.node(out_label), nullptr);
  EXPECT_FALSE(pane.node(out_label)->enabled);
  EXPECT_TRUE(pane.node(in_label)->enabled);
  pane.w.state.piano_roll.zoom = 40;  // a 16 s project: 0.4 s
  pane.frame();
  EXPECT_TRUE(pane.node(out_label)->enabled);
  EXPECT_FALSE(pane.node(in_label)->enabled);
}

// The zoom comes first: at zoom 1 the whole project is in view, and the scroll check needs a
// window smaller than the project to move in.
TEST(Waveform, WheelZoomsTheSharedWindowAndLeavesTheRest) {
  Pane pane({600, 240}, show_waveform_view, {take(8), std::nullopt, std::nullopt});
  pane.frame();
  // The wheel acts where the pointer is, so it is placed over the lane before the first turn.
  pane.h.move_to({300, 80});
  pane.h.wheel({0, 30});
  pane.frame();
  // 1.18 to the power 12 is about 7.29. The state holds a float, hence the wider tolerance than in
  // the filter's own test.
  EXPECT_NEAR(pane.w.state.piano_roll.zoom, std::pow(1.18, 12), 1e-3);
  pane.h.set_modifiers(ui::Modifiers::shift_only());
  const float scroll = pane.w.state.piano_roll.scroll;
  pane.h.wheel({0, -3});
  pane.frame();
  EXPECT_GT(pane.w.state.piano_roll.scroll, scroll);
  // An open dialog keeps the wheel away.
  pane.h.set_modifiers({});
  pane.w.state.settings_open = true;
  const float zoom = pane.w.state.piano_roll.zoom;
  pane.h.wheel({0, -3});
  pane.frame();
  // Compared exactly, since with a dialog open the value must not be touched at all.
  EXPECT_EQ(pane.w.state.piano_roll.zoom, zoom);
}

// A primary click seeks to the start of the chord under the pointer, and a secondary click opens
// an edit at the clicked tick. If the chord began before the visible window, the seek goes to the
// window's start, so the view doesn't jump back.
TEST(Waveform, ChordLaneSeeksAndEdits) {
  Pane pane({600, 240}, show_waveform_view);
  for (int i = 0; i < 2; ++i) pane.frame();
  const auto px = pane.pixels();
  // Without audio the lane names the score's timeline.
  EXPECT_GT(inked(px, {{200, 40}, {400, 120}}, pane.theme.background), 50u);
  const float lane_y = 188;  // the chord lane, below the lane (158) and the ruler (22)
  struct Case {
    const char* name;
    float zoom, scroll, x;
    ui::PointerButton button;
    std::optional<double> seek;
    std::optional<ChordEdit> edit;
  };
  // A 16 s project over the lane right of the level scale; at zoom 16 a 1 s window.
  const Case cases[] = {
      {"seek to Am's start", 1, 0, 110, ui::PointerButton::primary, 2.0, std::nullopt},
      {"window start for C", 16, 1 / 15.0f, 300, ui::PointerButton::primary, 1.0, std::nullopt},
      {"right click edits C", 1, 0, 45, ui::PointerButton::secondary, std::nullopt,
       ChordEdit{400, "C"}},
      {"no chord: empty text", 1, 0, 590, ui::PointerButton::secondary, std::nullopt,
       ChordEdit{30208, ""}},
  };
  for (const Case& c : cases) {
    // Clears the edit left by an earlier case, which could otherwise satisfy this one, and lays
    // out a frame in the new window before the click.
    pane.w.state.chord_edit.reset();
    pane.w.state.piano_roll.zoom = c.zoom;
    pane.w.state.piano_roll.scroll = c.scroll;
    pane.frame();
    pane.h.click_at({c.x, lane_y}, c.button);
    pane.frame();
    // Each case sets either `seek` or `edit`, and the branch also checks that the other effect
    // stayed away.
    if (c.seek) {
      ASSERT_EQ(tags(pane.actions), std::vector<Tag>{Tag::Seek}) << c.name;
      EXPECT_NEAR(pane.actions[0].seconds, *c.seek, 1e-3) << c.name;
      EXPECT_FALSE(pane.w.state.chord_edit) << c.name;
    } else {
      EXPECT_TRUE(pane.actions.empty()) << c.name;
      ASSERT_TRUE(pane.w.state.chord_edit) << c.name;
      EXPECT_EQ(pane.w.state.chord_edit->chord, c.edit->chord) << c.name;
      // The clicked tick depends on the exact lane edges, so 400 ticks, about 0.2 s, are allowed
      // either way. The chord's text above must match exactly.
      EXPECT_NEAR(double(pane.w.state.chord_edit->tick), double(c.edit->tick), 400) << c.name;
    }
  }
}

TEST(Waveform, JobCardShowsProgressAndCancels) {
  Pane pane({600, 240}, show_waveform_view);
  // Phase 2 is one of those that show a card, and the pane has no audio, so the card appears over
  // the score timeline.
  pane.w.frame.job = JobStatus{0.4, 2, true};
  for (int i = 0; i < 2; ++i) pane.frame();
  const auto px = pane.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-waveform-job.png"));
  EXPECT_GT(inked(px, {{0, 0}, {600, 150}}, pane.theme.background), 200u);
  const ui::AccessNode* cancel = pane.node("Cancel");
  ASSERT_NE(cancel, nullptr);
  // Cancelling only queues the action; the job in the frame's input stays as it was set.
  pane.h.click_at(cancel->bounds.center());
  pane.frame();
  EXPECT_EQ(tags(pane.actions), std::vector<Tag>{Tag::CancelJob});
}

}  // namespace
}  // namespace dovrel
