/*
 * Draws the toolbar strip and appends a command to the caller's vector for what is clicked; the
 * editor's state is not changed here. toolbar_strip takes the available width once and derives the
 * width class from it, and the groups are then laid out in order: transport, readout, switches,
 * source controls. The readout's texts are built before drawing by a function without a Ui. The
 * grid table ties the drop-down's entries, the lookup of the current entry and the command
 * together by index.
 */
#include "views/workspace/toolbar.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/select.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_texts.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "views/shell/catalog.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;
using ostrel::Icon;

constexpr float kChipRadius = 7.0f;
constexpr float kChipHighlightInset = 7.0f;
constexpr float kChipHighlightDrop = 1.5f;
constexpr std::uint8_t kHighlightAlphaDark = 48;
constexpr std::uint8_t kHighlightAlphaLight = 14;
constexpr ui::Color32 kDarkChipFill = ui::Color32::from_rgb(0x0D, 0x10, 0x17);
constexpr float kReadoutPoints = 11.5f;
constexpr float kPositionPoints = 11.0f;

// The order is the drop-down's order, and an index into this table also picks the grid that is
// sent. Entry 1 must stay the eighth, because grid_choice_index falls back to it.
constexpr std::array<QuantizeGrid, 6> kGrids{
    QuantizeGrid::quarter,           QuantizeGrid::eighth,
    QuantizeGrid::eighth_triplet,    QuantizeGrid::sixteenth,
    QuantizeGrid::sixteenth_triplet, QuantizeGrid::thirty_second};

// An icon button whose hover text is also its accessible name; true when clicked
// while enabled.
bool tool_button(ui::Ui& ui, Icon icon, std::string hover, bool enabled,
                 std::optional<bool> selected = std::nullopt,
                 ostrel::IconButtonSize size = ostrel::IconButtonSize::Toolbar) {
  bool clicked = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    ostrel::IconButton b(icon, std::move(hover));
    b.size(size);
    // Without a value the button is left as a plain one; true or false makes it show an on or off
    // state.
    if (selected) b.selected(*selected);
    clicked = b.show(inner).clicked();
  });
  // The click is masked once more, so a disabled button reports none whatever the widget returned.
  return clicked && enabled;
}

void transport_buttons(ui::Ui& ui, const ToolbarInput& in, const ToolbarWidth& width,
                       std::vector<editor::EditorCommand>& out) {
  const DrumSession& s = *in.session;
  // A score without events counts like no score: there is nothing to play.
  const bool enabled = s.score && !s.score->events.empty();
  const auto t = [&](std::string_view key) { return std::string(zephyne_text(in.language, key)); };
  if (tool_button(ui, s.playing ? Icon::Pause : Icon::Play, t(s.playing ? "tb.pause" : "tb.play"),
                  enabled))
    out.push_back(cmd::TogglePlay{});
  // The width is tested first, so in a narrow strip the stop button is not drawn and takes no
  // room.
  if (!width.narrow && tool_button(ui, Icon::Stop, t("tb.stop"), enabled, std::nullopt,
                                   ostrel::IconButtonSize::Small))
    out.push_back(cmd::Stop{});
  if (tool_button(ui, Icon::SkipBack, t("menu.jump_start"), enabled, std::nullopt,
                  ostrel::IconButtonSize::Small))
    out.push_back(cmd::Seek{0});
}

// The readout chip: its texts left to right, vertically centred.
void transport_readout(ui::Ui& ui, const ReadoutTexts& texts, const ToolbarWidth& width) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::FontId mono{kReadoutPoints, "monospace"};
  const ui::FontId position{kPositionPoints, "monospace"};
  // Points to the caller's strings instead of copying them; the pieces live no longer than this
  // call.
  struct Piece {
    const std::string* text;
    ui::FontId font;
    ui::Color32 colour;
  };
  const std::array<Piece, 3> pieces{Piece{&texts.bar, mono, theme.text},
                                    Piece{&texts.tempo, mono, theme.accent},
                                    Piece{&texts.third, position, theme.text_muted}};
  // The width is added up before any drawing, because the chip's background has to be painted
  // under the texts. Empty texts take neither width nor gap: in a narrow strip without the bar
  // text, the sum is 9 + tempo + 9 + third + 9.
  float w = width.readout_padding;
  bool first = true;
  for (const Piece& p : pieces) {
    if (p.text->empty()) continue;
    if (!first) w += width.readout_gap;
    first = false;
    w += ostrel::text_width(ui.ctx(), *p.text, p.font);
  }
  w += width.readout_padding;
  const ui::Rect chip = ui.allocate_space({w, kToolbarHeight - 4.0f});
  const ui::Painter& painter = ui.painter();
  painter.rect(chip, ui::CornerRadius::same(kChipRadius),
               theme.dark ? kDarkChipFill : theme.background, ui::Stroke{1.0f, theme.border});
  const std::uint8_t alpha = theme.dark ? kHighlightAlphaDark : kHighlightAlphaLight;
  // The line is inset by 7 points at both ends, the same as the corner radius, so it runs along
  // the straight part of the top edge.
  painter.line_segment({chip.min.x + kChipHighlightInset, chip.min.y + kChipHighlightDrop},
                       {chip.max.x - kChipHighlightInset, chip.min.y + kChipHighlightDrop},
                       ui::Stroke{1.0f, ui::Color32::from_rgba_unmultiplied(0, 0, 0, alpha)});
  float x = chip.min.x + width.readout_padding;
  first = true;
  // This loop must skip empty texts and add gaps exactly as the measuring loop did, or the texts
  // would no longer fill the chip evenly.
  for (const Piece& p : pieces) {
    if (p.text->empty()) continue;
    if (!first) x += width.readout_gap;
    first = false;
    x += painter
             .text({x, chip.center().y}, ui::Align2{ui::Align::min, ui::Align::center}, *p.text,
                   p.font, p.colour)
             .width();
  }
}

