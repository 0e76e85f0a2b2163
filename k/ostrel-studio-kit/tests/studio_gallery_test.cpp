// Every studio widget of this library rendered with the kit's real fonts under the
// light and the dark theme, written as "studio-gallery-light.png" and
// "studio-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/studio/analysis/seek_keys.h"
#include "ostrel/studio/mixer_strip/widget.h"
#include "ostrel/studio/piano_roll/content.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ostrel/studio/piano_roll/ruler.h"
#include "ostrel/studio/piano_roll/scrollbar.h"
#include "ostrel/studio/piano_roll/toolbar.h"
#include "ostrel/studio/piano_roll/velocity.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ostrel/studio/waveform_preview/lane.h"
#include "ostrel/studio/waveform_preview/ruler.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "support/gallery.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;

// A drum-like clip: decaying hits over a quieter bed.
const std::vector<float>& clip() {
  // The clip is built on the first call and kept for the life of the program, so both theme
  // renders draw the same samples and a widget may hold a view into them after the call returns.
  static const std::vector<float> s = [] {
    std::vector<float> out(48000);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The phase restarts every 6000 samples, which puts eight hits into the 48000 samples.
      const float t = static_cast<float>(i % 6000) / 6000.0f;
      // The envelope falls from 0.98 at the start of a hit to about 0.082 at its end (0.9 * e^-6
      // is about 0.002, plus the 0.08 bed). It stays below 1, so no sample leaves the -1 to 1
      // range.
      out[i] = (0.9f * std::exp(-6.0f * t) + 0.08f) * std::sin(static_cast<float>(i) * 0.21f);
    }
    return out;
  }();
  return s;
}
// This is a scaled copy and not a measured RMS: 0.6 of the absolute value of the sample at the
// same index. It therefore has the length of clip() and can't rise above the clip's own peaks.
const std::vector<float>& clip_rms() {
  static const std::vector<float> r = [] {
    std::vector<float> out(clip().size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::fabs(clip()[i]) * 0.6f;
    return out;
  }();
  return r;
}
// One non-negative peak per column, without a sign, for the lane widget: 768 entries with a hit
// every 96, so eight hits as in clip().
const std::vector<float>& lane_peaks() {
  static const std::vector<float> p = [] {
    std::vector<float> out(768);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const float t = static_cast<float>(i % 96) / 96.0f;
      // The comparison binds tighter than the conditional, so entries 300 to 329 are exact zeros
      // and the rest follow the decay from 0.95 down to about 0.12. The gap starts 12 entries into
      // the hit that begins at 288 and shows how the lane draws true silence beside a quiet tail.
      out[i] = i >= 300 && i < 330 ? 0.0f : 0.85f * std::exp(-4.0f * t) + 0.1f;
    }
    return out;
  }();
  return p;
}

