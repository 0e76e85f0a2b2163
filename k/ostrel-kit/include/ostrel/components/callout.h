#pragma once
// The kit's callout: a tinted panel that reports an outcome in place (an error, a
// warning, something finished) with the tone's icon, a title, an optional body and an
// optional action button. Built anew every frame; it keeps no state. Its action button
// lives under the parent ui's id combined with id_source.
//
//   Callout("export-error", BadgeTone::Danger, "Export failed")
//       .body(error_text)
//       .show(ui);
//
// [ui thread]

#include <optional>
#include <string>

#include "ostrel/components/badge.h"
#include "ostrel/primitives/icon.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// The icon a callout of this tone shows when it names none: Check for success,
// Warning for warning, AlertCircle for danger, Info otherwise.
Icon callout_tone_icon(BadgeTone tone);

struct CalloutResponse {
  ui::Response response;        // the whole panel
  bool action_pressed = false;  // the action button was clicked
};

class Callout {
 public:
  Callout(std::string id_source, BadgeTone tone, std::string title);

  Callout& body(std::string body);            // empty: title only
  Callout& action(std::string text);          // a small button under the texts
  Callout& dismiss_label(std::string label);  // what a dismissing action says ("Dismiss")
  Callout& icon(Icon icon);                   // Icon::None: the tone's icon

  const std::string& dismiss_label() const { return dismiss_label_; }

  // The panel across the available width; the texts wrap inside it.
  CalloutResponse show(ui::Ui& ui) const;

 private:
  std::string id_source_;
  BadgeTone tone_;
  std::string title_;
  std::string body_;
  std::optional<std::string> action_;
  std::string dismiss_label_ = "Dismiss";
  Icon icon_ = Icon::None;
};

}  // namespace ostrel
