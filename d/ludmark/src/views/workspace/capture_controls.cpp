// Capture controls, readouts, meters, stage menus, pan thumb and dynamics legend.

#include "views/workspace/capture_controls.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ludmark/domain/project.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/editor_catalog.h"
#include "views/workspace/control_helpers.h"
#include "views/workspace/glyph_button.h"
#include "views/workspace/scale.h"

namespace ludmark::editor {

namespace {

constexpr ui::Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ui::Color32{r, g, b, 255};
}

// These labels carry their two language versions with them instead of using catalog keys, so a
// change here touches neither the translated tables nor the key count.
constexpr InlineText kRetranscribe{"Re-transcribe", "\u91CD\u65B0\u8F6C\u5199"};
constexpr InlineText kTranscribeTrack{"Transcribe Track", "\u8F6C\u5199\u5168\u8F68"};
// The shorter wording for the narrowest layout; only the first text is shorter, the second is the
// same as in kTranscribeTrack.
constexpr InlineText kTranscribe{"Transcribe", "\u8F6C\u5199\u5168\u8F68"};
// The space at the end of both texts separates the word from the seconds that capture_texts
// appends directly.
constexpr InlineText kStop{"Stop ", "\u505C\u6B62 "};
constexpr InlineText kCaptureTrack{"Capture Track", "\u91C7\u96C6\u8F68\u9053"};
constexpr InlineText kCapture{"Capture", "\u91C7\u96C6"};

// Shared by the time readout and the level meters, so the two boxes keep the same background.
ui::Color32 readout_fill(const ostrel::Theme& theme) {
  return theme.dark ? rgb(0x0D, 0x0F, 0x14) : theme.raised;
}

// Used both for measuring and for painting the time; with two different fonts the text would no
// longer fit the width computed for it.
ui::FontId readout_font() {
  return ui::FontId{11.5f, "proportional"};
}

}  // namespace

bool capture_ready(const EditorSnapshot& snapshot) {
  // The comparison with zero is exact on purpose of the rule it states: any pending amount,
  // however small, means not ready, and so does NaN, which equals nothing.
  return snapshot.busy == kBusyIdle && snapshot.capture.pending == 0.0;
}

CaptureTexts capture_texts(base::Language language, const EditorSnapshot& snapshot,
                           bool narrowest) {
  CaptureTexts out;
  // An analysis that found no notes does not count, so the button keeps its first-time wording
  // after an empty result.
  const bool analysed = snapshot.analysis_present && snapshot.analysis.note_count > 0;
  out.transcribe = std::string(
      (analysed ? kRetranscribe : (narrowest ? kTranscribe : kTranscribeTrack)).in(language));
  // A NaN or infinite time is shown as zero; a finite 12.34 makes the label "Stop 12.3s".
  const double elapsed = std::isfinite(snapshot.capture.elapsed) ? snapshot.capture.elapsed : 0.0;
  out.stop = fmt::format("{}{:.1f}s", kStop.in(language), elapsed);
  out.capture = std::string(kCapture.in(language));
  out.capture_tip = std::string(kCaptureTrack.in(language));
  return out;
}

void capture_controls(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                      bool narrow, bool narrowest, PendingCommands& commands) {
  const CaptureTexts texts = capture_texts(language, snapshot, narrowest);
  const bool ready = capture_ready(snapshot);
  const bool capturing = snapshot.capture.capturing;
  // Transcribing needs a captured take, an idle editor with nothing pending, and no capture in
  // progress. The button is still drawn when one of these fails, only disabled, so the controls
  // after it stay in place.
  const bool can_transcribe = snapshot.capture.take_present && ready && !capturing;
  if (button_enabled(
          ui, can_transcribe,
          ostrel::Button::secondary(texts.transcribe).leading_icon(ostrel::Icon::Refresh))
          .clicked())
    commands.push_back(EditorCommand{command::TranscribeTrack{}});
  // While capturing, the stop button takes the place of the capture button, and the early return
  // keeps both from showing. It does not depend on `ready`, so a running capture can be stopped
  // even while the editor is busy.
  if (capturing) {
    if (ostrel::Button::danger_subtle(texts.stop)
            .leading_icon(ostrel::Icon::Stop)
            .show(ui)
            .clicked())
      commands.push_back(EditorCommand{command::StopCapture{}});
    return;
  }
  bool clicked = false;
  // The narrow layout has room for the icon only, so the longer text goes to the glyph button.
  // Both branches feed the same flag, which leaves one place that starts a capture.
  if (narrow)
    clicked = GlyphButton(ostrel::Icon::Mic, texts.capture_tip)
                  .style(ostrel::ControlVariant::Ghost)
                  .enabled(ready)
                  .show(ui)
                  .clicked();
  else
    clicked =
        button_enabled(ui, ready,
                       ostrel::Button::secondary(texts.capture).leading_icon(ostrel::Icon::Mic))
            .clicked();
  if (clicked) commands.push_back(EditorCommand{command::StartCapture{}});
}

