/*
 * Draws the update dialog from a status and returns what the user asked for as commands, without
 * carrying anything out. update_dialog_view opens the modal with the header for the status, fills
 * its body and footer through two callbacks, and joins their commands into one response. The body
 * holds the status block and the switch for automatic checks; the footer holds the main action and
 * the close button. The functions keep no state between frames: a click changes the picture once
 * the caller passes in a new status or preference.
 */
#include "update/update_dialog_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <type_traits>

#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/callout.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/progress_bar.h"
#include "ostrel/components/toggle.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/fonts.h"

namespace update {
namespace {

using ostrel::Icon;

// Tenths of a megabyte, rounded half up, without overflowing near the top of u64.
std::string megabytes(std::uint64_t bytes) {
  // Adding the half before dividing could wrap, so the remainder decides instead. For 1,250,000
  // bytes it is 12 tenths with 50,000 left over, which rounds up to 13 and prints as 1.3. A
  // megabyte here is a million bytes.
  const std::uint64_t tenths = bytes / 100'000 + (bytes % 100'000 >= 50'000 ? 1 : 0);
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

ui::FontId text_font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// The primary action of a status: its label, leading icon and command.
struct PrimaryAction {
  // A view into the texts passed to primary_action, so an action must not outlive them.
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
          // Nothing is running and nothing was found in these four, so the way on is a new check.
          // After a failure it serves as the retry.
          return PrimaryAction{texts.check_now_text, Icon::Refresh, CheckNow{}};
        } else if constexpr (std::is_same_v<S, Available>) {
          return PrimaryAction{texts.download_text, Icon::Download, StartDownload{s.download}};
        } else if constexpr (std::is_same_v<S, Downloaded>) {
          return PrimaryAction{texts.install_text, Icon::Download,
                               StartInstall{s.download, s.installer}};
        } else {
          return std::nullopt;  // a job runs, or the hand-off is armed
        }
      },
      status);
}

// Every callout of the dialog says "Dismiss" and shows its tone's icon.
constexpr std::string_view kDismissLabel = "Dismiss";

void label(ui::Ui& ui, std::string_view text, float size, ui::Color32 colour) {
  const auto laid = ostrel::layout_single_line(ui.ctx(), text, text_font(size));
  // Text that could not be laid out takes a zero-size place, so the row keeps its order.
  const ui::Rect rect = ui.allocate_space(laid ? laid->size : ui::Vec2{});
  ostrel::paint_laid_out_text(ui.painter(), rect.min, laid, colour);
}

void icon(ui::Ui& ui, Icon id, float size, ui::Color32 colour) {
  const ui::Rect rect = ui.allocate_space({size, size});
  ostrel::paint_icon(id, ui.painter(), rect, colour);
}

// A row across the full width: `lead` from the left, `end` from the right end.
void full_row(ui::Ui& ui, float spacing, const std::function<void(ui::Ui&)>& lead,
              const std::function<void(ui::Ui&)>& end) {
  // Read before the nested layout begins. The row is then stretched to this width, since a row as
  // wide as its contents would leave `end` right beside `lead` instead of at the far edge.
  const float width = ui.available_size().x;
  ui.with_layout(ui::Layout::left_to_right(ui::Align::center), [&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = spacing;
    row.set_min_width(width);
    lead(row);
    // Placed from the right, so the first item that `end` draws is the rightmost. A null function
    // leaves the right side empty.
    if (end) row.with_layout(ui::Layout::right_to_left(ui::Align::center), end);
  });
}

// The framed block most statuses sit in: the lighter of the two base surfaces (which
// one that is depends on the appearance), a 1-point outline in the border colour.
void card(ui::Ui& ui, float spacing, const std::function<void(ui::Ui&)>& content) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Frame frame;
  frame.inner_margin = {14.0f, 14.0f, 13.0f, 13.0f};
  frame.corner_radius = ui::CornerRadius::same(10.0f);
  frame.fill = ostrel::relative_luminance(theme.surface) > ostrel::relative_luminance(theme.raised)
                   ? theme.surface
                   : theme.raised;
  frame.stroke = {1.0f, theme.border};
  const float width = ui.available_size().x;
  frame.show(ui, [&](ui::Ui& inner) {
    // The frame adds its margins around the content, so they are taken off here; with the full
    // width inside, the card would stick out of the dialog by both margins.
    inner.set_min_width(width - frame.inner_margin.left - frame.inner_margin.right);
    inner.style_mut().spacing.item_spacing.y = spacing;
    content(inner);
  });
}

