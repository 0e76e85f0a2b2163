#include "update/update_dialog_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "ostrel/components/button.h"
#include "ostrel/components/toggle.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"

namespace update {
namespace {

using ostrel::Icon;

// Tenths of a megabyte, rounded half up, without overflowing near the top of u64.
std::string megabytes(std::uint64_t bytes) {
  const std::uint64_t tenths = bytes / 100'000 + (bytes % 100'000 >= 50'000 ? 1 : 0);
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

ui::FontId text_font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

constexpr Icon icon_of(std::uint8_t id) {
  return static_cast<Icon>(id);
}

// The primary action of a status: its label, leading icon and command.
struct PrimaryAction {
  std::string_view text;
  Icon icon;
  UpdateCommand command;
};

std::optional<PrimaryAction> primary_action(const UpdateStatus& status, const UpdateTexts& texts) {
  return std::visit(
      [&](const auto& s) -> std::optional<PrimaryAction> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Idle> || std::is_same_v<S, UpToDate> ||
                      std::is_same_v<S, Failed> || std::is_same_v<S, Incomplete>) {
          return PrimaryAction{texts.check_now_text, icon_of(93), CheckNow{}};
        } else if constexpr (std::is_same_v<S, Available>) {
          return PrimaryAction{texts.download_text, icon_of(61), StartDownload{s.download}};
        } else if constexpr (std::is_same_v<S, Downloaded>) {
          return PrimaryAction{texts.install_text, icon_of(61),
                               StartInstall{s.download, s.installer}};
        } else {
          return std::nullopt;  // a job runs, or the hand-off is armed
        }
      },
      status);
}

}  // namespace

std::string version_label(std::string_view version) {
  return "v" + std::string(version);
}

std::string size_label(std::uint64_t bytes) {
  return megabytes(bytes) + " MB";
}

std::string progress_label(std::uint64_t received, std::uint64_t total) {
  return megabytes(received) + " / " + megabytes(total) + " MB";
}

float download_fraction(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return std::min(static_cast<float>(received) / static_cast<float>(total), 1.0f);
}

StatusHeader status_header(const UpdateStatus& status) {
  // Index by the status's position: Idle, Checking, UpToDate, Available, Downloading,
  // Downloaded, Preparing, Ready, Failed, Incomplete.
  static constexpr StatusHeader kHeaders[] = {
      {icon_of(209), 1}, {icon_of(209), 1}, {icon_of(139), 2}, {icon_of(61), 1},  {icon_of(61), 1},
      {icon_of(61), 1},  {icon_of(61), 1},  {icon_of(139), 2}, {icon_of(134), 4}, {icon_of(134), 3},
  };
  static_assert(std::size(kHeaders) == std::variant_size_v<UpdateStatus>);
  return kHeaders[status.index()];
}

std::vector<UpdateCommand> update_automatic_row(ui::Ui& ui, bool automatic,
                                                const UpdateTexts& texts) {
  std::vector<UpdateCommand> commands;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const float width = ui.available_size().x;
  ui.with_layout(ui::Layout::left_to_right(ui::Align::center), [&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 10.0f;
    row.set_min_width(width);
    row.set_min_height(28.0f);
    const ui::Rect icon = row.allocate_space({15.0f, 15.0f});
    ostrel::paint_icon(icon_of(197), row.painter(), icon, theme.accent_text);
    const auto label =
        ostrel::layout_single_line(row.ctx(), texts.auto_check_text, text_font(13.0f));
    const ui::Rect text = row.allocate_space(label->size);
    ostrel::paint_laid_out_text(row.painter(), text.min, label, theme.text);
    // The switch at the right end of the row.
    row.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& end) {
      bool value = automatic;
      const ui::Response flipped =
          ostrel::Toggle(value, std::string(texts.auto_check_text)).show_label(false).show(end);
      if (flipped.changed) commands.push_back(SetAutomatic{value});
    });
  });
  return commands;
}

UpdateDialogResponse update_dialog_footer(ui::Ui& ui, const UpdateStatus& status,
                                          const UpdateTexts& texts, std::string_view close_label) {
  UpdateDialogResponse response;
  ui.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& row) {
    if (auto action = primary_action(status, texts)) {
      const bool pressed = ostrel::Button::primary(std::string(action->text))
                               .size(ostrel::ButtonSize::Medium)
                               .leading_icon(action->icon)
                               .show(row)
                               .clicked();
      if (pressed) response.commands.push_back(std::move(action->command));
    }
    response.close_requested = ostrel::Button::secondary(std::string(close_label))
                                   .size(ostrel::ButtonSize::Medium)
                                   .show(row)
                                   .clicked();
  });
  return response;
}

}  // namespace update