ui::Response time_readout(ui::Ui& ui, const ostrel::Theme& theme, double current, double total,
                          bool narrow, bool playing, float height) {
  const std::string now = format_clock(current);
  const std::string all = format_clock(total);
  const ui::FontId font = readout_font();
  ui::Context& ctx = ui.ctx();
  // The narrow box has a fixed width and shows the current time alone; the total is dropped.
  float width = 64.0f;
  float now_w = 0.0f, slash_w = 0.0f;
  if (!narrow) {
    now_w = ostrel::text_width(ctx, now, font);
    slash_w = ostrel::text_width(ctx, "/", font);
    // Outer padding of 8 and gaps of 4 around the slash. With times 50 wide and a slash 4 wide
    // this is 8 + 50 + 4 + 4 + 4 + 50 + 8 = 128.
    width = 8.0f + now_w + 4.0f + slash_w + 4.0f + ostrel::text_width(ctx, all, font) + 8.0f;
  }
  const ui::Response r = ui.allocate_response({width, height}, ui::Sense::hover());
  const ui::Painter painter = ui.painter();
  painter.rect(r.rect, ui::CornerRadius::same(6.0f), readout_fill(theme),
               ui::Stroke{1.0f, theme.border});
  const ui::Color32 now_colour = playing ? theme.accent_text : theme.text;
  const float cy = r.rect.center().y;
  if (narrow) {
    painter.text({r.rect.center().x, cy}, ui::Align2::center_center(), now, font, now_colour);
    return r;
  }
  // Repeats the sums behind the measured width: with the numbers above the texts start at 8, 62
  // and 70, and the last ends at 120, leaving 8 on the right. Change a gap in both places.
  float x = r.rect.min.x + 8.0f;
  painter.text({x, cy}, ui::Align2{ui::Align::min, ui::Align::center}, now, font, now_colour);
  x += now_w + 4.0f;
  painter.text({x, cy}, ui::Align2{ui::Align::min, ui::Align::center}, "/", font, theme.text_muted);
  x += slash_w + 4.0f;
  painter.text({x, cy}, ui::Align2{ui::Align::min, ui::Align::center}, all, font, theme.text_muted);
  return r;
}

MeterFill meter_fill(const ostrel::Theme& theme, float level, float track_length, bool capturing) {
  // NaN and infinity count as silence here; without the test, NaN would pass through the clamp and
  // become a NaN length.
  const float l = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
  MeterFill out;
  const float length = l * track_length;
  // Slivers of half a point or less are dropped: on a track of 46, a level of 0.01 is 0.46 long
  // and draws nothing, while 0.5 is 23 long.
  out.length = length > 0.5f ? length : 0.0f;
  // Tests the level as given, not the clamped one. The warning colour wins over the capturing
  // colour, so 0.95 is red in either state.
  if (level > 0.92f)
    out.colour = rgb(0xEF, 0x44, 0x44);
  else
    out.colour = capturing ? theme.danger : theme.success;
  return out;
}

ui::Response level_meters(ui::Ui& ui, const ostrel::Theme& theme, float left, float right,
                          bool capturing, float height) {
  const ui::Response r = ui.allocate_response({58.0f, height}, ui::Sense::hover());
  const ui::Painter painter = ui.painter();
  painter.rect(r.rect, ui::CornerRadius::same(6.0f), readout_fill(theme),
               ui::Stroke{1.0f, theme.border});
  // The box is 58 wide with 6 of padding on each side, which leaves 46; the lower limit keeps a
  // usable track if the layout grants less.
  const float track_length = std::max(r.rect.width() - 12.0f, 16.0f);
  const float x0 = r.rect.min.x + 6.0f;
  const float mid = r.rect.center().y;
  const ui::Color32 track = theme.dark ? rgb(0x1E, 0x22, 0x2C) : rgb(0xE0, 0xE4, 0xEC);
  // With bars 4.5 high, the pair runs from 6 above the middle to 6 below it, with a gap of 3
  // between them.
  const float tops[2] = {mid - 6.0f, mid + 1.5f};
  const float levels[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    const ui::Rect bar = ui::Rect::from_min_size({x0, tops[i]}, {track_length, 4.5f});
    painter.rect_filled(bar, ui::CornerRadius::same(2.0f), track);
    const MeterFill fill = meter_fill(theme, levels[i], track_length, capturing);
    if (fill.length > 0.0f)
      painter.rect_filled(ui::Rect::from_min_size(bar.min, {fill.length, 4.5f}),
                          ui::CornerRadius::same(2.0f), fill.colour);
  }
  return r;
}

