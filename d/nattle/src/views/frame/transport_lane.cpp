/*
 * Draws one row of the transport bar: a clock, the seek lane and up to two passage buttons, all
 * from the frame's snapshot. The position and the passages' ends are fractions of the source; they
 * are multiplied by its duration where a time is shown. The passages found are gathered once,
 * quiet before loud, and the same list feeds the lane's regions and the buttons. The clock must be
 * drawn before the lane, because it paints the plate that lies behind both. Seeking and looping
 * change nothing here: they are pushed as actions, and the snapshot shows their effect later.
 */
#include "views/frame/transport_lane.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/seek_keys.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/waveform_preview/lane.h"
#include "ostrel/theme/theme.h"
#include "plugin/abi/text.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::Icon;

constexpr float kReadoutWidth = 79.0f;
constexpr float kReadoutHeight = 32.0f;
constexpr float kLaneHeight = 34.0f;
constexpr float kButtonsGap = 8.0f;
// Used for measuring alone: the icon button is not given this width, so the value must agree with
// the width it takes by itself.
constexpr float kCompactButton = 30.0f;
constexpr float kButtonTextSize = 12.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr std::string_view kIndent = "    ";
// The readout's plate: 2 points above the box, 36 high, reaching 9 points past the lane.
constexpr float kPlateRise = 2.0f;
// The 2 points above, the box's 32 and 2 more below.
constexpr float kPlateHeight = 36.0f;
constexpr float kPlateTail = 9.0f;
constexpr ui::Color32 kReadoutAccent = kPlateAccent;
// The elapsed time sits above the box's centre, the total below it, dimmer.
constexpr float kElapsedRise = 5.8f;
constexpr float kTotalDrop = 9.5f;
constexpr float kTotalDim = 0.3f;
// Segment cells: the room the box leaves, the largest cell, a digit's and a sign's
// advance (the readout weights), and the signs' shapes in cells.
constexpr float kSegmentInset = 6.0f;
constexpr float kMaxCell = 6.6f;
// These two advances must match the weights that readout_text_weight adds up, since the text is
// centred by that sum but laid out by these.
constexpr float kDigitCells = 1.38f;
constexpr float kSignCells = 0.63f;
constexpr float kGlyphCells = 0.9f;
constexpr float kColonCells = 0.48f;
constexpr float kDotShare = 0.11f;
constexpr float kCommaLean = 0.15f;
constexpr float kCommaDrop = 0.35f;

struct PassageKind {
  std::string_view label;  // catalog keys
  std::string_view tooltip;
  Icon icon;
  StagePalette::Slot colour;
};

constexpr PassageKind kQuiet{"lane.quiet", "command.softer_passage", Icon::VolumeLow,
                             StagePalette::kViolet};
constexpr PassageKind kLoud{"lane.loud", "command.louder_passage", Icon::VolumeHigh,
                            StagePalette::kRedOrange};

// A passage kind stores a palette slot instead of a colour, so one constant serves both the dark
// and the light theme.
ui::Color32 passage_colour(const PassageKind& kind, bool dark) {
  return (dark ? kDarkStagePalette : kLightStagePalette)[kind.colour];
}

// The kind points to one of the two constants above and so cannot dangle; the passage is a copy,
// independent of the snapshot.
struct FoundPassage {
  const PassageKind* kind;
  Passage passage;
};

// This order sets the order of the lane's regions, the buttons and the tooltip's parts.
std::vector<FoundPassage> found_passages(const std::optional<Passage>& quiet,
                                         const std::optional<Passage>& loud) {
  std::vector<FoundPassage> found;
  if (quiet) found.push_back({&kQuiet, *quiet});
  if (loud) found.push_back({&kLoud, *loud});
  return found;
}

