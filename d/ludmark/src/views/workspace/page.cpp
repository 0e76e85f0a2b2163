/*
 * Builds one pass of the whole editor page and gathers what the user asked for into a single
 * command list. The frame function runs the shortcuts, the title bar, the status line, the central
 * page and then the layers above it, passing the list to the parts that can add to it. If the pass
 * is to be discarded, the list goes into the ui memory instead of to the caller, and the next pass
 * starts from it. The split writes the inspector's width back to the view state, where the toast,
 * placed later in the same pass, reads it.
 */
#include "views/workspace/page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/components/notice_banner.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/text.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/shortcuts.h"
#include "views/shell/title_bar.h"
#include "views/workspace/inspector_pane.h"
#include "views/workspace/stage.h"
#include "views/workspace/start_screen.h"
#include "views/workspace/status_line.h"
#include "views/workspace/toolbar_row.h"

namespace ludmark::editor {
namespace {

constexpr float kPageGap = 6.0f;
constexpr float kTitleRowHeight = 26.0f;
// Kept free at the right end of the title row when the editor has its own window.
constexpr float kWindowControlsWidth = 55.0f;
constexpr float kSplitHandle = 8.0f;
constexpr float kStageMinWidth = 440.0f;
constexpr float kToastPadding = 12.0f;

// Decides between the two forms of the page: in file mode it has a movable window, accepts dropped
// files and can show the start screen; in other modes the job row and the error banner appear in
// the page.
bool file_mode(const EditorSnapshot& s) {
  return s.host_mode == kFileHostMode;
}

// A pass that is run again sees no input, so what the input asked for in a discarded
// pass is carried into the next pass of the same frame.
const ui::Id kCarriedId = ui::Id::from("ludmark-carried-commands");
// `pass` is the cumulative number of the pass that stored the commands, by which the reader can
// tell fresh ones from stale ones.
struct CarriedCommands {
  std::uint64_t pass = 0;
  PendingCommands commands;
};

PendingCommands take_carried_commands(ui::Context& ctx) {
  // Taken out of the memory whatever the test below says, so stale commands are dropped and none
  // can be delivered twice.
  std::optional<CarriedCommands> c = ctx.memory().take<CarriedCommands>(kCarriedId);
  // Accepted only in a repeated pass of a frame and only from the pass right before it: commands
  // stored in pass 41 are valid in pass 42 alone.
  if (ctx.current_pass_index() == 0 || !c || c->pass + 1 != ctx.cumulative_pass_nr()) return {};
  return std::move(c->commands);
}

// The canvas and the lanes report their events again in the next pass themselves.
void carry_commands(ui::Context& ctx, PendingCommands commands,
                    const std::vector<std::pair<std::size_t, std::size_t>>& widgets) {
  // `widgets` holds half-open index ranges into `commands`, which must be in ascending order
  // because the scan only moves forward.
  CarriedCommands carried{ctx.cumulative_pass_nr(), {}};
  std::size_t next = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    while (next < widgets.size() && widgets[next].second <= i) ++next;
    // The index lies inside a widget's range, so the command is left out; carrying it as well
    // would post it twice. With five commands and the range 1 to 3, commands 1 and 2 are dropped
    // and 0, 3 and 4 are carried.
    if (next < widgets.size() && widgets[next].first <= i) continue;
    carried.commands.push_back(std::move(commands[i]));
  }
  ctx.memory().write(kCarriedId, std::move(carried));
}

// The title bar's row: the title block, then the menus in the rest of the row; the
// whole row moves the window (in file mode) and a double-click maximizes it.
bool title_row(ui::Ui& row, const EditorSnapshot& snapshot, EditorState& state,
               const WorkspaceFrameInputs& inputs, PendingCommands& commands) {
  const bool own_window = file_mode(snapshot);
  const float spacing = row.item_spacing().x;
  // With 800 points available and a spacing of 8, an own window leaves 800 - 63 = 737 for the row.
  // The floor of 0 keeps a very narrow window from giving a negative width.
  const float width =
      std::max(row.available_size().x - (own_window ? spacing + kWindowControlsWidth : 0.0f), 0.0f);
  const ui::Rect rect = ui::Rect::from_min_size(row.cursor(), {width, kTitleRowHeight});
  // Registered before the title block and the menus are drawn over the same rectangle.
  ostrel::title_drag_region(
      row, rect, own_window ? ostrel::TitleDragMode::MovesWindow : ostrel::TitleDragMode::HoverOnly,
      false);
  bool activated = false;
  // The row's item spacing is the gap after the title block (none when it is empty).
  ui::Ui inner = row.child(rect, ui::Layout::left_to_right(ui::Align::center), "title-row");
  title_block(inner, snapshot, activated);
  menu_bar(inner, snapshot, inputs.history, state.view, commands);
  // The contents were drawn in a child, so the rectangle is claimed in the row itself to move its
  // cursor past them.
  row.allocate_rect(rect, ui::Sense::hover());
  return activated;
}

// Needs `job.text` to be set; the page body tests it before calling.
void job_row(ui::Ui& ui, const JobLabel& job, Language language, PendingCommands& commands) {
  // A fraction that is not finite is shown as 0, yet the strip stays determinate because that
  // depends on the kind alone.
  const bool fraction = job.kind == ProgressKind::Fraction && std::isfinite(job.fraction);
  ostrel::studio::ProgressStrip strip(ui::Id::from("pitch-plugin-progress"), *job.text);
  strip.fraction(fraction ? std::clamp(job.fraction, 0.0f, 1.0f) : 0.0f)
      .indeterminate(job.kind != ProgressKind::Fraction)
      .cancel_label(std::string(progress_cancel_text(language)));
  // A job without a progress kind shows the indeterminate strip without an elapsed time.
  if (job.kind != ProgressKind::None) strip.elapsed(job.seconds);
  if (strip.show(ui)) commands.push_back(EditorCommand{command::CancelJob{}});
}

void error_banner(ui::Ui& ui, const std::string& error, Language language,
                  PendingCommands& commands) {
  const ostrel::NoticeBannerResponse r =
      ostrel::NoticeBanner("pitch-plug-error", error, std::string(banner_dismiss_text(language)))
          .tone(ostrel::BadgeTone::Danger)
          .dismissible(true)
          .show(ui);
  if (r.primary_clicked) commands.push_back(EditorCommand{command::DismissError{}});
}

void inspector_pane_frame(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                          PendingCommands& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Frame outer;
  outer.fill = ui.visuals().panel_fill;
  const ui::Rect rect = ui::Rect::from_min_size(ui.cursor(), ui.available_size());
  // Painted over the full pane before the margins are taken off, so the fill also covers the strip
  // around the contents.
  ui.painter().rect_filled(rect, {}, outer.fill);
  ui::Ui content = ui.child(rect, ui::Layout::top_down(), "inspector-frame");
  content.style_mut().spacing.item_spacing.y = 0.0f;
  // The margins follow the width of the whole pane, not that of the scrolled column.
  const ui::Margin m = inspector_margins(rect.width());
  const ui::Rect inner{{rect.min.x + m.left, rect.min.y + m.top},
                       {rect.max.x - m.right, rect.max.y - m.bottom}};
  ui::Ui framed = content.child(inner, ui::Layout::top_down(), "inspector-inner");
  ui::ScrollArea area = ui::ScrollArea::vertical();
  area.id_salt("pitch-inspector-scroll").auto_shrink(false);
  area.show(framed, [&](ui::Ui& body) {
    // The scroll bar floats over the contents' right edge: they keep clear of it, so no
    // label runs under it.
    const float bar = body.style().spacing.scroll.bar_width;
    ui::Rect column = ui::Rect::from_min_size(body.cursor(), body.available_size());
    // Never left of the column's own start, so a pane narrower than the bar gives an empty column
    // rather than an inverted one.
    column.max.x = std::max(column.min.x, column.max.x - bar);
    ui::Ui kept = body.child(column, ui::Layout::top_down(), "inspector-column");
    inspector_pane(kept, snapshot, state, commands, theme.border);
    // Reports the height the column really took, which the scroll area needs to know how far it
    // can scroll.
    body.allocate_rect(kept.min_rect(), ui::Sense::hover());
  });
  ui.allocate_rect(rect, ui::Sense::hover());
}

void main_split(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                PendingCommands& commands) {
  WorkspaceViewState& view = state.view;
  const ui::Rect rect = ui::Rect::from_min_size(ui.cursor(), ui.available_size());
  // The stored width is fitted to the page on every pass, so a width from a wider window cannot be
  // used unchecked.
  const InspectorWidth w = inspector_width(rect.width(), view.inspector_width, file_mode(snapshot));
  const ostrel::SplitPane pane = ostrel::SplitPane(ui::Id::from("pitch-main-split"), 1)
                                     .default_size(std::isfinite(w.width) ? w.width : 240.0f)
                                     .pane_min_sizes(w.minimum, kStageMinWidth);
  float size = w.width;
  ostrel::show_split_pane(
      ui, pane, rect, size,
      [&](ui::Ui& left, ui::Rect) { stage_body(left, snapshot, view, commands); },
      [&](ui::Ui& right, ui::Rect) { inspector_pane_frame(right, snapshot, state, commands); });
  ui.allocate_rect(rect, ui::Sense::hover());
  // Keeps the size after any drag of the handle; the next pass and the toast's placement start
  // from it.
  view.inspector_width = size;
}

void drop_layer(ui::Context& ctx, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
                PendingCommands& commands) {
  const ui::InputState& input = ctx.input();
  if (!input.dropped_files.empty()) {
    // When several files are dropped at once, only the first is opened.
    const std::string& path = input.dropped_files.front();
    commands.push_back(EditorCommand{command::DocumentRequest::open(path)});
  }
  // Dropping and hovering are handled apart: a drop posts its command even when no veil is drawn.
  if (input.hovered_files.empty()) return;
  const ui::Rect screen = ctx.screen_rect();
  (void)snapshot;
  // The veil takes no pointer input of its own; it only darkens the screen and shows the hint
  // while files hover over it.
  ui::Area(ui::Id::from("pitch-drop"))
      .order(ui::Order::foreground)
      .fixed_pos(screen.min)
      .fixed_size(screen.size())
      .interactable(false)
      .show(ctx, [&](ui::Ui& layer) {
        const ostrel::Theme theme = ostrel::Theme::for_ui(layer);
        const ui::Painter p = layer.painter();
        p.rect_filled(screen, {}, ui::Color32::from_rgba_premultiplied(0, 0, 0, 140));
        p.rect_stroke(screen.shrink(8.0f), ui::CornerRadius::same(12.0f), {2.0f, theme.accent},
                      ui::StrokeKind::inside);
        const std::string_view hint = editor_text(view.language, "file.open_audio");
        const ui::GalleyPtr g =
            ctx.layout_text(hint, ostrel::heading_font(layer, 18.0f), theme.text, INFINITY);
        const ui::Rect at = ui::Rect::from_min_size(screen.center() - g->size * 0.5f, g->size);
        p.galley(at.min, g, theme.text);
        // The hint is painted directly, so this gives the painted text a label that the ui can
        // report.
        layer.allocate_rect(at, ui::Sense::hover()).widget_info([&] {
          ui::WidgetInfo info;
          info.kind = ui::Role::label;
          info.label = std::string(hint);
          return info;
        });
      });
}

void floating_toast(ui::Context& ctx, const EditorState& state, std::uint8_t kind) {
  if (!state.notice) return;
  const WorkspaceViewState& view = state.view;
  const ui::Rect screen = ctx.screen_rect();
  const ToastPlacement place =
      toast_placement(screen.size(), view.inspector_width, view.lanes_shown, view.lane_height);
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  constexpr float kDot = 14.0f;
  // The wrapping width leaves out both paddings and the column of the dot, so a long notice grows
  // in height and not past its box.
  const ui::GalleyPtr text = ctx.layout_text(*state.notice, {13.0f, "proportional"}, theme.text,
                                             place.width - 2.0f * kToastPadding - kDot);
  const float height = std::max(text->size.y + 2.0f * kToastPadding, 40.0f);
  const ui::Vec2 bottom{screen.center().x + place.offset.x, screen.max.y + place.offset.y};
  const ui::Rect box = ui::Rect::from_min_size({bottom.x - 0.5f * place.width, bottom.y - height},
                                               {place.width, height});
  const ui::Color32 accent = notice_accent(kind, theme.accent);
  ui::Area(ui::Id::from("pitch-floating-toast"))
      .order(ui::Order::foreground)
      .interactable(false)
      .constrain(false)
      .fixed_pos(box.min)
      .fixed_size(box.size())
      .show(ctx, [&](ui::Ui& layer) {
        const ui::Color32 fill = theme.dark
                                     ? ui::Color32::from_rgba_unmultiplied(22, 25, 34, 238)
                                     : ui::Color32::from_rgba_unmultiplied(255, 255, 255, 246);
        const ui::Color32 border = theme.dark
                                       ? ui::Color32::from_rgba_unmultiplied(255, 255, 255, 28)
                                       : ui::Color32::from_rgba_unmultiplied(15, 23, 42, 24);
        // The clip reaches 16 points past the box, since the shadow below sticks out by up to 5.
        const ui::Painter p = layer.painter().with_clip_rect(box.expand(16.0f));
        const ui::CornerRadius radius = ui::CornerRadius::same(10.0f);
        p.rect_filled(box.translate({0.0f, 3.0f}).expand(2.0f), radius,
                      ui::Color32::from_rgba_premultiplied(0, 0, 0, 92));
        p.rect_filled(box, radius, fill);
        p.rect_stroke(box, radius, {1.0f, border}, ui::StrokeKind::inside);
        // The dot's centre is 16 points from the left edge and its radius 4, so it ends at 20 and
        // leaves 6 points before the text at 26.
        const float dot_x = box.min.x + kToastPadding + 4.0f;
        p.circle({dot_x, box.center().y}, 4.0f, accent, {});
        p.galley({box.min.x + kToastPadding + kDot, box.center().y - 0.5f * text->size.y}, text,
                 theme.text);
        const ui::Response r = layer.allocate_rect(box, ui::Sense::hover());
        r.widget_info([&] {
          ui::WidgetInfo info;
          info.kind = ui::Role::label;
          info.label = *state.notice;
          return info;
        });
      });
}

}  // namespace

