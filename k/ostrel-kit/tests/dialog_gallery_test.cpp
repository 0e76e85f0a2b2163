// The kit's dialogs rendered through the software rasterizer with the kit's real fonts
// in the light and the dark theme, written in the picture folder to look at:
// "dialog-gallery-light.png" / "-dark.png" (a modal with a badge header, a body and a
// footer over a workspace of cards: static, outlined, elevated with a tint, selected,
// interactive) and "sheet-gallery-light.png" / "-dark.png" (a
// sheet led by a product mark, with a footer); "chrome-gallery-light.png" / "-dark.png"
// (window buttons, a split view, the about header over the system facts and footer,
// and toasts); "shortcuts-", "prompt-", "confirm-" and "progress-dialog-light.png" /
// "-dark.png" (a shortcut table with its chips, a prompt over its limit, a typed Delete
// confirmation, a running job with its steps).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/card.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/components/toast_stack.h"
#include "ostrel/components/toggle.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/progress.h"
#include "ostrel/dialogs/prompt_confirm.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel {
namespace {

// Two pixels per point, so a 760 by 520 point screen becomes a picture of 1520 by 1040 pixels.
constexpr float kScale = 2.0f;
constexpr ui::Vec2 kScreen{760.0f, 520.0f};

// Lays the text out before allocating, because its height is known only once it has wrapped at the
// available width. Allocating the laid-out size moves the cursor on, so whatever follows lands
// below the text.
void body_text(ui::Ui& ui, std::string_view text, ui::Color32 colour) {
  const ui::GalleyPtr g = ui.ctx().layout_text(
      text, ui::FontId{13.0f, std::string(ui::kProportionalFamily)}, colour, ui.available_size().x);
  const ui::Response r = ui.allocate_response(g->size, ui::Sense::hover());
  ui.painter().galley(r.rect.min, g);
}

// Paints the backdrop for the dialogs: two rows of cards, three and then two. The cards are set up
// first and queued as closures, since the Ui of a row exists only while horizontal runs.
void workspace(ui::Ui& ui) {
  const Theme theme = Theme::for_ui(ui);
  ui.painter().rect_filled(ui.max_rect(), {}, theme.background);
  ui::Ui area = ui.child(ui.max_rect().shrink(16.0f), ui::Layout::top_down());
  area.style_mut().spacing.item_spacing = {12.0f, 12.0f};
  // Null until the loop at the end points it at the current row. The card lambda dereferences it,
  // so a card may be drawn only from inside that loop.
  ui::Ui* row = nullptr;
  auto card = [&](Card c, const char* text) {
    // The card is taken by value, so this width does not reach the caller's copy. Three cards and
    // two gaps need 3 * 230 + 2 * 12 = 714 points, which fits the 728 left after the 16 point
    // margins.
    c.max_width = 230.0f;
    c.show(*row, nullptr, true, [&](ui::Ui& inner) { body_text(inner, text, theme.text_muted); });
  };
  std::vector<std::function<void()>> first, second;
  Card plain;
  plain.title = "Static card";
  plain.description = "No border at rest";
  // Each closure copies its own card but refers to the shared lambda. That reference stays valid
  // because the queued closures all run before this function returns.
  first.push_back([=, &card] { card(plain, "Frames content without a border."); });
  // The variants start as copies of the plain card, so a field not set again keeps the plain
  // value. A change to the plain card above therefore reaches the others too.
  Card outlined = plain;
  outlined.title = "Outlined";
  outlined.outlined = true;
  outlined.description = "Border at rest";
  outlined.icon = Icon::Headphones;
  first.push_back([=, &card] { card(outlined, "Its border stays visible."); });
  Card elevated = plain;
  elevated.title = "Elevated, tinted";
  elevated.elevated = true;
  elevated.tint = ui::Color32::from_rgb(52, 211, 153);
  elevated.description = "Shadow, highlight";
  elevated.icon = Icon::Music;
  first.push_back([=, &card] { card(elevated, "Raised fill, shadow and a tinted outline."); });
  Card selected = plain;
  selected.title = "Selected";
  selected.selected = true;
  selected.interactive = true;
  selected.description = "Interactive";
  selected.icon = Icon::Palette;
  second.push_back([=, &card] { card(selected, "Accent fill and glow."); });
  Card hovered = plain;
  hovered.title = "Interactive";
  hovered.interactive = true;
  hovered.description = "Clickable";
  hovered.id_salt = "hover-me";
  second.push_back([=, &card] { card(hovered, "Clickable and focusable."); });
  // Iterates over pointers to the two lists, which avoids copying the queued closures and the
  // cards they hold.
  for (const auto* list : {&first, &second}) {
    area.horizontal([&](ui::Ui& r) {
      row = &r;
      for (const auto& f : *list) f();
    });
  }
}

// Runs a build function for several frames in its own harness and rasterizes the last one. The
// tests make a new object for each picture, so pointer position, widget memory and textures do not
// carry over from one theme to the next.
class Gallery {
 public:
  // Installs the real text engine and the kit's fonts before any frame is laid out. Reduced motion
  // keeps entrance animations out of the picture, so it does not depend on how far one has run
  // after a few frames.
  explicit Gallery(bool dark, ui::Vec2 screen = kScreen) : h_(screen), screen_(screen) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    register_fonts(h_.ctx());
    h_.set_pixels_per_point(kScale);
    settings_.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    settings_.reduced_motion = true;
  }

