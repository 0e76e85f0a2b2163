#pragma once
// The about dialog every product shows: a modal naming the product and its version with
// a description, a platform line and a body text, ending in a footer of action buttons
// and a row of links (notice, the maker's web page, the privacy page). The addresses are
// the product's settings.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/components/mark_tile.h"
#include "ostrel/primitives/icon.h"
#include "ui/response.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

struct Theme;

// A labelled fact the about dialog lists under its version ("Engine", "…"); an
// emphasised one shows its value in the accent's text colour and the emphasis face.
struct AboutInfoRow {
  std::string label;
  std::string value;
  bool emphasised = false;
};

class AboutDialog {
 public:
  AboutDialog(std::string slug, std::string name, std::string version, std::string subtitle);

  // An empty text leaves the field unchanged.
  AboutDialog& platform(std::string text);
  AboutDialog& body(std::string text);
  // A finite value below 320 becomes 320; a non-finite one leaves the width unchanged.
  AboutDialog& width(float points);
  AboutDialog& icon(Icon icon) {
    icon_ = icon;
    return *this;
  }
  // A row of label and value below the platform line; rows keep their order.
  AboutDialog& info_row(std::string label, std::string value, bool emphasised = false);
  // A short chip beside the version; an empty text leaves none.
  AboutDialog& badge(std::string text);
  // A quiet line after the body; an empty text leaves none.
  AboutDialog& hint(std::string text);
  // The product's own art where the icon would be (the header badge's square); an empty
  // painter keeps the icon.
  AboutDialog& header_painter(MarkPainter painter) {
    header_painter_ = std::move(painter);
    return *this;
  }

  // Drawn in the dialog's body after the hint: a product's own section (a legend, a
  // table) that a text cannot carry; empty: none.
  AboutDialog& extra_body(std::function<void(ui::Ui&)> draw) {
    extra_body_ = std::move(draw);
    return *this;
  }
  const std::function<void(ui::Ui&)>& extra_body() const { return extra_body_; }

  ui::Id id() const { return id_; }
  const std::string& slug() const { return slug_; }
  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  const std::string& subtitle() const { return subtitle_; }
  Icon icon() const { return icon_; }
  const std::optional<std::string>& platform() const { return platform_; }
  const std::optional<std::string>& body() const { return body_; }
  float width() const { return width_; }
  const std::vector<AboutInfoRow>& info_rows() const { return info_rows_; }
  const std::optional<std::string>& badge() const { return badge_; }
  const std::optional<std::string>& hint() const { return hint_; }
  const MarkPainter& header_painter() const { return header_painter_; }

  // The header for a product that lays its dialog out itself: the icon in an accent
  // tile (or the header painter's art in that square), the name, the version chip and the subtitle,
  // centred, then the running system's platform line.
  void show_header(ui::Ui& ui, const Theme& theme) const;
  // The format line and the body in a framed box (10-point margins); nothing when the
  // dialog has neither.
  void show_details(ui::Ui& ui, const Theme& theme) const;

 private:
  ui::Id id_;
  std::string slug_, name_, version_, subtitle_;
  Icon icon_ = Icon::Info;
  std::optional<std::string> platform_;
  std::optional<std::string> body_;
  std::vector<AboutInfoRow> info_rows_;
  std::optional<std::string> badge_;
  std::optional<std::string> hint_;
  MarkPainter header_painter_;
  std::function<void(ui::Ui&)> extra_body_;
  float width_ = 424.0f;
};

// The footer's texts and the product's link settings.
struct AboutLinks {
  std::string notice;
  std::string web_label;  // empty: no web link (nor its separator)
  std::string privacy_label;
  std::optional<std::string> web_address;  // the product's link key resolved; none: maker's
  std::string maker_address;
  std::string privacy_address;
};

struct AboutActions {
  std::optional<std::string> primary;
  std::optional<std::string> secondary;
};

struct LinkStyle {
  ui::Color32 rest;
  ui::Color32 hover;
};

// The link: 11-point text that underlines as it is hovered or focused; a click (or
// keyboard activation) opens the address through the toolkit.
ui::Response link(ui::Ui& ui, const LinkStyle& style, ui::Id id, std::string_view label,
                  std::string_view address);
// The underline's alpha at hover h: none up to 0.05, 175 at full hover.
std::optional<std::uint8_t> link_underline_alpha(float hover);

void links_row(ui::Ui& ui, const Theme& theme, const AboutLinks& links, ui::Id dialog_id);

// What a pass of the about dialog answers.
enum class AboutOutcome : std::uint8_t {
  None = 0,       // nothing was chosen
  Close = 1,      // closing was asked (close button, Escape, scrim)
  Primary = 2,    // the primary action
  Secondary = 3,  // the secondary action
};

// The footer: one row (links left, buttons right) or, when narrower than links +
// buttons + 16, the buttons stacked above the links. Answers None, Primary or Secondary.
AboutOutcome about_footer(ui::Ui& ui, const AboutDialog& dialog, const AboutLinks& links,
                          const AboutActions& actions);
// The whole dialog as a modal under `modal_id`: header (name, subtitle, icon or the
// header painter's art), the version with the badge, platform line, info rows, body
// and hint, then the footer. Answers the footer's action, else Close when closing was
// asked, else None.
AboutOutcome show_about_dialog(ui::Context& ctx, ui::Id modal_id, const AboutDialog& dialog,
                               std::string_view close_label, const AboutLinks& links,
                               const AboutActions& actions);

// Whether that footer stacks for an available width and measured widths.
bool about_footer_stacks(float available, float links_width, float buttons_width, bool any_action);

}  // namespace ostrel