void edit_switches(ui::Ui& ui, const ToolbarInput& in, std::vector<editor::EditorCommand>& out) {
  const DrumSession& s = *in.session;
  const bool has_hits = s.score && !s.score->events.empty();
  const bool chinese = editor::chinese_ui(in.language);
  const auto t = [&](std::string_view key) { return std::string(zephyne_text(in.language, key)); };

  ostrel::IconButton sensitivity(Icon::SlidersHorizontal, t("dock.sensitivity"));
  const ui::Response opener = sensitivity.size(ostrel::IconButtonSize::Toolbar).show(ui);
  // The popup's id comes from the button's response, so the button has to be shown first. The
  // toggle comes before show_popup_below, which then works with the new state in the same frame.
  const ui::Id popup = ui::popup_id_of(opener.id);
  if (opener.clicked()) ui.ctx().toggle_popup(popup);
  ui::show_popup_below(ui, popup, opener, ui::PopupCloseBehavior::close_on_click_outside,
                       [&](ui::Ui& body) { analysis_popover(body, s.options, in.language, out); });

  if (tool_button(ui, Icon::Download, chinese ? "导出 MIDI" : "Export MIDI", has_hits))
    out.push_back(cmd::ExportMidi{});
  // Follow and the grid switch stay enabled without a score, since they change how the page is
  // shown and not the hits.
  if (tool_button(ui, Icon::Crosshair, t("menu.auto_scroll"), true, in.follow))
    out.push_back(cmd::ToggleFollow{});
  if (tool_button(ui, Icon::LayoutGrid, chinese ? "显示/隐藏律动网格" : "Toggle Groove Grid", true,
                  in.grid_shown))
    out.push_back(cmd::ToggleGrid{});
  if (tool_button(ui, Icon::Redo, t("menu.redo"), in.can_redo)) out.push_back(cmd::Redo{});
  if (tool_button(ui, Icon::Undo, t("menu.undo"), in.can_undo)) out.push_back(cmd::Undo{});
  // Besides needing hits, quantizing is blocked while a job runs.
  if (tool_button(ui, Icon::Wand, t("tb.quantize"), has_hits && !in.job_running))
    out.push_back(cmd::Quantize{});

  // Built once, on the first call. That is enough because the labels depend on the grid and not on
  // the interface language.
  static const std::array<ostrel::SelectOption, kGrids.size()> kOptions = [] {
    std::array<ostrel::SelectOption, kGrids.size()> o;
    for (std::size_t i = 0; i < kGrids.size(); ++i) o[i].label = std::string(grid_label(kGrids[i]));
    return o;
  }();
  // The entry is looked up from the session's options each frame, so the drop-down follows changes
  // made elsewhere. Comparing with the earlier index means a command is sent just on a change.
  std::size_t index = grid_choice_index(s.options.quantization);
  const std::size_t before = index;
  ostrel::Select("zephyne-quantize-grid")
      .min_width(kGridSelectWidth)
      .size(ostrel::ButtonSize::Small)
      .show_index(ui, index, kOptions);
  if (index != before && index < kGrids.size()) out.push_back(cmd::SetQuantizeGrid{kGrids[index]});
}

void source_controls(ui::Ui& ui, const ToolbarInput& in, const ToolbarWidth& width,
                     std::vector<editor::EditorCommand>& out) {
  // During a capture the stop button takes the place of the host track actions, which are not
  // drawn at all.
  if (in.capture.capturing) {
    const std::string label = capture_stop_text(in.capture, editor::chinese_ui(in.language));
    if (ostrel::Button::danger_subtle(label)
            .leading_icon(Icon::Stop)
            .size(ostrel::ButtonSize::Small)
            .show(ui)
            .clicked())
      out.push_back(cmd::StopCapture{});
    return;
  }
  // A copy, because the input is const: compact is overwritten from the width class, and a job
  // reported by either source counts as running.
  HostTrackInputs host = in.host;
  host.compact = width.narrow;
  host.job_running = host.job_running || in.job_running;
  host_track_actions(ui, host, out);
}

}  // namespace

