#pragma once
// The update dialog's pieces: the texts it derives from a status (version, size and
// progress labels, the download fraction), the header each status shows, the
// automatic-check row and the footer with the primary action and Close. The pieces
// draw from the frame's copy of the status and answer with commands; they never touch
// the controller, files or the network.
//
// [ui thread] for the drawing pieces; the derivations are pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The header icon and tone of a status (tones as the kit's badges: 1 accent,
// 2 success, 3 warning, 4 danger).
struct StatusHeader {
  ostrel::Icon icon;
  std::uint8_t tone;
  friend bool operator==(const StatusHeader&, const StatusHeader&) = default;
};
StatusHeader status_header(const UpdateStatus& status);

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