void callout(ui::Ui& ui, std::string_view id, std::uint8_t tone, std::string_view title,
             std::string_view body) {
  // The tone is the numeric value of a BadgeTone and is cast unchecked, so callers must pass one
  // that exists, and reordering that enum would change how the callouts look.
  ostrel::Callout(std::string(id), static_cast<ostrel::BadgeTone>(tone), std::string(title))
      .body(std::string(body))
      .dismiss_label(std::string(kDismissLabel))
      .show(ui);
}

void busy_bar(ui::Ui& ui, std::string_view id, std::string_view text) {
  card(ui, 0.0f, [&](ui::Ui& inner) {
    // The fraction is fixed at zero because these steps report no progress; the busy setting shows
    // activity instead.
    ostrel::ProgressBar(std::string(id), 0.0f)
        .label(std::string(text))
        .busy(true)
        .height(6.0f)
        .show(inner);
  });
}

// The status block; what it emits (only ShowInstaller).
std::vector<UpdateCommand> status_block(ui::Ui& ui, std::string_view current_version,
                                        const UpdateStatus& status, const UpdateTexts& texts) {
  using ostrel::Badge;
  using ostrel::BadgeTone;
  std::vector<UpdateCommand> commands;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // The chain has no branch for Idle, which draws nothing; update_dialog_body does not call this
  // function for it. A new status without a branch would also compile and show an empty block.
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Checking>) {
          busy_bar(ui, kCheckingBarId, texts.checking_text);
        } else if constexpr (std::is_same_v<S, UpToDate>) {
          card(ui, 0.0f, [&](ui::Ui& inner) {
            full_row(
                inner, 10.0f,
                [&](ui::Ui& row) {
                  icon(row, Icon::CheckCircle, 17.0f, theme.success);
                  label(row, texts.up_to_date_text, 13.5f, theme.text);
                },
                [&](ui::Ui& end) {
                  // The running version, since that is the one found to be current.
                  Badge(version_label(current_version), BadgeTone::Success).show(end);
                });
          });
        } else if constexpr (std::is_same_v<S, Available>) {
          card(ui, 10.0f, [&](ui::Ui& inner) {
            full_row(
                inner, 8.0f,
                [&](ui::Ui& row) { label(row, texts.new_version_text, 13.5f, theme.text); },
                [&](ui::Ui& end) {
                  label(end, size_label(s.download.size), 11.5f, theme.text_muted);
                });
            full_row(
                inner, 8.0f,
                [&](ui::Ui& row) {
                  // Reads from left to right as installed version, arrow, new version.
                  Badge(version_label(current_version), BadgeTone::Neutral).show(row);
                  icon(row, Icon::ArrowRight, 13.0f, theme.text_muted);
                  Badge(version_label(s.download.version), BadgeTone::Accent).show(row);
                },
                nullptr);
          });
        } else if constexpr (std::is_same_v<S, Downloading>) {
          card(ui, 0.0f, [&](ui::Ui& inner) {
            ostrel::ProgressBar(std::string(kDownloadBarId), download_fraction(s.received, s.total))
                .label(std::string(texts.downloading_text))
                .value_text(progress_label(s.received, s.total))
                .height(7.0f)
                .show(inner);
          });
        } else if constexpr (std::is_same_v<S, Downloaded>) {
          // A message is there after a failed hand-off or a failed attempt to show the file. It
          // stands above the card, and the card stays, so the user can see that the download is
          // still usable.
          if (s.message) callout(ui, kReadyErrorCalloutId, 4, texts.incomplete_text, *s.message);
          card(ui, 10.0f, [&](ui::Ui& inner) {
            full_row(
                inner, 10.0f,
                [&](ui::Ui& row) {
                  icon(row, Icon::CheckCircle, 17.0f, theme.success);
                  label(row, texts.new_version_text, 13.5f, theme.text);
                  Badge(version_label(s.download.version), BadgeTone::Success).show(row);
                },
                [&](ui::Ui& end) {
                  label(end, size_label(s.download.size), 11.5f, theme.text_muted);
                });
            const bool reveal = ostrel::Button::ghost(std::string(texts.show_installer_text))
                                    .size(ostrel::ButtonSize::Small)
                                    .leading_icon(Icon::Folder)
                                    .show(inner)
                                    .clicked();
            // Only noted here; the caller opens the file manager after the dialog has been drawn.
            if (reveal) commands.push_back(ShowInstaller{s.installer});
          });
        } else if constexpr (std::is_same_v<S, Preparing>) {
          busy_bar(ui, kInstallingBarId, texts.preparing_text);
        } else if constexpr (std::is_same_v<S, Ready>) {
          callout(ui, kDoneCalloutId, 2, texts.ready_text, {});
        } else if constexpr (std::is_same_v<S, Failed>) {
          callout(ui, kErrorCalloutId, 4, texts.incomplete_text, s.error);
        } else if constexpr (std::is_same_v<S, Incomplete>) {
          callout(ui, kIncompleteCalloutId, 3, texts.incomplete_text, {});
        }
      },
      status);
  return commands;
}

