// The Tone section's editable layer: four nodes on the response curve, the marker that
// follows the highlighted node or the pointer, the band under the marker alone, and
// the one-line readout of what the marker points at.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/tone_stage.h"
#include "nattle/components/copy.h"
#include "nattle/service/spectrum/tonal_rules.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/faces.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"
#include "views/plot/plot_paint.h"
#include "views/plot/response_plot.h"
#include "views/plot/spectrum_source.h"

namespace nattle::views {
namespace {

using namespace plot;
namespace mb = fx::mixbus;

// Ties each node to the gain it edits and to the frequency it may move. Air has kNoParameter for
// its frequency, so that node moves only up and down.
struct NodeRow {
  std::uint32_t gain;
  std::uint32_t frequency;
};
// The order matters twice: where nodes overlap, the later row is the one shown elsewhere, and
// where two nodes report a drag or hover in the same frame, the earlier row wins.
constexpr std::array<NodeRow, kToneNodes> kNodeRows = {{{mb::kBass, mb::kBassFrequency},
                                                        {mb::kBody, mb::kBodyFrequency},
                                                        {mb::kPresence, mb::kPresenceFrequency},
                                                        {mb::kAir, kNoParameter}}};
// Stands in for a frequency parameter on the Air row, both for placing the node and for reading
// the response there.
constexpr float kAirHz = 8700.0f;
// Limits where a node is drawn, not the gain that it sets.
constexpr float kNodeLimitDb = 9.5f;
constexpr float kOverlapReach = 23.0f;
constexpr float kOverlapPush = 26.0f;
constexpr float kHitHalf = 12.0f;
// With shift held, a drag of 100 points counts as 15.
constexpr float kFineDrag = 0.15f;
constexpr float kGainStepDb = 0.25f;
constexpr float kFineGainStepDb = 0.05f;
// One arrow press moves the frequency by a ratio, so a step looks equally wide anywhere on the
// logarithmic axis: from 1000 Hz, one press to the right gives about 1029 Hz, or about 1006 Hz
// with shift.
constexpr float kStepsPerOctave = 24.0f;
constexpr float kFineStepsPerOctave = 120.0f;
constexpr float kBandFade = 26.0f;  // points from 0 dB over which the band fill grows
constexpr float kDotRadius = 3.0f;
constexpr float kReadoutPoints = 12.0f;
constexpr float kReadoutGap = 14.0f;
// The Tone levels that the isolated band keeps at 0 dB, except the highlighted gain.
constexpr std::array<unsigned, 5> kToneLevels = {mb::kLowCut, mb::kBass, mb::kBody, mb::kPresence,
                                                 mb::kAir};

// tone_response_db works in place: the span goes in holding a frequency in Hz and comes back
// holding the response in dB, so one float serves as both.
float response_at(const mb::Patch& patch, float rate, float hz) {
  float value = hz;
  mb::tone_response_db(patch, rate, std::span<float>(&value, 1));
  return value;
}

// What one node's interaction asks for this frame.
struct NodeInput {
  ui::Response response;
  bool focused = false;
};

// Turns one node's drag, double click or arrow keys into editor actions. The model is read and
// never written here. Within a drag the order of the actions matters: the gesture begins before
// the first value is set and ends after the last one.
void edit_node(ui::Ui& ui, const PlotModel& model, UiFlags& flags, const PlotFrame& frame,
               const ToneNode& node, NodeInput& in, std::vector<EditorAction>& actions) {
  ui::Context& ctx = ui.ctx();
  ui::Response& r = in.response;
  const bool fine = ctx.input().modifiers.shift;
  const float gain = model.patch.param(node.gain_param);
  const bool has_frequency = node.frequency_param != kNoParameter;
  if (r.drag_started) {
    actions.push_back(begin_gesture(node.gain_param));
    flags.open_stage = 0;
  }
  // A click gives the node keyboard focus, which the arrow key branch below depends on.
  if (r.clicked_primary) r.request_focus();
  // Tested before the drag so that a reset wins if both are reported. The reset is a complete
  // gesture of its own: the gain goes to 0 dB and the frequency, where there is one, to its table
  // default.
  if (r.double_clicked) {
    actions.push_back(begin_gesture(node.gain_param));
    actions.push_back(set_value(node.gain_param, 0.0f));
    if (has_frequency)
      actions.push_back(
          set_value(node.frequency_param, param_entry(node.frequency_param).default_value));
    actions.push_back(end_gesture(node.gain_param));
  } else if (r.dragged) {
    const float k = fine ? kFineDrag : 1.0f;
    const ui::Vec2 d = drag_motion(ctx, r);
    const float c = frame.top + frame.height() * 0.5f;
    const float per_point = 20.0f / frame.height();
    // The centre c cancels out, leaving gain - k * d.y * per_point. Only the movement counts,
    // because the node sits on the combined response and its height need not equal its own gain.
    // In a frame 200 points high, 10 points upwards add 1 dB, or 0.15 dB with shift.
    const float moved = gain + (c - (node.y + k * d.y)) * per_point - (c - node.y) * per_point;
    actions.push_back(set_value(node.gain_param, moved));
    if (has_frequency) {
      // The horizontal place as a fraction of the frame, mapped to 20 Hz at 0 and 20 kHz at 1 on a
      // logarithmic scale; the middle, 0.5, gives about 632 Hz.
      const float u = (node.x + k * d.x - frame.left) / frame.width();
      actions.push_back(set_value(node.frequency_param, 20.0f * std::pow(1000.0f, u)));
    }
  } else if (in.focused) {
    ui::EventFilter filter;
    filter.horizontal_arrows = true;
    filter.vertical_arrows = true;
    // Claims the arrow keys for this node while it has focus, so that they edit it rather than
    // move the focus elsewhere.
    ctx.set_focus_lock_filter(r.id, filter);
    auto& input = ctx.input_mut();
    const auto up = static_cast<float>(input.consume_key_presses(ui::Key::arrow_up));
    const auto down = static_cast<float>(input.consume_key_presses(ui::Key::arrow_down));
    const auto right = static_cast<float>(input.consume_key_presses(ui::Key::arrow_right));
    const auto left = static_cast<float>(input.consume_key_presses(ui::Key::arrow_left));
    // Presses are counted, so several in one frame add up and opposite ones cancel; two up and one
    // down raise the gain by a single step. Equal counts send no action.
    if (up != down)
      actions.push_back(
          set_value(node.gain_param, gain + (up - down) * (fine ? kFineGainStepDb : kGainStepDb)));
    if (has_frequency && right != left)
      actions.push_back(set_value(
          node.frequency_param,
          node.frequency *
              std::pow(2.0f, (right - left) / (fine ? kFineStepsPerOctave : kStepsPerOctave))));
  }
  if (r.drag_stopped) actions.push_back(end_gesture(node.gain_param));
  if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::grab);
}

// The band of the highlighted gain alone, filled towards 0 dB.
void paint_isolated_band(const ui::Painter& painter, const PlotModel& model, const PlotFrame& frame,
                         std::uint32_t gain, ui::Color32 colour) {
  // Works on a copy, so the model's patch keeps its levels. Only levels are zeroed; the
  // frequencies stay, and the remaining band keeps its place.
  mb::Patch alone = model.patch;
  for (unsigned id : kToneLevels)
    if (id != gain) alone.set_param(id, 0.0f);
  const auto points = tone_response_points(frame.response_box(), alone, model.sample_rate);
  const float y0 = frame.y_of(0.0f);
  std::array<ui::Vec2, kScalePoints> base{};
  std::array<ui::Color32, kScalePoints> near{}, far{};
  for (std::size_t i = 0; i < kScalePoints; ++i) {
    base[i] = {points[i].x, y0};
    // Opacity follows the distance from the 0 dB line and stops growing at 26 points. A point 13
    // points away has a = 0.5, which gives 16 percent at the curve and 1.75 percent at the base.
    const float a = std::min(std::abs(points[i].y - y0) / kBandFade, 1.0f);
    near[i] = at_percent(colour, 32.0f * a);
    far[i] = at_percent(colour, 3.5f * a);
  }
  paint_strip(painter, points, near, base, far);
  painter.polyline({points.begin(), points.end()}, ui::Stroke{1.0f, at_percent(colour, 47.0f)});
}

void paint_node(const ui::Painter& painter, const ToneNode& node, bool highlighted,
                ui::Color32 colour, ui::Color32 surface) {
  const ui::Vec2 shown{node.x2, node.y2};
  // The shown place differs from the true one only when tone_nodes has moved the node. A thin line
  // and a small dot then tie the handle to its point on the curve.
  if (node.x2 != node.x || node.y2 != node.y) {
    painter.line_segment({node.x, node.y}, shown, ui::Stroke{1.6f, colour});
    painter.circle({node.x, node.y}, 2.3f, colour, {});
  }
  const float r = highlighted ? 8.0f : 5.1f;
  painter.circle(shown, r + 5.0f, at_percent(colour, highlighted ? 19.0f : 8.5f), {});
  painter.circle(shown, r, surface, ui::Stroke{1.6f, colour});
  if (highlighted) {
    painter.circle(shown, 4.7f, colour, {});
    painter.circle(shown, 2.0f, ui::Color32::white(), {});
  } else {
    painter.circle(shown, 2.4f, colour, {});
  }
}

// The marker line, the band and the dots; fills in the readout.
void paint_marker(const ui::Painter& painter, const PlotModel& model, const PlotFrame& frame,
                  std::optional<std::size_t> highlighted, const ToneNode* node, bool dark,
                  ToneReadout& readout) {
  const ui::Color32 surface = kSurface.pick(dark);
  // When highlighted is set, node must not be null. The caller must also have filled in the
  // readout's frequency, response and colour before this call.
  if (highlighted) paint_isolated_band(painter, model, frame, node->gain_param, readout.colour);
  const float x = frame.x_of(readout.frequency);
  painter.line_segment({x, frame.top}, {x, frame.bottom},
                       ui::Stroke{1.0f, at_percent(kGreyText.pick(dark), 46.0f)});
  const SpectrumChoice source = choose_spectrum(model);
  // Cleared first, so the flag says kDot only if a dot was really drawn; draw_tone_readout shows
  // the spectrum level on that condition alone.
  readout.spectrum_flag = ToneReadout::kNoDot;
  if (source.analysis && levels_above_floor(*source.analysis)) {
    readout.spectrum_level = spectrum_level_at(frame, source.analysis->curve, x);
    painter.circle({x, frame.spectrum_y(readout.spectrum_level)}, kDotRadius, kTeal.pick(dark),
                   ui::Stroke{1.0f, surface});
    readout.spectrum_flag = ToneReadout::kDot;
  }
  const float y = frame.y_of(readout.response_db);
  // A highlighted node already marks the response, so this dot is for the free pointer only, and
  // only while the curve is within the frame at that frequency.
  if (!highlighted && y >= frame.top && y <= frame.bottom)
    painter.circle({x, y}, kDotRadius, readout.colour, ui::Stroke{1.0f, surface});
}

}  // namespace