// Describes the menu as plain data, with text, icon, command and enabled state per row, so the
// rows can be examined without drawing anything.
std::array<NoteEditRow, 6> note_edit_rows(const EditorSnapshot& snapshot,
                                          const WorkspaceViewState& view) {
  const Language language = view.language;
  const auto t = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  const bool can = snapshot.busy == kBusyIdle && !view.selection.empty();
  // With one note or none the second row splits; from two notes on it glues. With none it still
  // reads as a split but is disabled by `can`.
  const bool split = view.selection.size() < 2;
  // Row order is display order. Paste needs copied settings on top of the common condition. The
  // key names in brackets are fixed text appended after translation and have to be kept in step
  // with the shortcut table by hand.
  return {{
      {.text = t("action.snap_selected"),
       .icon = ostrel::Icon::Sparkles,
       .command = EditorCommand{command::SnapSelected{}},
       .enabled = can},
      {.text = split ? t("action.split_mid") : t("action.glue_selected"),
       .icon = split ? ostrel::Icon::Scissors : ostrel::Icon::Link,
       .command = split ? EditorCommand{command::SplitAtMidpoint{}}
                        : EditorCommand{command::GlueSelected{}},
       .enabled = can},
      {.text = t("action.copy_notes") + " (Ctrl+C)",
       .icon = ostrel::Icon::Copy,
       .command = EditorCommand{command::CopyNoteSettings{}},
       .enabled = can},
      {.text = t("action.paste_notes") + " (Ctrl+V)",
       .icon = ostrel::Icon::Clipboard,
       .command = EditorCommand{command::PasteNoteSettings{}},
       .enabled = can && snapshot.notes_copied},
      {.text = t("action.reset_selected") + " (Ctrl+Backspace)",
       .icon = ostrel::Icon::Refresh,
       .command = EditorCommand{command::ResetSelected{}},
       .enabled = can},
      {.text = t("action.delete_notes") + " (Del)",
       .icon = ostrel::Icon::Trash,
       .command = EditorCommand{command::DeleteNotes{}},
       .enabled = can},
  }};
}

void note_edits_menu(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
                     PendingCommands& commands) {
  const std::array<NoteEditRow, 6> rows = note_edit_rows(snapshot, view);
  // The extra id scope keeps the ids of this menu apart from those of other menus opened in the
  // same parent.
  ui.push_id("pitch-stage-note-edits", [&](ui::Ui& scoped) {
    ostrel::menu_button(
        scoped, editor_text(view.language, "menu.edit"),
        [&](ui::Ui& menu, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
          ostrel::menu_popup_body(menu, theme, context, [&](ui::Ui& body) {
            for (const NoteEditRow& row : rows) {
              ostrel::MenuItem item = ostrel::menu_item_label(row.text);
              item.enabled = row.enabled;
              item.icon = row.icon;
              // Recognised by its command rather than its position, so reordering the rows cannot
              // mark the wrong one.
              item.destructive =
                  row.command.tag() == static_cast<std::uint8_t>(CommandTag::DeleteNotes);
              if (item.show(body).clicked()) {
                ui::close_menu(body.ctx());
                // Copies the command, because the rows are locals that end with this call while
                // the queue lives on.
                commands.push_back(row.command);
              }
            }
          });
        });
  });
}

