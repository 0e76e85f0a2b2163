#pragma once
// The kit's typefaces: the embedded Inter variable font at weights 400 (body), 500
// (buttons) and 600 (emphasis), optical size 14, with Noto Sans CJK (Simplified
// Chinese) behind every family for Chinese, Japanese and Korean text.
//
// A shell calls register_fonts each time it applies the kit theme to a context (first
// frame, a dark/light switch, an appearance or accent change); repeated calls leave
// one entry per name and one position per name in each family, and an unchanged
// context is not touched.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace ostrel {

inline constexpr std::string_view kButtonFamily = "ostrel-button";
inline constexpr std::string_view kEmphasisFamily = "ostrel-emphasis";

inline constexpr std::string_view kInterRegular = "ostrel-inter-regular";    // wght 400
inline constexpr std::string_view kInterEmphasis = "ostrel-inter-emphasis";  // wght 600
inline constexpr std::string_view kInterButton = "ostrel-inter-button";      // wght 500
inline constexpr std::string_view kFallbackPrefix = "ostrel-ui-fallback-";
inline constexpr std::string_view kCjkEntry = "ostrel-cjk";

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The embedded Inter variable font (TrueType with the "wght" and "opsz" axes), shared
// by every context of the process. [any thread]
const FontBytes& embedded_font_bytes();

// The CJK font, found once per process by searching the program's resource folders
// and shared by every context afterwards; empty when none was found. [any thread]
const FontBytes& cjk_font_bytes();

// Where the CJK font is searched: the folder of the module holding the kit (the
// program or the plug-in), that folder's "../share", then the shared data folders
// ($XDG_DATA_DIRS). Never the working folder. [any thread]
std::vector<std::filesystem::path> cjk_font_start_folders();

// Each start folder and up to five of its ancestors, in its sub-folders
// "share/orvath-software/fonts", "Resources/fonts", "resources/fonts" and "fonts",
// first "NotoSansCJKsc-Regular.otf.br" (Brotli-packed, unpacked here), then
// "NotoSansCJKsc-Regular.otf": the bytes of the first that reads to more than 11
// bytes beginning with a font signature; empty when none does. The search is the one
// of the score PDF's text font (score_pdf::find_text_font). [any thread, blocking I/O]
std::vector<std::uint8_t> find_cjk_font(std::span<const std::filesystem::path> start_folders);

// [ui thread] Installs the three Inter instances at the front of the proportional,
// "ostrel-emphasis" and "ostrel-button" families, copies of the toolkit's built-in
// proportional entries at the back of the two kit families, and the CJK entry
// (register_cjk_font). Does nothing when the context has no text engine.
void register_fonts(ui::Context& ctx);
// The same with the given CJK font bytes in place of the process-wide source.
void register_fonts(ui::Context& ctx, const FontBytes& cjk);

// [ui thread] Adds "ostrel-cjk" at the back of the proportional, monospace,
// "ostrel-button" and "ostrel-emphasis" families; without CJK bytes, nothing.
void register_cjk_font(ui::Context& ctx);
void register_cjk_font(ui::Context& ctx, const FontBytes& cjk);

}  // namespace ostrel