// Fits the stored width to the page. On a page 1000 wide the limit is 480, so a stored 600 becomes
// 480 and a stored 300 stays.
InspectorWidth inspector_width(float available, float stored, bool file_mode) {
  InspectorWidth w;
  const float a = std::isfinite(available) ? available : 0.0f;
  w.limit = std::clamp(0.48f * a, 284.0f, 620.0f);
  w.minimum = file_mode ? 292.0f : 284.0f;
  // A stored width that is not finite falls back to the minimum.
  const float raised = std::isfinite(stored) ? std::max(w.minimum, stored) : w.minimum;
  // On a page too narrow for the file-mode minimum the minimum wins over the limit.
  w.width = std::max(std::min(w.limit, raised), w.minimum);
  return w;
}

// Three steps by pane width: 290 takes the first set, 300 the even one and 400 the last. The
// bounds are exclusive, so exactly 296 already gets the second set and 312 the third.
ui::Margin inspector_margins(float a) {
  if (a < 296.0f) return {8.0f, 8.0f, 10.0f, 10.0f};
  if (a < 312.0f) return ui::Margin::same(10.0f);
  return {12.0f, 12.0f, 10.0f, 10.0f};
}

// The offset is measured from the middle of the window's bottom edge, so a negative y moves the
// toast up and a negative x moves it left, away from the inspector.
ToastPlacement toast_placement(ui::Vec2 window, float inspector_width, bool lanes_shown,
                               float lane_height) {
  ToastPlacement t;
  const float inspector = std::isfinite(inspector_width) ? inspector_width : 0.0f;
  // A window 1200 wide with a 300-point inspector would allow 852, which is cut to 520.
  t.width = std::clamp(window.x - inspector - 48.0f, 240.0f, 520.0f);
  t.offset.y = lanes_shown ? -(lane_split_height(lane_height) + 38.0f) : -42.0f;
  // Half the inspector's width centres the toast on the space beside it: 300 gives -150. The shift
  // stops at a quarter of the window, which keeps a wide inspector from pushing it too far.
  t.offset.x = -std::min(window.x * 0.25f, std::max(inspector * 0.5f, 0.0f));
  return t;
}