void reference_guide_menu(ui::Ui& ui, bool guide_loaded, bool compact, WorkspaceViewState& view,
                          PendingCommands& commands) {
  const Language language = view.language;
  const auto t = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  // The opener looks selected only when a guide is loaded and its overlay is on; the overlay
  // setting alone is not enough.
  const bool selected = guide_loaded && view.show_guide_overlay;
  const ui::Response opener =
      compact ? GlyphButton(ostrel::Icon::Crosshair, t("view.references"))
                    .style(ostrel::ControlVariant::Ghost)
                    .selected(selected)
                    .show(ui)
              : ostrel::Button::ghost(t("view.references")).selected(selected).show(ui);
  // Opening, showing and closing have to use this same id, or a click would toggle a popup other
  // than the one drawn.
  const ui::Id popup = ui.make_id("pitch-ref-guide-menu");
  if (opener.clicked()) ui.ctx().toggle_popup(popup);
  ui::show_popup_below(
      ui, popup, opener, ui::PopupCloseBehavior::close_on_click_outside, [&](ui::Ui& outer) {
        const float width = 244.0f;  // inside 228..260
        fixed_width_column(outer, width, [&](ui::Ui& body) {
          ui::Frame hint;
          hint.inner_margin = ui::Margin{8.0f, 8.0f, 4.0f, 4.0f};
          hint.show(body, [&](ui::Ui& inner) {
            // Wraps at 244 - 16 = 228, the column width without the two side margins of 8.
            ostrel::text_block(inner, editor_text(language, "guide.hint"),
                               ui::FontId{11.0f, "proportional"},
                               ostrel::Theme::for_ui(inner).text_muted, width - 16.0f);
          });
          ostrel::menu_separator(body);
          // Draws one row, closes the popup on a click and reports it, so the calls below only
          // decide what the click does. The two file rows stay enabled without a guide because
          // they are how one gets loaded.
          const auto row = [&](std::string_view key, ostrel::Icon icon, bool enabled,
                               bool checked) {
            ostrel::MenuItem item = ostrel::menu_item_label(editor_text(language, key));
            item.icon = icon;
            item.enabled = enabled;
            item.checked = checked;
            const bool clicked = item.show(body).clicked();
            if (clicked) body.ctx().close_popup(popup);
            return clicked;
          };
          if (row("fx.open_midi_guide", ostrel::Icon::Music, true, false))
            commands.push_back(
                EditorCommand{command::ChooseFile{.file = command::FileChoice::MidiGuide}});
          if (row("fx.open_vocal_guide", ostrel::Icon::FileAudio, true, false))
            commands.push_back(
                EditorCommand{command::ChooseFile{.file = command::FileChoice::VocalGuide}});
          ostrel::menu_separator(body);
          if (row("fx.align_guide", ostrel::Icon::Wand, guide_loaded, false))
            commands.push_back(EditorCommand{command::AlignGuide{}});
          if (row("guide.show_overlay", ostrel::Icon::Eye, true, view.show_guide_overlay)) {
            view.show_guide_overlay = !view.show_guide_overlay;
            // Assigned rather than flipped, so the two flags agree afterwards even if they
            // differed before.
            view.references_shown = view.show_guide_overlay;
          }
          if (row("fx.clear_guide", ostrel::Icon::Trash, guide_loaded, false))
            commands.push_back(EditorCommand{command::ClearGuide{}});
        });
      });
}

// Maps the visible time window to a thumb in a 52-point track. With a total of 60, zoom 4 and
// start 15, the width is 13, the window 15 and the scrollable part 45; the start is a third of
// that, so the thumb sits a third along its travel of 39, at left + 13.
PanThumb pan_thumb_geometry(float left, double total, const ostrel::pitch::TimeView& view) {
  const double zoom = std::isfinite(view.zoom) ? std::clamp(view.zoom, 1.0, 24.0) : 1.0;
  PanThumb out;
  // The minimum of 12 keeps the thumb large enough to see; it takes over from a zoom of about 4.3.
  out.width = static_cast<float>(std::clamp(52.0 / zoom, 12.0, 52.0));
  const double t = std::isfinite(total) ? std::max(total, 0.5) : 0.5;
  const double window = std::max(t / zoom, 0.25);
  const double scrollable = t - window;
  double f = 0.0;
  // At zoom 1 the window covers the whole total and nothing is left to scroll, so this test also
  // prevents a division by zero. A start that is not finite puts the thumb at the left end.
  if (scrollable > 0.000001 && std::isfinite(view.start))
    f = std::clamp(view.start, 0.0, scrollable) / scrollable;
  out.x = left + static_cast<float>(f) * std::max(52.0f - out.width, 1.0f);
  out.active = zoom > 1.02 && scrollable > 0.000001;
  return out;
}