// A zoomed-out piano roll: thousands of 10 ms notes binned into the dense overview with a
// selected and a playing stretch, three long notes painted on top as plain rectangles.
void dense_roll(ui::Ui& ui, const Theme& t, bool velocity_colors) {
  // Starts are 40 ms apart, so 6000 notes fill the 240 s view: the last one runs from 239.96 to
  // 239.97. The vector is static because building it for each frame would be wasted work and the
  // spans below point into it.
  static const std::vector<RollNote> notes = [] {
    std::vector<RollNote> out;
    for (int i = 0; i < 6000; ++i) {
      RollNote n;
      n.id = static_cast<std::uint64_t>(i);
      n.start = i * 0.04;
      n.end = n.start + 0.01;
      // 7 and 27 share no factor, so the pitches step through all of 41 to 67 before repeating and
      // leave no empty row between them.
      n.pitch = static_cast<std::uint8_t>(41 + (i * 7) % 27);
      // The remainder is at most 107, so velocities run from 20 to 127 and stay within the MIDI
      // range.
      n.velocity = static_cast<std::uint8_t>(20 + (i * 13) % 108);
      out.push_back(n);
    }
    return out;
  }();
  // At 440 points for 240 s a 10 ms note is about 0.02 points wide and some 13 notes start within
  // a single point. That density is what makes drawing them one by one pointless here.
  const ui::Rect cell = ui.allocate_space({440.0f, 120.0f});
  RollGeometry g;
  g.row_height = 4.0f;
  // The grid rect covers all 128 pitches, 512 points at 4 points a row, with pitch 0 at the
  // bottom. Pushing its lower edge 160 points below the cell leaves pitches 40 to 69 in the 120
  // points that show, one or more rows clear of the notes at 41 to 67.
  const float bottom = cell.max.y + 40.0f * g.row_height;  // pitch 40 is the lowest row shown
  g.grid_rect = {{cell.min.x, bottom - 128.0f * g.row_height}, {cell.max.x, bottom}};
  g.view_span = 240.0;
  g.duration = 240.0;
  // The grid rect is far taller than the cell, so everything is drawn through a painter clipped to
  // the cell. Without the clip, rows outside it could paint over neighbouring cells.
  const ui::Painter painter = ui.painter().with_clip_rect(cell);
  painter.rect_filled(cell, {}, t.surface);
  const auto plan = overview_plan(NoteSource(std::span<const RollNote>(notes)), g, painter);
  // The plan is optional. When there is none the cell keeps its plain surface fill and nothing
  // else, which is how a refused plan would look in the picture.
  if (!plan) return;
  RollOverview overview(*plan, painter, g);
  for (const RollNote& n : notes) {
    NoteDraw d;
    d.start = n.start;
    d.end = n.end;
    d.pitch = n.pitch;
    d.velocity = n.velocity;
    // Both stretches are judged by the start time with open bounds: about 750 notes count as
    // selected and about 100 as playing. They don't overlap, so each look can be seen by itself.
    d.selected = n.start > 100.0 && n.start < 130.0;
    d.playing = n.start > 60.0 && n.start < 64.0;
    overview.add(d);
  }
  // The three notes last 12 s, about 22 points, on pitch 66. Their spans, 20 to 32, 150 to 162 and
  // 200 to 212, avoid the playing stretch at 60 to 64 and the selected one at 100 to 130.
  for (double start : {20.0, 150.0, 200.0})
    painter.rect_filled(note_rect(g, 66, start, start + 12.0), ui::CornerRadius::same(1.0f), t.text);
  // finish comes once, after every note has been added. The colour mode enters only here, so the
  // notes are added the same way in both modes.
  overview.finish(g, t, velocity_colors);
}

// The piano roll's ruler over 12 s from 3 s, in time or in beats at 96 BPM.
void roll_ruler(ui::Ui& ui, const Theme& t, bool beats) {
  const ui::Rect r = ui.allocate_space({440.0f, 24.0f});
  RollGeometry g;
  // The key gutter and the grid share the edge at 56 points, so the time axis starts right of the
  // keys. The 384 points left for 12 s make 32 points a second, and a beat at 96 BPM (0.625 s)
  // takes 20 points.
  g.keys_rect = {r.min, {r.min.x + 56.0f, r.max.y}};
  g.grid_rect = {{r.min.x + 56.0f, r.min.y}, r.max};
  g.view_start = 3.0;
  g.view_span = 12.0;
  g.duration = 60.0;
  PianoRollState state;
  state.show_beats = beats;
  state.tempo_bpm = 96.0;
  // The id string depends on the mode, so the two rulers don't ask for the same name.
  show_time_ruler(ui, ui.make_id(beats ? "beats" : "time"), t, g, 7.5, state);
}

