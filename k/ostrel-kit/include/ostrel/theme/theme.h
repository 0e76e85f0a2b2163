#pragma once
// The kit's design tokens: fourteen colours and three flags that every kit control,
// dialog and product view reads before it paints. A product builds a Theme from its
// settings, may overwrite tokens and installs it into the toolkit context; a region
// can run under other tokens (a scoped theme). Reading the tokens for a region follows
// a fixed order: the innermost scoped theme, then the installed theme, then tokens
// derived from the toolkit style. Installed and scoped tokens are brought up to date
// with later edits of the toolkit style, so product code that tweaks the style is
// seen by kit controls.
//
// [ui thread] Everything that takes a context or a ui region runs on the thread that
// runs the context's frames; the pure functions run anywhere.

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {
class Context;
class Ui;
struct Response;
}  // namespace ui

namespace ostrel {

// Appearance. Any byte above Dark is read as Dark.
enum class ThemeMode : std::uint8_t { System = 0, Light = 1, Dark = 2 };

// Accent colour family. Any byte above Graphite is read as Blue.
enum class Accent : std::uint8_t { Blue = 0, Teal = 1, Amber = 2, Graphite = 3 };

// The four choices a product keeps in its settings, packed into one 32-bit word lowest
// byte first: comfortable (bit 0 of byte 0), reduced motion (bit 0 of byte 1), mode
// (byte 2), accent (byte 3).
struct ThemeSettings {
  bool comfortable = false;
  bool reduced_motion = false;
  ThemeMode mode = ThemeMode::System;
  Accent accent = Accent::Blue;

  static ThemeSettings from_bits(std::uint32_t bits);
  std::uint32_t bits() const;
  bool operator==(const ThemeSettings&) const = default;
};

struct Theme {
  ui::Color32 background;       // application and panel background
  ui::Color32 surface;          // faint background; resting fill of interactive controls
  ui::Color32 raised;           // windows, popups, cards, text fields
  ui::Color32 text;             // primary text
  ui::Color32 text_muted;       // secondary text
  ui::Color32 border;           // separators, outlines, window stroke
  ui::Color32 accent;           // accent fill (selection, primary buttons)
  ui::Color32 accent_text;      // accent as text or stroke on normal surfaces
  ui::Color32 on_accent;        // text and strokes on an accent fill
  ui::Color32 accent_soft;      // accent tinted into surface (selected, pressed fills)
  ui::Color32 hover;            // hover fill
  ui::Color32 danger;           // errors, destructive actions
  ui::Color32 success;          // positive state
  ui::Color32 warning;          // warnings
  bool reduced_motion = false;  // animations are off
  bool dark = false;            // the dark appearance is in use
  bool comfortable = false;     // comfortable density (false: compact)

  bool operator==(const Theme&) const = default;

  // The palette of the settings' appearance (System asks the context for the system
  // theme; only a reported dark gives dark) with the settings' accent applied.
  static Theme from_settings(const ui::Context& ctx, ThemeSettings settings);
  // accent, accent_text, on_accent and accent_soft for this theme's appearance.
  Theme with_accent(Accent accent) const;
  // Tokens read from a toolkit style, used when nothing is installed.
  static Theme from_style(const ui::Style& style);
  // These tokens, which were made for `snapshot`, updated by what differs in `style`.
  Theme sync_with_style(const ui::Style& snapshot, const ui::Style& style) const;

  // The tokens the region must paint with.
  static Theme for_ui(const ui::Ui& ui);
  // The context-wide tokens, for code that has no region (motion, popups).
  static Theme for_ctx(ui::Context& ctx);

  // Makes this theme current: rewrites the context style from the tokens and stores
  // the tokens with that style. Returns at once when nothing changed, so the style
  // object (and every cache keyed on it) survives a per-frame call. Products pass
  // square_corners false.
  void install(ui::Context& ctx, bool square_corners) const;
  // Writes the tokens into a toolkit style; the visuals are rebuilt from the
  // toolkit's own defaults for this appearance.
  void apply_to_style(ui::Style& style, bool square_corners) const;
  // The same, keeping square corners exactly when the style's window corners are all 0.
  void apply_to_style(ui::Style& style) const;
  // Tightens an installed style for dense editors.
  void apply_compact_variant(ui::Style& style) const;
};

// Tokens and the style they were made against, as stored for the context and carried
// by a scoped region.
struct ThemeEntry {
  Theme theme;
  ui::StylePtr snapshot;
};

// Runs add_contents in a child region whose kit code resolves `theme` (the region's
// toolkit style is not changed). The tokens are taken as made for `snapshot`; the
// first form uses the parent region's style.
ui::Response with_scoped_theme(ui::Ui& ui, const Theme& theme,
                               const std::function<void(ui::Ui&)>& add_contents);
ui::Response with_scoped_theme(ui::Ui& ui, const Theme& theme, ui::StylePtr snapshot,
                               const std::function<void(ui::Ui&)>& add_contents);

// `radius` when the region's style rounds any window corner, else 0: controls pass
// their nominal radius through it so a square-cornered theme gives square controls.
float rounded_radius(const ui::Ui& ui, float radius);
// The same for a style being built (a popup's, before any region draws with it).
float rounded_radius(const ui::Style& style, float radius);

}  // namespace ostrel
