/*
 * Shows the information dialogs and paints the product logo. info_dialogs follows three open flags
 * in the shared UiFlags and draws the first one set; the dialogs clear their own flag on closing,
 * and the about panel sets the flags of the other two. The notices and the logo come from bytes
 * built into the program, the shortcut rows from the command table or from a function the caller
 * passes in.
 */
#include "views/page/info_dialogs.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <utility>

#include "nattle/components/copy.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/notices.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/atlas.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "ui/shapes.h"
#include "ui/ui.h"
#include "views/commands/commands.h"
#include "views/editor_state.h"
#include "views/frame/view_model.h"
#include "views/page/menu_rows.h"

// Both are declared at global scope on purpose: inside the namespace below they would name
// different functions and fail to link.
std::span<const std::byte> nattle_logo_png() noexcept;
std::span<const std::byte> nattle_notices_txt() noexcept;

namespace nattle::views {
namespace {

constexpr float kNoticesWidth = 640.0f;
constexpr float kShortcutsWidth = 620.0f;
constexpr ostrel::Icon kFallbackLogo = ostrel::Icon::Waveform;
constexpr float kHertzPerKilohertz = 1000.0f;

// Each bytes span gets its own decoder, so a test's broken logo never stands in
// for the product's.
const ostrel::IconAtlas& logo_atlas(std::span<const std::byte> png) {
  static const ostrel::IconAtlas product(ostrel::IconAtlas::kWholeImage, 0, "nattle", logo_png(), 1,
                                         1);
  // Compares addresses, not contents: a copy of the product's logo is treated as other bytes.
  if (png.data() == logo_png().data()) return product;
  static std::unique_ptr<ostrel::IconAtlas> other;
  other = std::make_unique<ostrel::IconAtlas>(ostrel::IconAtlas::kWholeImage, 0, "nattle.other",
                                              png, 1, 1);
  return *other;
}

// Asks for the rows anew in each frame it is drawn, so they follow the current language and input
// mode. Closing clears only shortcuts_open; if about_open is still set, the about panel is drawn
// from the next frame on.
void show_shortcuts(ui::Context& ctx, ViewFrame& frame, const ShortcutGroupEntries& entries) {
  const ostrel::Language language = frame.model.language;
  const auto listen = entries(ShortcutGroup::Listening, frame);
  const auto edit = entries(ShortcutGroup::FileAndEditing, frame);
  const std::string listen_title = page_text(language, "transport.listen");
  const std::string edit_title = page_text(language, "menu.edit");
  const auto rows_of = [](const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<ostrel::ShortcutRow> rows;
    for (const auto& [keys, label] : list) rows.push_back({keys, label});
    return rows;
  };
  ostrel::ShortcutsDialog dialog;
  dialog.id = ui::Id::from("nat.keys");
  dialog.categories = {{listen_title, rows_of(listen)}, {edit_title, rows_of(edit)}};
  dialog.width = kShortcutsWidth;
  if (dialog.show(ctx)) frame.state.flags.shortcuts_open = false;
}

void show_about(ui::Context& ctx, ViewFrame& frame) {
  const ostrel::Language language = frame.model.language;
  ostrel::AboutDialog dialog("nattle", "Nattle", "0.1.2",
                             page_text(language, "about_dialog.mix_bus"));
  dialog
      .badge(page_text(language,
                       frame.model.host_input ? "about_dialog.plugin" : "about_dialog.standalone"))
      .body(page_text(language, "about_dialog.description"))
      .info_row(page_text(language, "meters.output"),
                output_rate_text(language, frame.model.sample_rate))
      .header_painter(
          [](const ui::Painter& painter, ui::Rect rect) { paint_product_logo(painter, rect); });
  ostrel::AboutActions actions;
  actions.primary = std::string(ostrel::dialog_texts(language).notices);
  actions.secondary = page_text(language, "command.shortcuts");
  UiFlags& flags = frame.state.flags;
  // Opening the notices or the shortcuts leaves about_open set. info_dialogs tests the other two
  // flags first, so from the next frame the new dialog takes the panel's place, and the panel
  // returns when that flag is cleared.
  switch (ostrel::show_about_dialog(ctx, ui::Id::from("nat.about"), dialog,
                                    page_text(language, "window.close"), ostrel::AboutLinks{},
                                    actions)) {
    case ostrel::AboutOutcome::Close:
      flags.about_open = false;
      break;
    case ostrel::AboutOutcome::Primary:  // the notices
      flags.notices_open = true;
      break;
    case ostrel::AboutOutcome::Secondary:  // the shortcuts
      flags.shortcuts_open = true;
      break;
    case ostrel::AboutOutcome::None:
      break;
  }
}

}  // namespace

// The length comes from the span, so the text needs no terminating zero. The view points at the
// built-in bytes and copies nothing.
std::string_view notices_document() noexcept {
  const std::span<const std::byte> bytes = nattle_notices_txt();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::byte> logo_png() noexcept {
  return nattle_logo_png();
}

std::vector<std::pair<std::string, std::string>> plain_shortcut_group_entries(
    ShortcutGroup group, const ViewFrame& frame) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShortcutEntry& entry : shortcut_table()) {
    if (entry.group != group) continue;
    if (frame.model.host_input && blocked_in_host_input(entry.command)) continue;
    out.emplace_back(ostrel::format_shortcut_text(entry.chord, frame.model.language),
                     command_text(entry.command, frame.model.language));
  }
  return out;
}