// The note grid: rows, snap and bar lines, notes at rest, selected, playing and with a bend,
// the keys with a sounding one, a marquee and the playhead.
void note_grid(ui::Ui& ui, const Theme& t, bool velocity_colors) {
  // The bend is declared before the notes because their initializer uses it, and it is static so
  // that it lives as long as they do.
  static const std::vector<BendPoint> bend = {{0.2, 0.0f}, {0.5, 1.0f}, {0.9, -0.5f}, {1.3, 0.0f}};
  static const std::vector<RollNote> notes = [] {
    std::vector<RollNote> out;
    auto add = [&](std::uint64_t id, double s, double e, int p, int v) {
      RollNote n;
      n.id = id;
      n.start = s;
      n.end = e;
      n.pitch = static_cast<std::uint8_t>(p);
      n.velocity = static_cast<std::uint8_t>(v);
      out.push_back(n);
    };
    add(1, 0.25, 1.0, 64, 40);
    add(2, 1.0, 1.5, 67, 90);
    add(3, 1.5, 3.0, 62, 120);
    add(4, 2.0, 2.5, 66, 70);
    add(5, 3.0, 4.5, 60, 100);
    add(6, 3.5, 3.6, 69, 60);
    // Index 4 is the fifth note added, the one with id 5, so the order of the add calls above
    // matters.
    out[4].bend = bend;
    return out;
  }();
  // Id 3 lasts from 1.5 to 3.0, so with the playhead at 2.2 it is selected and sounding at once.
  // Id 4, from 2.0 to 2.5, is sounding but not selected.
  static const NoteIdSet selected = {3};
  const ui::Rect cell = ui.allocate_space({440.0f, 150.0f});
  RollGeometry g;
  g.row_height = 14.0f;
  // Same placement as in dense_roll: 57 rows of 14 points hang below the cell. Its 150 points hold
  // rows 57 to 66 in full and about 10 points of row 67.
  const float bottom = cell.max.y + 57.0f * g.row_height;  // pitch 57 is the lowest row shown
  g.keys_rect = {{cell.min.x, bottom - 128.0f * g.row_height}, {cell.min.x + 44.0f, bottom}};
  g.grid_rect = {{cell.min.x + 44.0f, bottom - 128.0f * g.row_height}, {cell.max.x, bottom}};
  g.view_span = 5.0;
  g.duration = 5.0;
  PianoRollState state;
  const ui::Painter painter = ui.painter().with_clip_rect(cell);
  painter.rect_filled(cell, {}, t.background);
  GestureOutcome outcome;
  outcome.marquee_mode = 0;
  // The marquee's corners come from the geometry in seconds and rows, so the grid rect, the view
  // span and the row height have to be set before this line.
  outcome.marquee_rect = {{g.x_of(3.2), g.row_top(70)}, {g.x_of(4.2), g.row_top(66)}};
  // The background goes down before the notes and is clipped once more, to the grid, so that it
  // can't spill into the 44 point key gutter. Pitch 67 is handed to this call and to paint_keys
  // alike, so the grid and the keys are drawn for one state.
  paint_grid_background(painter.with_clip_rect(g.grid_rect), t, g, std::uint8_t{67}, state, false, 0.0);
  NotesFrame frame;
  frame.notes = NoteSource(std::span<const RollNote>(notes));
  frame.selection = NoteSelection::many(selected);
  frame.playhead = 2.2;
  frame.velocity_colors = velocity_colors;
  paint_notes(frame, painter, t, g, std::nullopt, outcome);
  paint_keys(painter, t, g, std::uint8_t{67}, frame.notes, frame.playhead);
}