// The digits and signs of a segment readout, centred on `centre`; a digit's glyph is a
// little narrower than its cell so that neighbours keep a gap.
void paint_segment_text(const ui::Painter& painter, ui::Vec2 centre, float cell,
                        std::string_view text, ui::Color32 colour) {
  const float dot = kDotShare * cell;
  const float half_height = kGlyphCells * cell;
  // Starts half the text's width left of the centre. "01:23.4" has five digits and two signs, 5 *
  // 1.38 + 2 * 0.63 = 8.16 cells, so at 6.6 points a cell it is about 53.9 wide and starts about
  // 26.9 to the left.
  float x = centre.x - cell * plugin::readout_text_weight(text, 0.0f) / 2.0f;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const float advance = (digit ? kDigitCells : kSignCells) * cell;
    const float mid = x + advance / 2.0f;
    const float base = centre.y + half_height;  // the bottom segment's centre line
    if (digit) {
      ostrel::studio::paint_segment_glyph(painter, mid, centre.y, half_height,
                                          static_cast<std::uint32_t>(c), colour);
    } else if (c == ':') {
      painter.circle({mid, centre.y - kColonCells * cell}, dot, colour, ui::Stroke{});
      painter.circle({mid, centre.y + kColonCells * cell}, dot, colour, ui::Stroke{});
    } else if (c == '.') {
      painter.circle({mid, base}, dot, colour, ui::Stroke{});
    } else if (c == ',') {
      // A stroke as thick as a dot that starts just above the base line and leans left as it drops
      // below it.
      painter.line_segment({mid, base - dot}, {mid - kCommaLean * cell, base + kCommaDrop * cell},
                           ui::Stroke{2.0f * dot, colour});
    }
    // A character with no shape above still takes a sign's room; show_readout keeps such text away
    // through segment_clock_text.
    x += advance;
  }
}

// The time readout, and behind it and the lane the one plate they share.
void show_readout(ui::Ui& ui, const ViewModel& model, float lane_width) {
  const ui::Response box =
      ui.allocate_response({kReadoutWidth, kReadoutHeight}, ui::Sense::hover());
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  // The lane has not been laid out yet, so its width is passed in to let the plate reach behind
  // it.
  const ui::Rect plate{{box.rect.min.x, box.rect.min.y - kPlateRise},
                       {box.rect.min.x + kReadoutWidth + lane_width + kPlateTail,
                        box.rect.min.y - kPlateRise + kPlateHeight}};
  ostrel::studio::AnalysisPanel::paint_plate(painter, plate, kReadoutAccent);
  const ui::Vec2 c = box.rect.center();
  const ui::Vec2 elapsed_at{c.x, c.y - kElapsedRise};
  // A position of 0.5 in a source of 83 seconds gives 41.5, shown as 00:41.5 with a point as
  // separator.
  const double elapsed = static_cast<double>(model.position) * model.duration;
  const std::string elapsed_text = format_clock(elapsed, model.language);
  // A decimal separator other than a comma or a point has no segment shape, so the whole time
  // falls back to the ordinary font.
  if (segment_clock_text(elapsed_text))
    paint_segment_text(painter, elapsed_at, segment_cell_width(elapsed_text, kReadoutWidth),
                       elapsed_text, kReadoutAccent);
  else
    painter.text(elapsed_at, ui::Align2::center_center(), elapsed_text, ui::FontId{13.0f},
                 theme.text);
  painter.text({c.x, c.y + kTotalDrop}, ui::Align2::center_center(),
               format_clock(model.duration, model.language), ui::FontId{10.0f},
               ostrel::studio::mix(kReadoutAccent, ui::Color32::black(), kTotalDim));
}