// A full-width row 1 point high with a 1-point line across its middle.
void divider(ui::Ui& ui) {
  const ui::Rect rect = ui.allocate_space({ui.available_size().x, 1.0f});
  // The line is centred on its one-point row, so the stroke fills the row and does not spill over
  // its edges.
  const float y = rect.center().y;
  ui.painter().line_segment({rect.min.x, y}, {rect.max.x, y},
                            {1.0f, ostrel::Theme::for_ui(ui).border});
}

}  // namespace

std::string version_label(std::string_view version) {
  // Expects the bare number: 1.2.0 becomes v1.2.0.
  return "v" + std::string(version);
}

std::string size_label(std::uint64_t bytes) {
  return megabytes(bytes) + " MB";
}

std::string progress_label(std::uint64_t received, std::uint64_t total) {
  // The unit is written once for both numbers: 1,500,000 of 12,340,000 bytes gives 1.5 / 12.3 MB.
  return megabytes(received) + " / " + megabytes(total) + " MB";
}

float download_fraction(std::uint64_t received, std::uint64_t total) {
  // An unknown or zero total shows an empty bar instead of dividing by zero. Otherwise 30 of 120
  // gives 0.25, and the cap below holds the bar at full when more arrives than was announced.
  if (total == 0) return 0.0f;
  return std::min(static_cast<float>(received) / static_cast<float>(total), 1.0f);
}

StatusHeader status_header(const UpdateStatus& status) {
  // Index by the status's position: Idle, Checking, UpToDate, Available, Downloading,
  // Downloaded, Preparing, Ready, Failed, Incomplete.
  using Tone = ostrel::BadgeTone;
  static constexpr StatusHeader kHeaders[] = {
      {Icon::CloudDownload, Tone::Accent}, {Icon::CloudDownload, Tone::Accent},
      {Icon::CheckCircle, Tone::Success},  {Icon::Download, Tone::Accent},
      {Icon::Download, Tone::Accent},      {Icon::Download, Tone::Accent},
      {Icon::Download, Tone::Accent},      {Icon::CheckCircle, Tone::Success},
      {Icon::AlertCircle, Tone::Danger},   {Icon::AlertCircle, Tone::Warning},
  };
  // Catches a status added without a header, but compares just the counts. Reordering the
  // variant's alternatives needs the same change in the table, or statuses silently get each
  // other's icon and tone.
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
    // Stretches the row to the dialog's width, so that the switch can sit at the far right.
    row.set_min_width(width);
    row.set_min_height(28.0f);
    const ui::Rect icon = row.allocate_space({15.0f, 15.0f});
    ostrel::paint_icon(Icon::Clock, row.painter(), icon, theme.accent_text);
    const auto label =
        ostrel::layout_single_line(row.ctx(), texts.auto_check_text, text_font(13.0f));
    const ui::Rect text = row.allocate_space(label->size);
    ostrel::paint_laid_out_text(row.painter(), text.min, label, theme.text);
    // The switch at the right end of the row.
    row.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& end) {
      // The toggle works on a local copy, because the preference belongs to the caller. If saving
      // it fails, the next frame passes in the old value and the switch goes back by itself.
      bool value = automatic;
      const ui::Response flipped =
          ostrel::Toggle(value, std::string(texts.auto_check_text)).show_label(false).show(end);
      if (flipped.changed) commands.push_back(SetAutomatic{value});
    });
  });
  return commands;
}