  // Needs at least one frame, or there is no output to draw. Several are run so that sizes and
  // state remembered from one frame can take effect in the next; only the last becomes pixels.
  testing::FramePixels render(const std::function<void(ui::Ui&)>& build, int frames) {
    ui::FrameOutput out;
    for (int i = 0; i < frames; ++i) {
      // The pointer arrives before the third frame, so the first two are laid out without it and
      // the remaining ones can react to hover. A call with fewer than three frames would never
      // move it.
      if (i == 2) h_.move_to({400.0f, 190.0f});
      // Installed before the step, because the build function reads the theme back from the Ui
      // while it runs.
      Theme::from_settings(h_.ctx(), settings_).install(h_.ctx(), false);
      out = h_.step(build);
      // A texture upload is reported only in the frame that made it. Glyphs first used in frame 0
      // are missing from the last frame's list, so uploads from all frames are kept, in order,
      // letting later patches land on top of earlier ones.
      textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    }
    // The full history replaces the last frame's own uploads, which it already contains. Without
    // this, text uploaded in earlier frames would have no pixels to sample.
    out.textures.set = textures_;
    const Theme theme = Theme::from_settings(h_.ctx(), settings_);
    return testing::render_frame_pixels(out, static_cast<std::uint32_t>(screen_.x * kScale),
                                        static_cast<std::uint32_t>(screen_.y * kScale),
                                        theme.background);
  }