// The lane and its key seeking; a seek pushes one SeekTo.
void show_lane(ui::Ui& ui, ViewFrame& frame, float width, const std::vector<FoundPassage>& found) {
  const ViewModel& model = frame.model;
  const ostrel::Catalog words = components::nattle_catalog(model.language);
  const bool dark = ostrel::Theme::for_ui(ui).dark;
  std::vector<ostrel::studio::LaneRegion> regions;
  for (const FoundPassage& p : found)
    regions.push_back({p.passage.start, p.passage.end, passage_colour(*p.kind, dark),
                       passage_selected(model.loop, p.passage)});
  // Without a source the lane is still drawn, but it is not interactive and its seek keys are not
  // read.
  const bool enabled = model.duration > 0.0;
  // A NaN position fails the comparison and becomes 0, which also keeps it out of the rounding to
  // an integer below.
  const float playhead = model.position >= 0.0f ? std::min(model.position, 1.0f) : 0.0f;
  ostrel::studio::LaneOutcome lane =
      ostrel::studio::WaveformLane(ui::Id::from("ntl.transport.axis"), model.lane_curve)
          .rms(model.lane_curve_rms)
          .label(std::string(words.text("lane.seek")))
          .regions(regions)
          .playhead(playhead)
          .interactive(enabled)
          .show(ui, width, kLaneHeight);
  // Seeking on the lane comes first and the keys are tried in the other branch, so a frame pushes
  // at most one SeekTo.
  if (lane.seek_requested) {
    EditorAction seek = EditorAction::of(EditorActionKind::SeekTo);
    seek.value = lane.seek_fraction;
    frame.push(seek);
  } else if (enabled) {
    // The key seeking works in whole milliseconds. A source of 200 s gives total 200000, and a
    // playhead at 0.25 gives now 50000; an answer of 55000 is pushed as 0.275.
    const auto total =
        static_cast<std::uint64_t>(std::llround(model.duration * kMillisecondsPerSecond));
    const auto now =
        static_cast<std::uint64_t>(std::llround(playhead * static_cast<double>(total)));
    if (const auto to = ostrel::studio::seek_by_keys(lane.response, ui, now, total)) {
      EditorAction seek = EditorAction::of(EditorActionKind::SeekTo);
      // A source shorter than half a millisecond rounds to a total of 0, which must not become the
      // divisor.
      seek.value = static_cast<float>(static_cast<double>(*to) /
                                      static_cast<double>(std::max<std::uint64_t>(total, 1)));
      frame.push(seek);
    }
  }
  const std::optional<ui::Vec2> hover = ui.ctx().pointer_hover_pos();
  // The width test guards the division below; a pointer beyond either end of the inner area reads
  // as 0 or 1.
  if (lane.response.hovered && hover && lane.inner.width() > 0) {
    const float fraction =
        std::clamp((hover->x - lane.inner.min.x) / lane.inner.width(), 0.0f, 1.0f);
    ui::show_tooltip_text(lane.response, lane_hover_text(words, fraction, model.duration,
                                                         model.quiet_passage, model.loud_passage));
  }
}

void show_passage_button(ui::Ui& ui, ViewFrame& frame, const FoundPassage& p, bool compact) {
  const ViewModel& model = frame.model;
  const ostrel::Catalog words = components::nattle_catalog(model.language);
  const ui::Color32 colour = passage_colour(*p.kind, ostrel::Theme::for_ui(ui).dark);
  const bool selected = passage_selected(model.loop, p.passage);
  const std::string label(words.text(p.kind->label));
  // The full button's font and leading icon are repeated in passage_buttons_width; change them in
  // both places, or the room reserved no longer fits.
  const ui::Response button =
      compact
          ? ostrel::IconButton(p.kind->icon, label).icon_color(colour).selected(selected).show(ui)
          : ostrel::Button::ghost(label)
                .with_font(ui::FontId{kButtonTextSize})
                .leading_icon(p.kind->icon)
                .icon_color(colour)
                .text_color(colour)
                .selected(selected)
                .show(ui);
  // The tooltip names what a click will do: leave the loop when this passage is looping, otherwise
  // loop the passage, with its start, end and loudness.
  const std::string tooltip =
      selected ? std::string(words.text("playback.leave_loop"))
               : fmt::format("{}\n{} – {}{}{}", words.text(p.kind->tooltip),
                             format_clock(p.passage.start * model.duration, model.language),
                             format_clock(p.passage.end * model.duration, model.language), kIndent,
                             loudness_text(p.passage.loudness, model.language));
  ui::show_tooltip_text(button, tooltip);
  if (!button.clicked()) return;
  EditorAction loop = EditorAction::of(EditorActionKind::LoopPassage);
  // The button is a toggle: for a selected passage the action goes out without one, which asks to
  // leave the loop.
  if (!selected) loop.passage = p.passage;
  frame.push(loop);
}

}  // namespace

