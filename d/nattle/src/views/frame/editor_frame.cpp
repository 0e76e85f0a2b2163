/*
 * Draws one pass of the editor from a read-only model and gathers what the user did as a list of
 * actions, leaving most of the state to be changed later, when the caller dispatches them. Panels
 * along the edges are shown first, each taking its strip, and the central area gets what remains.
 * There a left-right split holds the meters, and a top-bottom split inside it holds the detail
 * area and the controls. Both splits share one routine that reads and writes their sizes in the
 * toolkit's memory. Views are reached through a table whose entries may be empty, so an absent
 * view leaves its place blank.
 */
#include "views/frame/editor_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nattle/components/copy.h"
#include "nattle/views/memory_keys.h"
#include "nattle/views/palette.h"
#include "ostrel/components/notice_banner.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/editor_state.h"
#include "views/frame/detail_bar.h"
#include "views/frame/frame_keyboard.h"
#include "views/frame/preset_dialogs.h"

namespace nattle::views {
namespace {

// The meters split: wide windows give the meters more room.
constexpr float kMetersWideFrom = 800.0f;
constexpr float kMetersWide = 184.0f;
constexpr float kMetersNarrow = 162.0f;
constexpr float kMetersMin = 152.0f;
// The two minimums and the handle need 152 + 490 + 8 = 650 points, while the meters already appear
// at 640, so code using the divider range must cope with both not fitting.
constexpr float kMetersNeighbourMin = 490.0f;
// The detail split: the controls take the bottom 0.3 of the height within these bounds.
constexpr float kControlsShare = 0.3f;
constexpr float kControlsLow = 158.0f;
constexpr float kControlsHigh = 228.0f;
constexpr float kControlsMin = 146.0f;
constexpr float kControlsNeighbourMin = 270.0f;
// Where the sized pane sits (the kit's side bytes).
constexpr std::uint8_t kRight = 1;
constexpr std::uint8_t kBottom = 3;
// The kit's split handle.
constexpr float kHandle = 8.0f;
// The notice band: its id and the room around the banner, in points.
constexpr std::string_view kNoticeId = "ntl.notice";
constexpr float kNoticeMargin = 8.0f;

// NaN marks "nothing stored", since any ordinary number, zero included, could be a real size; test
// it with isfinite, because NaN compares unequal even to itself.
constexpr float kNoStoredSize = std::numeric_limits<float>::quiet_NaN();

// The window width only picks the default: 900 points gives 184, 700 gives 162. A size the user
// has dragged takes precedence in show_stored_split.
ostrel::SplitPane meters_pane(float width) {
  return ostrel::SplitPane(ui::Id::from(keys::kMeters), kRight)
      .default_size(width >= kMetersWideFrom ? kMetersWide : kMetersNarrow)
      .pane_min_sizes(kMetersMin, kMetersNeighbourMin);
}

// The default follows the height between its bounds: 600 points gives 180, 500 gives 150 raised to
// 158, and 800 gives 240 lowered to 228.
ostrel::SplitPane detail_pane(float height) {
  return ostrel::SplitPane(ui::Id::from(keys::kDetail), kBottom)
      .default_size(std::clamp(kControlsShare * height, kControlsLow, kControlsHigh))
      .pane_min_sizes(kControlsMin, kControlsNeighbourMin);
}

// Table entries are optional, and calling an empty one would fail, so views without a result to
// hand back go through here.
void run_entry(const ViewEntry& entry, ui::Ui& ui, ViewFrame& frame) {
  if (entry) entry(ui, frame);
}

// The notice of something that went wrong or was refused: a band across the top of the
// central area, on its fill, until the user dismisses it or the next report replaces it.
// It comes before the central area, so its dismissal is dispatched before the body's
// actions and a notice one of them sets in the same frame stays.
void show_notice(ui::Context& ctx, ViewFrame& frame, ui::Color32 fill) {
  const ViewModel& model = frame.model;
  // Without a notice no panel is created, so the band takes no height from the central area.
  if (!model.notice) return;
  ui::Frame band;
  band.fill = fill;
  band.inner_margin = {kNoticeMargin, kNoticeMargin, kNoticeMargin, 0.0f};
  ui::Panel(ui::PanelSide::top, ui::Id::from(kNoticeId)).frame(band).show(ctx, [&](ui::Ui& ui) {
    ostrel::NoticeBanner banner(
        std::string(kNoticeId), std::string(components::nattle_text(model.language, *model.notice)),
        std::string(ostrel::kit_text(model.language, "notification.dismiss")));
    if (banner.tone(ostrel::BadgeTone::Danger).dismissible(true).show(ui).primary_clicked)
      frame.push(EditorAction::of(EditorActionKind::DismissNotice));
  });
}

}  // namespace

// Works out beforehand the size the split should have if nobody touches it, lets the kit show it,
// and writes to memory only if the outcome differs. Resizing the window therefore stores nothing
// by itself.
void show_stored_split(ui::Ui& ui, const ostrel::SplitPane& pane, ui::Rect rect,
                       const std::function<void(ui::Ui&, ui::Rect)>& first,
                       const std::function<void(ui::Ui&, ui::Rect)>& second) {
  ui::Context& ctx = ui.ctx();
  const float stored =
      ostrel::state::read_or<float>(ctx, pane.id().with(keys::kSize), kNoStoredSize);
  const float length = std::max(pane.horizontal() ? rect.width() : rect.height(), 0.0f);
  // The handle is taken off the length first, and never more than the length itself: 5 points
  // leaves 0, not -3.
  const auto [low, high] =
      pane.divider_position(std::max(length - std::min(kHandle, length), 0.0f));
  // In a small area the upper limit can fall below the lower one, and std::clamp requires them in
  // order; the max keeps the call valid and lets the lower limit win.
  const float expected =
      std::clamp(std::isfinite(stored) ? stored : pane.default_size(), low, std::max(low, high));
  float size = stored;
  ostrel::show_split_pane(ui, pane, rect, size, first, second);
  if (size != expected) memory_store_size(ctx, pane.id(), size, pane.default_size(), true);
}

// Uses the same pane and limits as the real split, so the answer matches what is first drawn: 700
// points gives 162 if the limits allow it. The negated comparison also turns a NaN width into 0.
float initial_meters_width(float width, bool meters_hidden) {
  if (meters_hidden || !(width >= kMetersMinWidth)) return 0.0f;
  const ostrel::SplitPane pane = meters_pane(width);
  const auto [low, high] = pane.divider_position(std::max(width - kHandle, 0.0f));
  return std::clamp(pane.default_size(), low, std::max(low, high));
}

void show_detail_panes(ui::Ui& ui, ViewFrame& frame) {
  const ui::Rect area = ui.max_rect();
  const ViewTable& views = frame.views;
  const auto controls = [&](ui::Ui& pane, ui::Rect) { run_entry(views.controls, pane, frame); };
  const auto detail = [&](ui::Ui& pane, ui::Rect rect) {
    // The bar is cut to the pane's height, so a pane only 20 points high gives a 20-point bar and
    // an empty area below, never a rectangle turned inside out.
    const ui::Rect bar{rect.min, {rect.max.x, std::min(rect.min.y + kDetailBarHeight, rect.max.y)}};
    {
      ui::Ui bar_ui = pane.child(bar, ui::Layout::left_to_right(ui::Align::center), "detail-bar");
      if (frame.model.assist_open)
        show_assist_progress(bar_ui, bar, frame);
      else if (frame.model.comparison)
        show_compare_bar(bar_ui, bar, frame);
      else
        run_entry(views.scene_bar, bar_ui, frame);
    }
    const ui::Rect below{{rect.min.x, bar.max.y}, rect.max};
    ui::Ui rest = pane.child(below, ui::Layout::top_down(), "detail-body");
    // The report returns true when it has used the area; the plot is then left out, as both would
    // draw in the same place.
    const bool took_area = views.report && views.report(rest, frame);
    if (took_area || !views.plot) return;
    // The plot is disabled only when the model is busy and the detail mode is not Scenes; in
    // Scenes it stays usable during a job.
    const bool enabled = !(frame.model.detail != DetailMode::Scenes && frame.model.busy);
    views.plot(rest, frame, enabled);
  };
  // The kit runs the top pane first: the detail bar and the plot above the controls.
  show_stored_split(ui, detail_pane(area.height()), area, detail, controls);
}

void show_meter_and_detail_panes(ui::Ui& ui, ViewFrame& frame) {
  const ui::Rect area = ui.max_rect();
  // Leaving the meters out skips the outer split altogether, so its stored width is untouched and
  // returns when the window is wide enough again.
  if (frame.state.meters_hidden || !(area.width() >= kMetersMinWidth)) {
    show_detail_panes(ui, frame);
    return;
  }
  // The kit runs the left pane first: the detail panes, then the meters at the right.
  show_stored_split(
      ui, meters_pane(area.width()), area,
      [&](ui::Ui& pane, ui::Rect) { show_detail_panes(pane, frame); },
      [&](ui::Ui& pane, ui::Rect) { run_entry(frame.views.meters, pane, frame); });
}

void show_panes_in_rect(ui::Ui& ui, ui::Rect rect, ViewFrame& frame) {
  ui::Ui child = ui.child(rect, ui::Layout::top_down(), "ntl.panes");
  // Intersecting with the parent's clip keeps the panes from painting outside the caller's area
  // when `rect` reaches beyond it.
  child.set_clip_rect(rect.intersect(ui.clip_rect()));
  show_meter_and_detail_panes(child, frame);
}

// The order of calls fixes both the layout and the order of the actions. Everything that claims an
// edge must come before the central panel, which fills the rest.
void show_editor_frame(ui::Ui& root, ViewFrame& frame) {
  ui::Context& ctx = root.ctx();
  const ViewTable& views = frame.views;
  const ViewModel& model = frame.model;
  if (!model.host_input) ostrel::borderless_window_edges(ctx, false);
  ui::Panel(ui::PanelSide::top, ui::Id::from("ntl.menubar")).show(ctx, [&](ui::Ui& bar) {
    run_entry(views.menu_bar, bar, frame);
  });
  if (!model.host_input)
    ui::Panel(ui::PanelSide::top, ui::Id::from(keys::kTransport))
        .exact_size(kTransportHeight)
        .show(ctx, [&](ui::Ui& bar) { run_entry(views.transport_panel, bar, frame); });
  ostrel::StatusBar(ui::Id::from("nattle-statusbar").value(), model.bar.status)
      .right_text(model.bar.rate)
      .show(root);
  ui::Frame central;
  central.fill = stage_palette(ostrel::Theme::for_ctx(ctx).dark)[StagePalette::kBackground];
  show_notice(ctx, frame, central.fill);
  ui::central_panel(
      ctx,
      [&](ui::Ui& area) {
        if (views.body)
          views.body(area, frame);
        else
          show_meter_and_detail_panes(area, frame);
      },
      central);
  run_entry(views.dialogs, root, frame);
  if (frame.state.presets.dialog.kind != PresetDialogKind::None) show_preset_dialog(root, frame);
  run_entry(views.notices, root, frame);
  run_entry(views.shortcuts, root, frame);
  // Runs last, so actions from keys follow those pushed by the views, and dispatch handles them in
  // that order.
  run_frame_keyboard(ctx, frame);
}

// The frame refers to the local list rather than owning one, so the list must outlive the pass; it
// is returned once every view has pushed to it.
std::vector<EditorAction> show_editor_frame(ui::Ui& root, const ViewTable& views,
                                            const ViewModel& model, EditorState& state) {
  std::vector<EditorAction> actions;
  ViewFrame frame{model, state, actions, views};
  show_editor_frame(root, frame);
  return actions;
}

}  // namespace nattle::views