// Kinds 1 to 3 have fixed colours in both themes; 0 and unknown kinds take the theme's accent.
ui::Color32 notice_accent(std::uint8_t kind, ui::Color32 theme_accent) {
  switch (kind) {
    case 1:
      return ui::Color32::from_rgb(52, 211, 153);
    case 2:
      return ui::Color32::from_rgb(251, 191, 36);
    case 3:
      return ui::Color32::from_rgb(248, 113, 113);
    default:
      return theme_accent;
  }
}

// The vertical item spacing is set to 0, so the gaps between the rows are just those added here.
void page_body(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
               const WorkspaceFrameInputs& inputs, PendingCommands& commands, float gap) {
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  toolbar_row(ui, snapshot, state.view, commands);
  ui.add_space(gap);
  // Each row brings its own gap, so a missing one leaves no empty space behind.
  if (!file_mode(snapshot)) {
    if (inputs.job.text) {
      job_row(ui, inputs.job, state.view.language, commands);
      ui.add_space(gap);
    }
    if (snapshot.error) {
      error_banner(ui, *snapshot.error, state.view.language, commands);
      ui.add_space(gap);
    }
  }
  // Comes last because it takes all the space the rows above have left.
  main_split(ui, snapshot, state, commands);
}

PendingCommands workspace_frame(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                                const WorkspaceFrameInputs& inputs) {
  ui::Context& ctx = ui.ctx();
  // Carried commands stand at the front of the list, ahead of this pass's own, so the order in
  // which the user asked is kept.
  PendingCommands commands = take_carried_commands(ctx);
  WorkspaceViewState& view = state.view;
  workspace_shortcuts(ui, snapshot, inputs.history, view, commands);
  title_bar(ui, snapshot, view, commands,
            [&](ui::Ui& row) { return title_row(row, snapshot, state, inputs, commands); });
  status_line(ui, snapshot, view);
  ui::central_panel(
      ctx, [&](ui::Ui& page) { page_body(page, snapshot, state, inputs, commands, kPageGap); },
      ui::Frame{{}, ui.visuals().panel_fill, {}, {}, {}});
  if (file_mode(snapshot)) drop_layer(ctx, snapshot, view, commands);
  floating_toast(ctx, state, inputs.notice_kind);
  if (file_mode(snapshot)) start_screen(ui, snapshot, view, commands);
  modals_host(ui, snapshot, inputs.modals, view, commands);
  // Taken on every pass, also when the ranges are not needed, so that they cannot be mistaken for
  // those of a later pass.
  const std::vector<std::pair<std::size_t, std::size_t>> widgets = take_widget_commands(ctx);
  // Only a pass that is kept hands its commands to the caller. A discarded one returns an empty
  // list, so nothing is carried out twice however often the frame is run again.
  if (!ctx.will_discard()) return commands;
  carry_commands(ctx, std::move(commands), widgets);
  return {};
}

}  // namespace ludmark::editor