std::string output_rate_text(ostrel::Language language, std::uint32_t sample_rate) {
  // The division is done in float to keep the fraction: 44100 gives 44.1, where whole numbers
  // would give 44.
  return fmt::format("{} {}",
                     components::format_number_localized(
                         language, static_cast<float>(sample_rate) / kHertzPerKilohertz, 1),
                     components::nattle_text(language, "unit.khz"));
}

void info_dialogs(ui::Ui& ui, ViewFrame& frame, const ShortcutGroupEntries& entries) {
  ui::Context& ctx = ui.ctx();
  UiFlags& flags = frame.state.flags;
  if (flags.notices_open) {
    ostrel::NoticesDialog dialog;
    dialog.id = ui::Id::from("nat.notices");
    dialog.text = notices_document();
    dialog.width = kNoticesWidth;
    if (dialog.show(ctx)) flags.notices_open = false;
  } else if (flags.shortcuts_open) {
    // An empty function object falls back to the plain table rows; calling it would throw
    // std::bad_function_call.
    show_shortcuts(ctx, frame, entries ? entries : plain_shortcut_group_entries);
  } else if (flags.about_open) {
    show_about(ctx, frame);
  }
}

// Draws the logo as a textured rectangle that fills the given one, so a rectangle that is not
// square stretches it.
void paint_product_logo(const ui::Painter& painter, ui::Rect rect, std::span<const std::byte> png) {
  const auto image = logo_atlas(png).icon_image(painter.ctx(), 0, 0.0f, 1.0f);
  if (!image) {
    ostrel::paint_icon(kFallbackLogo, painter, rect, ostrel::Theme::for_ctx(painter.ctx()).text);
    return;
  }
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = image->texture;
  const ui::Color32 white = ui::Color32::white();
  // The corners run top left, top right, bottom right, bottom left, with texture coordinates from
  // 0 to 1 so that the whole image is used. White as the vertex colour leaves the image's own
  // colours unchanged.
  mesh->vertices = {{rect.min, {0.0f, 0.0f}, white},
                    {{rect.max.x, rect.min.y}, {1.0f, 0.0f}, white},
                    {rect.max, {1.0f, 1.0f}, white},
                    {{rect.min.x, rect.max.y}, {0.0f, 1.0f}, white}};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal from top left to bottom right and together
  // cover the rectangle.
  mesh->indices = {0, 1, 2, 0, 2, 3};
  painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace nattle::views
