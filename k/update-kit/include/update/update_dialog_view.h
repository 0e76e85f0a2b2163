#pragma once
// The update dialog: the kit's modal with a header per status, a body (the status
// block, a divider, the automatic-check row) and a footer (the primary action and
// Close), and the texts it derives from a status (version, size and progress labels,
// the download fraction). It draws from the frame's copy of the status and answers
// with commands; it never touches the controller, files or the network, and keeps no
// state of its own (the kit's widgets keep their animations under stable ids).
//
// [ui thread] for the drawing pieces; the derivations are pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/components/badge.h"
#include "ostrel/primitives/icon.h"
#include "ui/ui.h"
#include "update/update_controller.h"
#include "update/update_texts.h"

namespace update {

// "v" and the version: "v0.2.4".
std::string version_label(std::string_view version);

// Bytes in megabytes (10^6 bytes) with one decimal, rounded half up, a point as the
// separator in every language, then " MB": 45,678,901 gives "45.7 MB", 999,999 "1.0 MB"
// and 49,999 "0.0 MB".
std::string size_label(std::uint64_t bytes);

// Both counts in megabytes, "12.3 / 45.7 MB".
std::string progress_label(std::uint64_t received, std::uint64_t total);

// received / total in single precision, at most 1; 0 when total is 0.
float download_fraction(std::uint64_t received, std::uint64_t total);

// The header icon and badge tone of a status.
struct StatusHeader {
  ostrel::Icon icon;
  ostrel::BadgeTone tone;
  friend bool operator==(const StatusHeader&, const StatusHeader&) = default;
};
StatusHeader status_header(const UpdateStatus& status);

// Ids of the status block's widgets, stable from frame to frame.
inline constexpr std::string_view kCheckingBarId = "uk-checking-bar";
inline constexpr std::string_view kDownloadBarId = "uk-download-bar";
inline constexpr std::string_view kInstallingBarId = "uk-installing-bar";
inline constexpr std::string_view kDoneCalloutId = "uk-done-callout";
inline constexpr std::string_view kErrorCalloutId = "uk-error-callout";
inline constexpr std::string_view kIncompleteCalloutId = "uk-incomplete-callout";
inline constexpr std::string_view kReadyErrorCalloutId = "uk-ready-err";

// One frame of the dialog under `id`: the modal 420 wide, titled with title_text and
// the running version ("v0.2.4"), closed by its header button, Escape or a click
// outside. The body's commands come before the footer's; close_requested when the
// modal closed itself or Close was pressed. [ui thread]
UpdateDialogResponse update_dialog_view(ui::Context& ctx, ui::Id id,
                                        std::string_view current_version, bool automatic,
                                        const UpdateStatus& status, const UpdateTexts& texts);

// The body: the status block and a divider (neither while Idle), then the
// automatic-check row; ShowInstaller and SetAutomatic come from here.
std::vector<UpdateCommand> update_dialog_body(ui::Ui& ui, std::string_view current_version,
                                              bool automatic, const UpdateStatus& status,
                                              const UpdateTexts& texts);

// The automatic-check row: the icon, auto_check_text and, at the right end, a switch
// showing `automatic`. Flipping it gives SetAutomatic with the new value; the switch
// shows the frame's copy, so the next frame shows what the controller then holds.
std::vector<UpdateCommand> update_automatic_row(ui::Ui& ui, bool automatic,
                                                const UpdateTexts& texts);

// The footer row, right-aligned: the status's primary action (none while a job runs or
// once the hand-off is armed) at the right end, Close (labelled `close_label`) to its
// left. close_requested when Close was pressed.
UpdateDialogResponse update_dialog_footer(ui::Ui& ui, const UpdateStatus& status,
                                          const UpdateTexts& texts, std::string_view close_label);

}  // namespace update