// The callbacks stored here run after this function has returned. What they use must therefore be
// static or captured by copy; a reference to a local of this function would dangle.
std::vector<GalleryRow> rows() {
  std::vector<GalleryRow> out;
  out.push_back({caption("preview"),
                 {460.0f, 150.0f, GalleryState::Rest,
                  [](ui::Ui& ui, const Theme&) {
                    const auto shown = WaveformPreview(ui.make_id("p"), clip())
                                           .rms_samples(clip_rms())
                                           .height(110.0f)
                                           .selection(0.3f, 0.55f)
                                           .playhead(0.42f)
                                           .show(ui);
                    // The ruler takes its left and right edges from the content rect that show
                    // returned, so its ticks line up with the waveform and not with the cell.
                    show_waveform_ruler(ui, shown.content_rect.min.x, shown.content_rect.max.x, 0, 65000);
                  }},
                 {300.0f, 90.0f, GalleryState::Hover, [](ui::Ui& ui, const Theme&) {
                    WaveformPreview(ui.make_id("b"), clip())
                        .style(PreviewStyle::Bars)
                        .height(60.0f)
                        .selection(0.1f, 0.2f)
                        .playhead(0.5f)
                        .show(ui);
                  }}});
  out.push_back({caption("accent, window"),
                 {460.0f, 130.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    // The window 0.1 to 0.2 is a fraction of the whole clip. The ruler below
                    // covers 6500 to 13000, the same tenth of the 0 to 65000 used in the first
                    // row, so the two must be changed together.
                    const auto shown = WaveformPreview(ui.make_id("a"), clip())
                                           .style(PreviewStyle::AccentEnvelope)
                                           .window(0.1, 0.2)
                                           .height(80.0f)
                                           .show(ui);
                    show_waveform_ruler(ui, shown.content_rect.min.x, shown.content_rect.max.x, 6500, 13000);
                  }}});
  out.push_back({caption("lane 34 / 60"),
                 {460.0f, 60.0f, GalleryState::Hover,
                  [](ui::Ui& ui, const Theme& t) {
                    static const std::vector<LaneRegion> regions = {{0.1f, 0.3f, t.warning, true},
                                                                    {0.6f, 0.8f, t.success, false}};
                    WaveformLane(ui.make_id("l"), lane_peaks()).playhead(0.45f).regions(regions).show(ui, 440.0f, 34.0f);
                  }},
                 {460.0f, 80.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    WaveformLane(ui.make_id("l2"), lane_peaks()).playhead(0.7f).show(ui, 440.0f, 60.0f);
                  }}});
  out.push_back({caption("progress"),
                 {460.0f, 50.0f, GalleryState::Rest,
                  [](ui::Ui& ui, const Theme&) {
                    ProgressStrip(ui.make_id("j"), "Transcribing the captured audio")
                        .fraction(0.62f)
                        .elapsed(125.4f)
                        .cancel_label("Cancel")
                        .show(ui);
                  }},
                 {300.0f, 50.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    ProgressStrip(ui.make_id("k"), "Loading a very long model name that elides")
                        .indeterminate(true)
                        .cancel_label("Cancel")
                        .show(ui);
                  }}});
  out.push_back({caption("roll ruler"),
                 {460.0f, 40.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { roll_ruler(ui, t, false); }},
                 {460.0f, 40.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { roll_ruler(ui, t, true); }}});
  out.push_back({caption("roll scroll bars"),
                 {460.0f, 110.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    // Two states go through the same scroll bars: one zoomed and scrolled in both
                    // directions, the other with the defaults. Both are static and so keep their
                    // values from frame to frame.
                    static PianoRollState zoomed = [] {
                      PianoRollState s;
                      s.zoom = 3.0f;
                      s.scroll = 0.4f;
                      s.pitch_offset = 900.0f;
                      return s;
                    }();
                    static PianoRollState whole;
                    // One allocation holds both pitch bars. They are 13 points wide at offsets 200
                    // and 240, which leaves 27 points between them, and the 70 passed to each call
                    // matches the height allocated here.
                    const ui::Rect top = ui.allocate_space({440.0f, 70.0f});
                    show_pitch_scrollbar(ui, ui.make_id("p"), {{top.min.x + 200, top.min.y}, {top.min.x + 213, top.max.y}},
                                         70.0f, 2048.0f, zoomed);
                    show_pitch_scrollbar(ui, ui.make_id("q"), {{top.min.x + 240, top.min.y}, {top.min.x + 253, top.max.y}},
                                         70.0f, 80.0f, whole);
                    show_time_scrollbar(ui, ui.make_id("t"), 440.0f, 40.0f, 17.0f, 60.0, zoomed);
                    show_time_scrollbar(ui, ui.make_id("u"), 440.0f, 40.0f, 17.0f, 60.0, whole);
                  }}});
  // Builds one velocity lane cell. The inner lambda captures the two flags by copy, since it
  // outlives this call.
  auto lane = [](bool colours, bool collapsed) {
    return GalleryCell{460.0f, collapsed ? 30.0f : 90.0f, GalleryState::Rest, [=](ui::Ui& ui, const Theme&) {
                         // A static in a lambda body belongs to the function and not to the
                         // closure, so the three lane cells share this one list. The last note
                         // starts at 11.61 and ends at 11.81, just inside the 12 s viewport.
                         static const std::vector<RollNote> notes = [] {
                           std::vector<RollNote> out;
                           for (int i = 0; i < 40; ++i) {
                             RollNote n;
                             n.id = static_cast<std::uint64_t>(i);
                             n.start = 0.3 + i * 0.29;
                             n.end = n.start + 0.2;
                             n.pitch = 60;
                             // The remainder is at most 117, so velocities lie between 10 and 127,
                             // and 41 shares no factor with 118, so all 40 stems differ in height.
                             n.velocity = static_cast<std::uint8_t>(10 + (i * 41) % 118);
                             out.push_back(n);
                           }
                           return out;
                         }();
                         static const NoteIdSet selected = {5, 6, 7};
                         // The state is made anew on each run, so the captured flag alone decides
                         // whether the lane is collapsed and nothing carries over between cells.
                         PianoRollState state;
                         state.velocity_collapsed = collapsed;
                         VelocityLaneInput in;
                         in.selection = NoteSelection::many(selected);
                         in.widget_id = ui.make_id(colours ? "vc" : "v");
                         in.notes = NoteSource(std::span<const RollNote>(notes));
                         // Note 19 runs from 5.81 to 6.01, so the playhead at 6.0 crosses a note
                         // and shows the playing look.
                         in.playhead = 6.0;
                         in.gutter_width = 48.0f;
                         in.right_inset = 4.0f;
                         in.velocity_colors = colours;
                         ui.set_min_width(440.0f);
                         ui::Ui inner = ui.child({ui.cursor(), ui.cursor() + ui::Vec2{440.0f, 82.0f}},
                                                 ui::Layout::top_down());
                         // The lane writes its events into a temporary vector that lives until the
                         // end of this statement, so they are dropped. Dereferencing the pointer
                         // gives an lvalue to pass, which a plain temporary would not.
                         show_velocity_lane(inner, in, state, state.viewport(12.0), collapsed ? 20.0f : 72.0f,
                                            *std::make_unique<std::vector<RollEvent>>());
                         // The child was placed by an explicit rect, so the outer ui reserves the
                         // lane's height itself, with the same 20 or 72 points that were passed to
                         // the lane.
                         ui.allocate_space({440.0f, collapsed ? 20.0f : 72.0f});
                       }};
  };
  out.push_back({caption("velocity lane"), lane(false, false), lane(true, false)});
  out.push_back({caption("collapsed lane"), lane(false, true)});
  out.push_back({caption("roll toolbar"),
                 {980.0f, 70.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    static PianoRollState state = [] {
                      PianoRollState s;
                      s.zoom = 2.5f;
                      s.scroll = 0.3f;
                      return s;
                    }();
                    // The toolbar needs only the set of selected ids, so a single id is enough
                    // here and no notes are built.
                    static const NoteIdSet set = {1};
                    ui.set_min_width(960.0f);
                    show_toolbar(ui, ui.make_id("tb"), state, 60.0, true, NoteSelection::many(set), true);
                  }}});
  out.push_back({caption("piano roll"),
                 {980.0f, 470.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme&) {
                    static const std::vector<RollNote> notes = [] {
                      std::vector<RollNote> out;
                      for (int i = 0; i < 48; ++i) {
                        RollNote n;
                        n.id = static_cast<std::uint64_t>(i + 1);
                        n.start = 0.25 * i;
                        // Every third note lasts 0.5 s and overlaps the next, which starts after
                        // 0.25 s; the others stop 0.03 s short of it. The last note ends at 11.97,
                        // within the 12 s given to the roll.
                        n.end = n.start + (i % 3 == 0 ? 0.5 : 0.22);
                        n.pitch = static_cast<std::uint8_t>(55 + (i * 5) % 14);
                        n.velocity = static_cast<std::uint8_t>(30 + (i * 23) % 97);
                        out.push_back(n);
                      }
                      return out;
                    }();
                    // Ids start at 1 in this list, so 9, 10 and 11 are the notes starting at 2.0,
                    // 2.25 and 2.5. The playhead at 3.1 falls into the note from 3.0 to 3.5,
                    // outside the selection.
                    static const NoteIdSet selected = {9, 10, 11};
                    static PianoRollState state = [] {
                      PianoRollState s;
                      s.zoom = 1.5f;
                      return s;
                    }();
                    ui::Ui inner = ui.child({ui.cursor(), ui.cursor() + ui::Vec2{960.0f, 460.0f}},
                                            ui::Layout::top_down());
                    PianoRoll roll(ui.make_id("roll"), std::span<const RollNote>(notes), 12.0);
                    roll.selection = NoteSelection::many(selected);
                    roll.playhead = 3.1;
                    roll.show_scrollbars = true;
                    roll.show_velocity = true;
                    roll.velocity_colors = false;
                    roll.show(inner, state);
                    ui.allocate_space({960.0f, 460.0f});
                  }}});
  out.push_back({caption("note grid"),
                 {460.0f, 160.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { note_grid(ui, t, false); }},
                 {460.0f, 160.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { note_grid(ui, t, true); }}});
  out.push_back({caption("dense roll"),
                 {460.0f, 130.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { dense_roll(ui, t, false); }},
                 {460.0f, 130.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) { dense_roll(ui, t, true); }}});
  // Builds one mixer strip cell. The name is taken by value and copied into the closure, because
  // the callback runs long after the argument is gone.
  auto strip = [](std::string name, bool solo, bool mute, bool compact, StripButtonStyle style, float level) {
    return GalleryCell{90.0f, 270.0f, GalleryState::Rest, [=](ui::Ui& ui, const Theme&) {
                         // All four strips share this value, as the static belongs to the lambda's
                         // body. They differ by name, level, flags and button style alone.
                         static float value = 0.72f;
                         MixerStrip s(ui.make_id(name), name, value);
                         s.min_size(72.0f, 250.0f).level(level).solo(solo).mute(mute).compact(compact).button_style(style);
                         // The icon and the extra label hang on the name, so renaming the "Drums"
                         // strip would silently drop them from the picture.
                         if (name == "Drums") s.icon(static_cast<std::uint8_t>(Icon::Close)).extra("FX");
                         s.show(ui);
                       }};
  };
  out.push_back({caption("mixer strips"), strip("Drums", false, false, false, StripButtonStyle::Pill, 0.9f),
                 strip("Bass", true, false, false, StripButtonStyle::Pill, 0.6f),
                 strip("Vocals", false, true, false, StripButtonStyle::Pill, 0.8f),
                 strip("Keys", false, false, true, StripButtonStyle::Flat, 0.4f),
                 {90.0f, 60.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) {
                    // The value strip is laid out from the edges of its own small rect and painted
                    // directly, so it shows without a mixer strip around it.
                    const ui::Rect r = ui.allocate_space({70.0f, 40.0f});
                    const ValueStrip line = ValueStrip::layout(r.min.x, r.min.y, r.max.x, 10.0f, 14.0f, {0, 50.0f, 0, 0.0f});
                    line.paint(ui, 0.7f, true, 0.5f, t.accent, true);
                  }}});
  return out;
}

// There are no expectations in the body itself; the pictures are the result. rows() is called once
// per theme, but the function statics above survive from the light render into the dark one.
TEST(StudioGallery, RendersEveryWidgetInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "studio-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "studio-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