// Places a node on the response of the whole patch, not at its own gain, so a node with 0 dB gain
// can still sit off the 0 dB line because of its neighbours. The index must be below kToneNodes.
ToneNode place_tone_node(const PlotModel& model, const PlotFrame& frame, std::size_t index) {
  const NodeRow row = kNodeRows[index];
  ToneNode node{.gain_param = row.gain, .frequency_param = row.frequency};
  node.frequency = row.frequency == kNoParameter ? kAirHz : model.patch.param(row.frequency);
  float level = response_at(model.patch, model.sample_rate, node.frequency);
  // clamp would let NaN through and put the node nowhere, so NaN is replaced by 0 dB first.
  level = std::isnan(level) ? 0.0f : std::clamp(level, -kNodeLimitDb, kNodeLimitDb);
  node.x = node.x2 = frame.x_of(node.frequency);
  node.y = node.y2 = frame.y_of(level);
  return node;
}

// Moves the shown position x2, y2 of overlapping nodes and leaves x, y on the curve. Drags start
// from x, y, so the shift never leaks into a value.
std::array<ToneNode, kToneNodes> tone_nodes(const PlotModel& model, const PlotFrame& frame) {
  std::array<ToneNode, kToneNodes> nodes{};
  for (std::size_t i = 0; i < kToneNodes; ++i) nodes[i] = place_tone_node(model, frame, i);
  const float centre = frame.top + frame.height() * 0.5f;
  for (std::size_t i = 1; i < kToneNodes; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Nodes overlap only when both distances are within 23 points. Earlier nodes are compared at
      // their shown place, after any move of their own.
      if (std::abs(nodes[j].x2 - nodes[i].x2) > kOverlapReach ||
          std::abs(nodes[j].y2 - nodes[i].y2) > kOverlapReach)
        continue;
      // The push goes towards the middle of the frame. With the centre at 100, nodes at heights 80
      // and 85 and nearly the same x, the second is shown at 111. The break limits each node to
      // one move.
      nodes[i].y2 += nodes[i].y2 < centre ? kOverlapPush : -kOverlapPush;
      break;
    }
  }
  return nodes;
}