std::vector<UpdateCommand> update_dialog_body(ui::Ui& ui, std::string_view current_version,
                                              bool automatic, const UpdateStatus& status,
                                              const UpdateTexts& texts) {
  ui.style_mut().spacing.item_spacing.y = 14.0f;
  std::vector<UpdateCommand> commands;
  // With nothing to report the body is just the switch, and the divider goes too, as it would
  // separate nothing.
  if (!std::holds_alternative<Idle>(status)) {
    commands = status_block(ui, current_version, status, texts);
    divider(ui);
  }
  // Status commands come first and the switch's command last; the caller executes them in this
  // order.
  for (UpdateCommand& c : update_automatic_row(ui, automatic, texts))
    commands.push_back(std::move(c));
  return commands;
}

UpdateDialogResponse update_dialog_view(ui::Context& ctx, ui::Id id,
                                        std::string_view current_version, bool automatic,
                                        const UpdateStatus& status, const UpdateTexts& texts) {
  // An owned copy, since the modal's close button and the footer's button both use it until the
  // modal has been drawn.
  const std::string close_label(ostrel::kit_text(ostrel::active_language(ctx), "window.close"));
  const StatusHeader header = status_header(status);
  ostrel::ModalSpec spec(id, std::string(texts.title_text));
  spec.subtitle = version_label(current_version);
  spec.icon = header.icon;
  spec.icon_tone = static_cast<std::uint8_t>(header.tone);
  spec.close_label = close_label;
  spec.show_close_button = true;
  // Escape, a click on the backdrop and the close button in the header are all on in each status,
  // so a running job does not hold the dialog open.
  spec.close_on_escape = true;
  spec.close_on_scrim = true;
  spec.width(420.0f);

  std::vector<UpdateCommand> body_commands;
  UpdateDialogResponse footer;
  // The callbacks write to the locals above by reference, so the response is put together after
  // the modal has returned. If a callback did not run, its commands stay empty.
  const ostrel::ModalOutcome outcome = ostrel::show_modal(
      spec, ctx,
      [&](ui::Ui& body) {
        body_commands = update_dialog_body(body, current_version, automatic, status, texts);
      },
      [&](ui::Ui& row) { footer = update_dialog_footer(row, status, texts, close_label); });

  UpdateDialogResponse response;
  response.commands = std::move(body_commands);
  for (UpdateCommand& c : footer.commands) response.commands.push_back(std::move(c));
  // Either the modal itself or the footer's button can ask to close, and the caller need not know
  // which. Commands from the same frame are returned along with the request.
  response.close_requested = outcome.close_requested || footer.close_requested;
  return response;
}

UpdateDialogResponse update_dialog_footer(ui::Ui& ui, const UpdateStatus& status,
                                          const UpdateTexts& texts, std::string_view close_label) {
  UpdateDialogResponse response;
  // Laid out from the right: the main action is drawn first and takes the corner, with the close
  // button to its left. When the status offers no action, the close button moves into the corner.
  ui.with_layout(ui::Layout::right_to_left(ui::Align::center), [&](ui::Ui& row) {
    if (auto action = primary_action(status, texts)) {
      const bool pressed = ostrel::Button::primary(std::string(action->text))
                               .size(ostrel::ButtonSize::Medium)
                               .leading_icon(action->icon)
                               .show(row)
                               .clicked();
      // The action is built anew for each frame, so its command can be moved out instead of
      // copied.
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