std::string format_clock(double seconds, ostrel::Language language) {
  // Tenths are cut; the nudge keeps 2.3 s from reading 00:02.2 through 22.999….
  const double tenths_total =
      seconds > 0.0 && std::isfinite(seconds) ? std::floor(seconds * 10.0 + 1e-6) : 0.0;
  const auto tenths = static_cast<std::uint64_t>(tenths_total);
  // 83.47 s gives 834 tenths, so 83 whole seconds and 4 tenths, shown as 01:23.4. Minutes do not
  // roll over into hours: 3725 s reads 62:05.0.
  const std::uint64_t whole = tenths / 10;
  return fmt::format("{:02}:{:02}{}{}", whole / 60, whole % 60, ostrel::decimal_separator(language),
                     tenths % 10);
}

bool segment_clock_text(std::string_view text) {
  // The test for empty text is needed because all_of is true for an empty range.
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || c == ':' || c == ',' || c == '.';
  });
}

float segment_cell_width(std::string_view text, float box_width) {
  // The lower bound of 1 keeps empty text from dividing by zero.
  const float weight = std::max(plugin::readout_text_weight(text, 0.0f), 1.0f);
  // In the 79-point box "01:23.4" would allow 73 / 8.16 = 8.9 points and is held at 6.6. The cell
  // starts to shrink when the minutes reach five digits: a weight of 12.3 gives about 5.9.
  return std::min((box_width - kSegmentInset) / weight, kMaxCell);
}

std::string loudness_text(float lufs, ostrel::Language language) {
  return components::format_number_localized(language, lufs, 1) + " LUFS";
}

bool passage_selected(const std::optional<Passage>& loop, const Passage& passage) {
  // The floats are compared exactly, so a loop with slightly different ends, as after another
  // analysis, does not light the button.
  return loop && loop->start == passage.start && loop->end == passage.end &&
         loop->loudness == passage.loudness;
}

std::string lane_hover_text(const ostrel::Catalog& catalog, float fraction, double duration,
                            const std::optional<Passage>& quiet,
                            const std::optional<Passage>& loud) {
  std::string text = format_clock(static_cast<double>(fraction) * duration, catalog.language);
  for (const FoundPassage& p : found_passages(quiet, loud)) {
    // With the end excluded, a point where two passages touch belongs to the later one; where they
    // overlap, both are listed.
    if (!(p.passage.start <= fraction && fraction < p.passage.end)) continue;
    text += fmt::format("{}{}{}{}", kIndent, catalog.text(p.kind->label), kIndent,
                        loudness_text(p.passage.loudness, catalog.language));
  }
  return text;
}

float passage_buttons_width(ui::Ui& ui, const ViewModel& model, bool compact) {
  const ostrel::Catalog words = components::nattle_catalog(model.language);
  const float spacing = ui.style().spacing.item_spacing.x;
  float width = 0.0f;
  // Each button brings one item spacing: two compact buttons with a spacing of 6 take 2 * (30 + 6)
  // = 72 points. The 8-point gap before the buttons is not included, so the caller has to allow
  // for it.
  for (const FoundPassage& p : found_passages(model.quiet_passage, model.loud_passage)) {
    const float button = compact ? kCompactButton
                                 : ostrel::Button::ghost(std::string(words.text(p.kind->label)))
                                       .with_font(ui::FontId{kButtonTextSize})
                                       .leading_icon(p.kind->icon)
                                       .width(ui);
    width += button + spacing;
  }
  return width;
}

void show_transport_lane(ui::Ui& ui, ViewFrame& frame, float lane_width, bool compact) {
  const std::vector<FoundPassage> found =
      found_passages(frame.model.quiet_passage, frame.model.loud_passage);
  // The lambda runs inside this call, so capturing the locals by reference is fine; its order of
  // calls is the order from left to right.
  ui.horizontal([&](ui::Ui& row) {
    show_readout(row, frame.model, lane_width);
    show_lane(row, frame, lane_width, found);
    row.add_space(kButtonsGap);
    for (const FoundPassage& p : found) show_passage_button(row, frame, p, compact);
  });
}

}  // namespace nattle::views