ToolbarWidth toolbar_width(float width) noexcept {
  // Narrow is decided first because medium includes it. A width of 819 gives spacing 4, padding 9
  // and gap 9; 1000 is medium alone with 6, 11 and 9; 1280 is neither, with 6, 11 and 13.
  ToolbarWidth w;
  w.narrow = !std::isfinite(width) || width < kToolbarNarrowBelow;
  w.medium = w.narrow || width < kToolbarMediumBelow;
  w.spacing = w.narrow ? 4.0f : 6.0f;
  w.readout_padding = w.narrow ? 9.0f : 11.0f;
  w.readout_gap = w.medium ? 9.0f : 13.0f;
  return w;
}

std::string position_text(std::uint64_t ms) {
  // Tenths are cut off, not rounded, so 99 ms still shows .0. For 61550 ms there are 615 tenths:
  // 615 / 600 is 1 minute, 61 % 60 is 1 second and the last digit is 5, giving "01:01.5". Minutes
  // do not roll over into hours, so one hour reads "60:00.0".
  const std::uint64_t tenths = ms / 100;
  return fmt::format("{:02}:{:02}.{}", tenths / 600, tenths / 10 % 60, tenths % 10);
}

ReadoutTexts transport_readout_texts(const DrumSession& session, const ToolbarWidth& width,
                                     float available, std::optional<float> ai_fraction,
                                     const editor::HostClock& host) {
  ReadoutTexts t;
  if (!width.narrow) {
    const BarBeat at = session.bar_beat_at(session.playhead);
    t.bar = fmt::format("BAR {:02}\u00B7{:.1f}", at.bar, at.beat);
  }
  // The score's own tempo and meter win over the host's as soon as a score exists.
  const double tempo = session.score ? session.score->tempoBpm : host.tempo;
  const onset::TimeSignature meter = session.score ? session.score->timeSignature : host.meter;
  t.tempo = fmt::format("{:.0f} BPM", tempo);
  if (!width.medium) t.tempo += fmt::format(" \u00B7 {}/{}", meter.numerator, meter.denominator);
  // A running job's progress takes the third place from the playhead at any width. A fraction of
  // 0.426 is rounded to "AI 43%", and one that is not finite shows as 0.
  if (ai_fraction) {
    const float f = std::isfinite(*ai_fraction) ? *ai_fraction : 0.0f;
    t.third = fmt::format("AI {}%", std::lround(f * 100.0f));
  } else if (available >= kReadoutPositionMinWidth) {
    t.third = position_text(session.playhead);
  }
  return t;
}

std::size_t grid_choice_index(std::string_view quantization) noexcept {
  for (std::size_t i = 0; i < kGrids.size(); ++i)
    if (grid_label(kGrids[i]) == quantization) return i;
  return 1;
}

std::string capture_stop_text(const CaptureState& capture, bool chinese) {
  std::string label = chinese ? "停止" : "Stop";
  // A MIDI capture returns here, so its seconds are not looked at.
  if (capture.midi) return label + fmt::format(" ({})", capture.notes);
  const double seconds = std::isfinite(capture.seconds) ? capture.seconds : 0.0;
  return label + fmt::format(" {:.1f}s", seconds);
}

void toolbar_strip(ui::Ui& ui, const ToolbarInput& in, std::vector<editor::EditorCommand>& out) {
  // The group functions dereference the session without a test of their own, so this check has to
  // come before them.
  if (in.session == nullptr) return;
  // The width is raised to at least 200, so the width class and the readout's texts are chosen for
  // no less than that.
  const float available = std::max(ui.available_size().x, kToolbarMinWidth);
  const ToolbarWidth width = toolbar_width(available);
  ui::Frame strip;
  strip.inner_margin = ui::Margin{10.0f, 10.0f, 5.0f, 5.0f};
  strip.show(ui, [&](ui::Ui& inner) {
    // The 20 points are the frame's left and right margins of 10 each, which lie outside this
    // inner width.
    inner.set_min_width(std::max(inner.available_size().x, kToolbarMinWidth - 20.0f));
    inner.set_min_height(kToolbarHeight);
    // The row can grow wider than the strip. Clipping to the strip's own rectangle cuts the excess
    // off instead of letting it draw over neighbouring views.
    inner.set_clip_rect(inner.max_rect().intersect(inner.clip_rect()));
    inner.with_layout(ui::Layout::left_to_right(ui::Align::center), [&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = width.spacing;
      transport_buttons(row, in, width, out);
      transport_readout(
          row,
          transport_readout_texts(*in.session, width, available, in.ai_fraction, in.host_clock),
          width);
      edit_switches(row, in, out);
      source_controls(row, in, width, out);
    });
  });
}

}  // namespace zephyne::workspace