 private:
  ui::Harness h_;
  ui::Vec2 screen_;
  ThemeSettings settings_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

// A coarse check for a blank picture: more than a tenth of the pixels must differ from the first
// one. At 1520 by 1040 that is over 158,080 pixels. It says nothing about layout, which is judged
// by looking at the files, and it needs a non-empty picture because it reads the front pixel.
void expect_ink(const testing::FramePixels& pixels) {
  std::size_t differing = 0;
  for (const auto& p : pixels.pixels) differing += p != pixels.pixels.front();
  EXPECT_GT(differing, pixels.pixels.size() / 10);
}

// Uses one gallery for the modal and another for the sheet in each theme, which gives four
// pictures. The assertions cover only visible content and a successful write.
TEST(DialogGallery, AModalOverCardsAndASheetRenderInBothThemes) {
  for (const bool dark : {false, true}) {
    // Declared outside the build function, which runs five times, so that the toggle works on the
    // same value in every frame.
    bool trim = true;
    Gallery modal(dark);
    ModalSpec spec(ui::Id::from("export"), "Export stems");
    spec.subtitle = "Six stems, 48 kHz";
    spec.icon = Icon::FileExport;
    spec.icon_tone = 1;
    spec.width(420.0f);
    const testing::FramePixels m = modal.render(
        [&](ui::Ui& ui) {
          // Drawn before the modal so that the picture shows the dialog over real content and not
          // over an empty background.
          workspace(ui);
          show_modal(
              spec, ui.ctx(),
              [&](ui::Ui& body) {
                const Theme theme = Theme::for_ui(body);
                body_text(body,
                          "The selected stems are written as one file each, in the format "
                          "chosen below.",
                          theme.text);
                body.add_space(8.0f);
                Toggle(trim, "Trim to the loop").show(body);
              },
              [&](ui::Ui& footer) {
                // With a right-to-left layout the button shown first ends up rightmost: Export
                // sits at the edge and Cancel to its left.
                footer.with_layout(ui::Layout::right_to_left(ui::Align::center), [](ui::Ui& r) {
                  Button::primary("Export").show(r);
                  Button::ghost("Cancel").show(r);
                });
              });
        },
        5);
    expect_ink(m);
    EXPECT_TRUE(
        testing::write_frame_png(m, dark ? "dialog-gallery-dark.png" : "dialog-gallery-light.png"));

    Gallery sheet(dark);
    SheetSpec s(ui::Id::from("about"));
    DialogHeader header;
    header.title = "Tamblin";
    header.subtitle = "Version 1.0 · Official Direct Release";
    header.mark = MarkSpec{Icon::Music};
    header.mark_tone = MarkTone::Accent;
    s.header = header;
    s.with_width(460.0f);
    const testing::FramePixels p = sheet.render(
        [&](ui::Ui& ui) {
          workspace(ui);
          show_sheet(
              ui.ctx(), s,
              [&](ui::Ui& body, const DialogMotion&) {
                const Theme theme = Theme::for_ui(body);
                body_text(body,
                          "A stem player for practice: separate a song into vocals, drums, "
                          "bass, guitar, keys and the rest, then play along.",
                          theme.text);
              },
              [&](ui::Ui& footer) {
                footer.with_layout(ui::Layout::right_to_left(ui::Align::center),
                                   [](ui::Ui& r) { Button::secondary("Close").show(r); });
              });
        },
        5);
    expect_ink(p);
    EXPECT_TRUE(
        testing::write_frame_png(p, dark ? "sheet-gallery-dark.png" : "sheet-gallery-light.png"));
  }
}

TEST(DialogGallery, WindowChromeRendersInBothThemes) {
  for (const bool dark : {false, true}) {
    Gallery chrome(dark);
    // The two toasts differ on purpose: one has a Windows line break and an action label, the
    // other a single line and no action, so both shapes appear in one picture.
    const std::vector<Toast> toasts{
        {"Four stems written.\r\nOpen the folder to see them.", std::string("Show"), "Export done",
         "a", 2, true},
        {"The device went away.", std::nullopt, "Audio stopped", "b", 4, false}};
    // Lives outside the build function because each frame computes the pane rectangles from it and
    // then hands it to the split pane; a local inside would start at 300 again every time.
    float divider = 300.0f;
    const testing::FramePixels pixels = chrome.render(
        [&](ui::Ui& ui) {
          const Theme theme = Theme::for_ui(ui);
          ui.painter().rect_filled(ui.max_rect(), {}, theme.background);
          ui::Ui bar =
              ui.child(ui::Rect::from_min_size({8, 6}, {200, 26}), ui::Layout::left_to_right());
          window_controls(bar, theme, false, true, window_control_labels(base::Language::English));
          // The order matters here. The rectangles give the handle its place, the interaction
          // needs that place, and showing and painting the pane both need the resulting response.
          const SplitPane pane = SplitPane(ui::Id::from("split"), 0).pane_min_sizes(200, 200);
          const SplitPaneRects r = pane.pane_rects({{0, 40}, {760, 520}}, divider, 8);
          const ui::Response handle =
              ui.interact(r.handle, ui::Id::from("split-handle"), ui::Sense::click_and_drag());
          pane.show(ui.ctx(), handle, pane.divider_position(760), divider);
          pane.paint_handle(ui, handle, r.handle, {theme.text_muted, theme.border, theme.accent});
          // Both halves use the rectangles computed before the pane saw the handle's response, so
          // a divider moved in this frame would change the contents only in the next one.
          ui::Ui left = ui.child(r.sized.shrink(16.0f), ui::Layout::top_down());
          // Filled by position, so the values must follow the field order of the struct; the
          // nullopt entries hold the place of optional parts this picture leaves out.
          SystemInfo info{
              "Tamblin",
              "1.4.2",
              std::nullopt,
              std::string("Separates songs into stems."),
              std::nullopt,
              "about",
              {{"Audio", "48 kHz · 256 frames"}, {"Device", "Default output"}},
              std::make_pair(std::string("Logs"), std::string("/home/ana/.local/state/tamblin"))};
          const DialogTexts& texts = dialog_texts(base::Language::English);
          about_header(left, theme, info, texts, Icon::Waveform, MarkTone::Accent);
          left.add_space(12.0f);
          system_info_card(left, theme, info, {"Open", theme.text_muted, theme.text});
          ui::Ui right = ui.child(r.rest.shrink(16.0f), ui::Layout::top_down());
          const AboutDialog about("tamblin", "Tamblin", "1.4.2", "Stem player");
          about_footer(right, about,
                       {"Third-party notices", "orvath.example", "Privacy", std::nullopt,
                        "https://orvath.example", "https://orvath.example/privacy"},
                       {std::string("Close"), std::string("Licenses")});
          ToastStack().show(
              ui.ctx(), ui::Id::from("toasts"), theme, toasts,
              {300.0f, theme.raised, theme.border, theme.text, theme.text_muted, "Dismiss"});
        },
        4);
    expect_ink(pixels);
    EXPECT_TRUE(testing::write_frame_png(
        pixels, dark ? "chrome-gallery-dark.png" : "chrome-gallery-light.png"));
  }
}

TEST(DialogGallery, ErrorDialogRendersInBothThemes) {
  for (const bool dark : {false, true}) {
    Gallery g(dark);
    // Created once per theme and outside the build function, so the same dialog object is shown in
    // all five frames.
    ErrorDialog d;
    d.id = ui::Id::from("nattle-error");
    d.summary = "Audio device lost";
    d.hint = "Check that the interface is connected, then try again.";
    d.details = "device: USB Audio CODEC\nerror: stream stopped (-9988)\nretries: 3\n";
    // Opens the details from the start, since no click is simulated and a closed section would
    // hide the multi-line text.
    d.details_open = true;
    d.product = "Nattle";
    d.version = "0.1.2";
    d.retry = true;
    d.reveal_logs = true;
    const testing::FramePixels p = g.render([&](ui::Ui& ui) { d.show(ui.ctx()); }, 5);
    expect_ink(p);
    EXPECT_TRUE(testing::write_frame_png(p, dark ? "error-dialog-dark.png" : "error-dialog-light.png"));
  }
}

TEST(DialogGallery, ShortcutsPromptConfirmAndProgressRenderInBothThemes) {
  // The key texts include awkward forms: "Ctrl++" uses the plus sign both as separator and as key,
  // and one entry holds two alternative chords divided by a slash.
  const std::vector<ShortcutCategory> table = {
      {"Transport", {{"Space", "Play / Pause"}, {"Cmd+S", "Save project"}, {"Ctrl++", "Zoom in"}},
       Icon::Play},
      {"Editing", {{"Ctrl+Shift+Z / Ctrl+Y", "Redo"}, {"Ctrl+Z", "Undo the last edit"}},
       Icon::Pencil},
      {"View", {{"F", "Fit the arrangement to the window"}}, Icon::Eye}};
  ShortcutsDialog shortcuts;
  shortcuts.id = ui::Id::from("shortcuts");
  shortcuts.categories = table;

  PromptDialog prompt;
  prompt.id = ui::Id::from("rename");
  prompt.title = "Rename Stem";
  prompt.subtitle = "Names show in the mixer and the exported file names.";
  prompt.field_label = "Stem name";
  prompt.max_chars = 12;
  // 19 characters against a limit of 12, so the prompt is drawn 7 over its limit.
  std::string name = "Lead vocal, doubled";

  ConfirmDialog confirm;
  confirm.id = ui::Id::from("delete");
  confirm.kind = ConfirmKind::Delete;
  confirm.destructive = true;
  confirm.detail = "Session 12 — Drums.wav";
  confirm.message = "The file and its analysis are removed from the project.";
  // Nothing is typed during the render, so the picture shows the dialog while it still waits for
  // this word.
  confirm.token = "Drums";

  ProgressDialog progress;
  progress.id = ui::Id::from("export");
  progress.progress = 0.42f;
  progress.title = "Exporting stems";
  progress.detail = "Session 12";
  progress.status = "Rendering Drums.wav";
  // 65 seconds is 1 minute and 5 seconds, past the point where a plain count of seconds is enough.
  progress.elapsed_seconds = 65.0f;
  progress.cancellable = true;
  // Gives each step a different state to show their looks side by side. The mix is not a plausible
  // run, as a failed step follows a pending one.
  progress.steps = {{"Analyse tempo", StepState::Done},
                    {"Render stems", StepState::Active},
                    {"Write files", StepState::Pending},
                    {"Upload", StepState::Failed}};

  // Wraps dialogs whose show calls take different arguments, such as the prompt with its text,
  // behind one signature so that a single loop can draw them.
  struct Shot {
    const char* name;
    float height;
    std::function<void(ui::Context&)> show;
  };
  // The closures refer to the dialogs above, which outlive the loop. The same objects serve the
  // light and then the dark pass, so anything a dialog changes in itself carries over. The
  // shortcut table gets a taller screen, 720 points or 1440 pixels.
  const Shot shots[] = {
      {"shortcuts-dialog", 720.0f, [&](ui::Context& ctx) { shortcuts.show(ctx); }},
      {"prompt-dialog", kScreen.y, [&](ui::Context& ctx) { prompt.show(ctx, name); }},
      {"confirm-dialog", kScreen.y, [&](ui::Context& ctx) { confirm.show(ctx); }},
      {"progress-dialog", kScreen.y, [&](ui::Context& ctx) { progress.show(ctx); }},
  };
  for (const bool dark : {false, true})
    for (const Shot& shot : shots) {
      Gallery g(dark, {kScreen.x, shot.height});
      const testing::FramePixels p = g.render([&](ui::Ui& ui) { shot.show(ui.ctx()); }, 5);
      expect_ink(p);
      EXPECT_TRUE(testing::write_frame_png(
          p, std::string(shot.name) + (dark ? "-dark.png" : "-light.png")));
    }
}

}  // namespace
}  // namespace ostrel