ui::Response pan_thumb(ui::Ui& ui, double total, ostrel::pitch::TimeView& view) {
  const ui::Rect box = ui.allocate_space({52.0f, 16.0f});
  const PanThumb thumb = pan_thumb_geometry(box.min.x, total, view);
  const ui::Id id = ui.make_id("pitch-toolbar-pan-thumb");
  // Without room to scroll the box senses hovering only, so it takes no clicks or drags.
  ui::Response r = thumb.active ? ui.interact(box, id, ui::Sense::click_and_drag())
                                : ui.interact(box, id, ui::Sense::hover());
  if (thumb.active && (r.clicked() || r.dragged) && r.interact_pointer_pos &&
      std::isfinite(r.interact_pointer_pos->x)) {
    const float travel = std::max(52.0f - thumb.width, 1.0f);
    // The inverse of the thumb position, with the pointer taken as the thumb's middle. In the
    // 60-second example a pointer 32.5 from the left gives (32.5 - 6.5) / 39, two thirds, and a
    // start of 30.
    const double f = std::clamp(
        (r.interact_pointer_pos->x - box.min.x - thumb.width / 2.0f) / travel, 0.0f, 1.0f);
    const double t = std::isfinite(total) ? std::max(total, 0.5) : 0.5;
    // Uses the same limits as pan_thumb_geometry; if they differed, the thumb would drift away
    // from the pointer. No finite check on the zoom is needed, since an active thumb implies a
    // finite one.
    const double window = std::max(t / std::clamp(view.zoom, 1.0, 24.0), 0.25);
    view.start = f * (t - window);
    r.mark_changed();
  }
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  painter.rect(box, ui::CornerRadius::same(4.0f), theme.surface, ui::Stroke{1.0f, theme.border});
  // Computed again because the drag above may have moved the start; drawing the earlier geometry
  // would leave the thumb one frame behind.
  const PanThumb drawn = pan_thumb_geometry(box.min.x, total, view);
  painter.rect_filled(ui::Rect::from_min_size({drawn.x, box.min.y + 3.0f}, {drawn.width, 10.0f}),
                      ui::CornerRadius::same(3.0f), thumb.active ? theme.accent : theme.border);
  return r;
}

ui::Response dynamics_legend(ui::Ui& ui, ui::Color32 text, bool dark) {
  const ui::Response r = ui.allocate_response({84.0f, 18.0f}, ui::Sense::hover());
  const ui::Painter painter = ui.painter();
  const ui::FontId font{9.5f, "proportional"};
  const float cy = r.rect.center().y;
  painter.text({r.rect.min.x + 1.0f, cy}, ui::Align2{ui::Align::min, ui::Align::center}, "pp", font,
               text);
  constexpr float kLevels[4] = {0.22f, 0.5f, 0.78f, 1.08f};
  for (int i = 0; i < 4; ++i) {
    // A step of 11.5 with swatches 10.5 wide leaves gaps of 1. The last one ends at 18 + 34.5 +
    // 10.5 = 63, clear of the right-hand label.
    const ui::Rect swatch = ui::Rect::from_min_size(
        {r.rect.min.x + 18.0f + 11.5f * static_cast<float>(i), cy - 3.5f}, {10.5f, 7.0f});
    painter.rect_filled(swatch, ui::CornerRadius::same(2.0f),
                        ostrel::pitch::note_level_colours(kLevels[i], dark).body);
  }
  painter.text({r.rect.max.x - 1.0f, cy}, ui::Align2{ui::Align::max, ui::Align::center}, "ff", font,
               text);
  return r;
}

ui::Response view_actions_frame(ui::Ui& ui, const std::function<void(ui::Ui&)>& contents) {
  // `contents` must hold a function; it is called without a check, and calling an empty
  // std::function throws.
  return ui.horizontal([&](ui::Ui& row) { contents(row); });
}

ui::Response stage_header_frame(ui::Ui& ui, const std::function<void(ui::Ui&)>& contents) {
  ui::Frame frame;
  frame.inner_margin = ui::Margin{10.0f, 10.0f, 4.0f, 4.0f};
  frame.fill = ostrel::Theme::for_ui(ui).surface;
  return frame.show(ui, contents);
}

ScalePitchFlags scale_pitch_flags(const Project* project) {
  ScalePitchFlags out;
  // Without a project or tuning rules every pitch counts as in scale and the tonic keeps its
  // default, so callers need no null check of their own.
  if (!project || !project->tuning.rules) {
    out.flags.fill(true);
    return out;
  }
  const harmony::Scale& scale = project->tuning.rules->scale;
  // The index is the pitch class itself, not a step counted from the tonic.
  for (std::uint8_t pc = 0; pc < 12; ++pc) out.flags[pc] = scale.contains(pc);
  // The remainder is taken before narrowing to 8 bits, so a tonic of 14 becomes 2.
  out.tonic = static_cast<std::uint8_t>(scale.tonic % 12);
  return out;
}

}  // namespace ludmark::editor