ToneReadout draw_tone_nodes(ui::Ui& ui, const PlotModel& model, UiFlags& flags,
                            const PlotFrame& frame, ui::Color32 curve_colour,
                            std::vector<EditorAction>& actions) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  // Positions come from the model as it stands now. Edits made in the loop below only queue
  // actions, so hit areas, marker and nodes agree within the frame.
  const std::array<ToneNode, kToneNodes> nodes = tone_nodes(model, frame);
  const std::optional<ui::Vec2> pointer = ctx.pointer_hover_pos();
  std::optional<std::size_t> dragged, hovered, focused;
  for (std::size_t i = 0; i < kToneNodes; ++i) {
    const ToneNode& node = nodes[i];
    // The hit area surrounds the shown place, 24 points square, so a node that was moved aside is
    // grabbed where it is seen.
    const ui::Rect hit{{node.x2 - kHitHalf, node.y2 - kHitHalf},
                       {node.x2 + kHitHalf, node.y2 + kHitHalf}};
    NodeInput in{
        ui.interact(hit, ui.id().with("eq", node.gain_param), ui::Sense::click_and_drag())};
    in.focused = ctx.has_focus(in.response.id);
    describe_value_slider(in.response, model.enabled,
                          components::localized_param_name(catalog, node.gain_param),
                          model.patch.param(node.gain_param), std::nullopt);
    edit_node(ui, model, flags, frame, node, in, actions);
    if (in.response.dragged && !dragged) dragged = i;
    if (in.response.hovered && !hovered) hovered = i;
    // Keyboard focus highlights a node only when there is no hovering pointer, so the marker
    // otherwise follows the mouse.
    if (in.focused && !pointer && !focused) focused = i;
  }
  // A drag outranks hovering, so the highlight stays with the held node even when the pointer
  // crosses another one.
  std::optional<std::size_t> highlighted = dragged ? dragged : (hovered ? hovered : focused);

  ToneReadout readout{.colour = curve_colour};
  std::optional<float> marker_x;
  if (highlighted) {
    marker_x = nodes[*highlighted].x;
    readout.gain_param = nodes[*highlighted].gain_param;
  } else if (pointer && model.enabled && frame.rect().contains(*pointer)) {
    marker_x = pointer->x;
  }
  const bool dark = dark_look(ui);
  const ui::Painter painter = ui.painter();
  if (marker_x) {
    readout.frequency = frame.hz_at(*marker_x);
    readout.response_db = response_at(model.patch, model.sample_rate, readout.frequency);
    // The marker, its band and its dots are cut off at the plot's edge. The nodes are painted
    // afterwards with the unclipped painter, so they lie on top and stay whole at the border.
    const ui::Painter clipped = painter.with_clip_rect(frame.rect().intersect(painter.clip_rect()));
    paint_marker(clipped, model, frame, highlighted, highlighted ? &nodes[*highlighted] : nullptr,
                 dark, readout);
  }
  for (std::size_t i = 0; i < kToneNodes; ++i)
    paint_node(painter, nodes[i], highlighted == i, curve_colour, kSurface.pick(dark));
  return readout;
}

