#pragma once
// The CJK text font file (Noto Sans CJK Simplified Chinese) that the score PDF embeds
// and the UI kit draws Chinese, Japanese and Korean text with: searched once per
// process in the program's resource folders, unpacked from Brotli when packed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace score_pdf {

using FontFileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Where the font is searched: the folder of the module holding this library (the
// program or the plug-in), that folder's "../share", then the shared data folders
// ($XDG_DATA_DIRS). Never the working folder. [any thread]
std::vector<std::filesystem::path> text_font_start_folders();

// Each start folder and up to five of its ancestors, in its sub-folders
// "share/orvath-software/fonts", "Resources/fonts", "resources/fonts" and "fonts",
// first "NotoSansCJKsc-Regular.otf.br" (Brotli-packed, unpacked here), then
// "NotoSansCJKsc-Regular.otf": the bytes of the first that reads to more than 11
// bytes beginning with a font signature (00 01 00 00, "OTTO", "true", "ttcf"); empty
// when none does. Reads and unpacks at most 256 MiB per file. [any thread, blocking I/O]
std::vector<std::uint8_t> find_text_font(std::span<const std::filesystem::path> start_folders);

// The system's CJK font collection (Windows: msyh.ttc; Linux: the Noto Sans CJK
// collection of fonts-noto-cjk), whose face 0 serves when the program carries no
// font; empty when it is missing or not a font. [any thread, blocking I/O]
std::vector<std::uint8_t> system_text_font();

// The process-wide font: found at the first call under a one-time initialiser
// (find_text_font from text_font_start_folders, else system_text_font), the same
// bytes afterwards; empty when none was found. [any thread]
const FontFileBytes& text_font_bytes();

// A read-only view of text_font_bytes. [any thread]
std::span<const std::uint8_t> embedded_font_data();

}  // namespace score_pdf
