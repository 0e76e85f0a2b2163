#pragma once
// The kit's notice banner: a one-row tinted band above a page's content with the tone's
// icon, a message that wraps, and one or two small buttons at the right. Built anew
// every frame; it keeps no state. Its buttons live under the parent ui's id combined
// with the banner's id source.
//
//   const NoticeBannerResponse r =
//       NoticeBanner("job-error", message, "Dismiss").tone(BadgeTone::Danger).show(ui);
//   if (r.primary_clicked) dismiss();
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/components/badge.h"
#include "ostrel/primitives/icon.h"

namespace ui {
class Ui;
}

namespace ostrel {

// The icon byte that means the tone's own icon.
inline constexpr std::uint8_t kNoticeToneIcon = 230;

struct NoticeBannerResponse {
  bool primary_clicked = false;
  bool secondary_clicked = false;
};

class NoticeBanner {
 public:
  NoticeBanner(std::string id_source, std::string message, std::string primary);

  NoticeBanner& secondary(std::string text);  // empty: none
  NoticeBanner& tone(BadgeTone tone);         // bytes beyond Danger read as Neutral
  // An icon byte; kNoticeToneIcon (the default) shows the tone's icon, as a callout does.
  NoticeBanner& icon(std::uint8_t icon);
  // Dismissible banners show the primary button as a quiet one.
  NoticeBanner& dismissible(bool on);

  const std::optional<std::string>& secondary() const { return secondary_; }
  BadgeTone tone() const { return tone_; }
  Icon shown_icon() const;

  // Across the available width.
  NoticeBannerResponse show(ui::Ui& ui) const;

 private:
  std::string id_source_;
  std::string message_;
  std::string primary_;
  std::optional<std::string> secondary_;
  BadgeTone tone_ = BadgeTone::Neutral;
  std::uint8_t icon_ = kNoticeToneIcon;
  bool dismissible_ = false;
};

}  // namespace ostrel