// Returns the right end of the last text drawn, or the band's left edge if nothing fitted.
float draw_tone_readout(ui::Ui& ui, const ToneReadout& readout, const PlotModel& model,
                        ui::Rect band) {
  ui::Context& ctx = ui.ctx();
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  const bool dark = dark_look(ui);
  const ui::Painter painter = ui.painter();
  const ui::FontId font{kReadoutPoints, "proportional"};
  const float y = band.center().y;
  float x = band.min.x;
  float end = x;
  auto draw = [&](const std::string& text, ui::Color32 colour) {
    const float width = ostrel::text_width(ctx, text, font);
    // A text that does not fit is dropped without moving x, so a shorter one after it may still
    // appear. In a band from 0 to 200, texts 60 wide land at 0 and 74; a third at 148 would reach
    // 208 and is skipped, and 134 is returned.
    if (!(x + width < band.max.x)) return;
    painter.text({x, y}, {ui::Align::min, ui::Align::center}, text, font, colour);
    end = x + width;
    x = end + kReadoutGap;
  };
  // The marker's frequency may belong to no parameter, so it borrows the number format of the
  // presence frequency, as the level below borrows that of the bass gain.
  draw(components::format_param_value(catalog, mb::kPresenceFrequency, readout.frequency),
       kText.pick(dark));
  const bool node = readout.gain_param != kNoParameter;
  const std::string subject(node ? components::localized_param_name(catalog, readout.gain_param)
                                 : components::localized_section_name(catalog, 0));
  // On a node this is the node's own gain; under a free pointer it is the response of all bands
  // together.
  const float value = node ? model.patch.param(readout.gain_param) : readout.response_db;
  draw(subject + "  " + components::format_param_value(catalog, mb::kBass, value), readout.colour);
  if (readout.spectrum_flag == ToneReadout::kDot) {
    // Asks the same chooser as the dot did, with the same model, so the word names the spectrum
    // that the level was read from.
    const std::string_view word =
        choose_spectrum(model).processed ? "plot.processed" : "program.original";
    draw(std::string(catalog.text(word)) + "  " +
             components::format_db_value(model.language, readout.spectrum_level) + " " +
             std::string(catalog.text("unit.db")),
         kTeal.pick(dark));
  }
  return end;
}

}  // namespace nattle::views
