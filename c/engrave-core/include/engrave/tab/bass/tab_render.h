#pragma once
// A tablature document drawn on A4 pages (header, rows of bars with frets, marks,
// chords and a rhythm line, footers) and written as a PDF 1.5 file with the four
// standard Type 1 fonts and, when some text needs it, a subset system font.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engrave/tab/bass/tab_document.h"
#include "score_pdf/pdf_document.h"
#include "score_pdf/pdf_font.h"

namespace engrave::tab {

using TabPage = std::vector<score_pdf::PdfOperation>;

inline constexpr float kTabPageTop = 792.0f;

// "Tuning E A D G   ·   Tempo 120 BPM   ·   4/4   ·   Key E minor".
std::string tab_info_line(const TabDocument& document);

// One text run: its grey, then BT, Tf, Td, Tj and ET. Text outside WinAnsi goes to F5
// as glyph codes when there is a fallback font.
void push_text_ops(const score_pdf::PdfFont* fallback, TabPage& page, std::string_view text,
                   float x, float y, std::string_view font, float size, float grey);

// Whether a run of bars fits a row of `bars_per_row` bars: no two onsets of a bar
// closer than 15 pt.
bool row_fits(std::span<const TabMeasure> run, std::size_t bars_per_row, float beats_per_bar,
              bool first_row);
// The number of bars of each row: 4, or 5 when more remain and they fit, fewer for
// dense rhythms, at least 2 unless fewer are left.
std::vector<std::size_t> plan_tab_rows(std::span<const TabMeasure> bars, float beats_per_bar);

class TabRenderer {
 public:
  TabRenderer(const TabDocument& document, std::optional<score_pdf::PdfFont> fallback);

  void draw_header();
  void draw_rows();
  void stroke_line(float x1, float y1, float x2, float y2, float grey, float width);
  void draw_text(std::string_view text, float x, float y, std::string_view font, float size,
                 float grey);

  const std::vector<TabPage>& pages() const { return pages_; }
  std::vector<TabPage>& pages() { return pages_; }
  const std::optional<score_pdf::PdfFont>& fallback() const { return fallback_; }
  const TabDocument& document() const { return document_; }
  float cursor() const { return y_; }

 private:
  void draw_bar(const TabMeasure& bar, float x0, float width, float ytop, bool last_in_row);
  void draw_rhythm(const TabMeasure& bar, float x0, float width, float lead, float ybot);

  const TabDocument& document_;
  std::optional<score_pdf::PdfFont> fallback_;
  std::vector<TabPage> pages_{1};
  std::size_t strings_ = 1;
  float y_ = kTabPageTop;
};

// Footers on every page, then the whole file; an error when an operation cannot be
// written.
std::expected<std::vector<std::uint8_t>, std::string> build_tab_pdf(TabRenderer& renderer);

// The PDF of a document, snapped when it asks, with a fallback font from `font_paths`
// when some text needs one; nothing for a tuning without strings or a writer error.
// [any thread, blocking I/O for the font search]
std::optional<std::vector<std::uint8_t>> render_tab_pdf(
    const TabDocument& document, std::span<const std::filesystem::path> font_paths);
std::optional<std::vector<std::uint8_t>> render_tab_pdf(const TabDocument& document);

}  // namespace engrave::tab
