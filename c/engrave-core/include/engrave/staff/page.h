#pragma once
// A two-staff score as A4 PDF pages: a fixed, simple engraving in PDF points (systems
// of at most five measures spaced linearly by time, eighths and shorter beamed in the
// groups the screen beams, no slurs or tuplet brackets), drawn through the PDF
// writer's page operations. y runs down from the top edge of the page.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score/timeline.h"
#include "score_pdf/pdf_document.h"

namespace engrave {

inline constexpr std::string_view kTwoStaffScoreRequired =
    "A two-staff score is required for PDF export.";
// The title printed for a score without one, or with nothing visible in it.
inline constexpr std::string_view kUntitledScore = "Untitled";
inline constexpr float kPageSystemLeft = 38;
inline constexpr float kPageSystemWidth = 519.28f;

// A chord name at an offset (divisions) inside a score measure.
struct ChordLabel {
  std::string text;
  std::uint64_t measure_index = 0;
  std::uint32_t offset = 0;
};

// One drawing operation of a page.
struct PageMark {
  enum class Kind : std::uint8_t { Line, Curve, Text, Glyph };
  Kind kind = Kind::Line;
  float x[4] = {}, y[4] = {};  // a line's two points, a curve's four, a text's or glyph's origin
  float width = 0;             // stroke width
  float size = 0;              // text size, or glyph size u (font size 4 u)
  std::string text;
  char32_t code = 0;
  bool centred = false;  // a glyph shifted left by half its advance
};

struct PageSystem {
  std::size_t first_measure = 0;
  std::vector<float> widths;  // one per measure, filling the system width
  float top_y = 0;
  float upper_top = 0, lower_top = 0;  // top lines of the staves
};

struct ScorePage {
  std::vector<PageMark> marks;
  std::vector<PageSystem> systems;
};

// The measures of the part grouped into systems, each system's widths scaled to fill
// the line.
std::vector<std::vector<float>> page_system_widths(const score::ScorePart& part);

// The pages of a two-staff part. `text_width` is a text's advance at size 1.
std::vector<ScorePage> engrave_score_pages(
    const score::ScorePart& part, std::string_view title, std::span<const ChordLabel> chords,
    const std::function<float(std::string_view)>& text_width);

// The same pages handed to `page` one at a time, each complete before the next is
// engraved, with the systems engraved so far and the score's system count.
using ScorePageSink =
    std::function<void(ScorePage&& page, std::size_t systems_done, std::size_t systems)>;
void engrave_score_pages(const score::ScorePart& part, std::string_view title,
                         std::span<const ChordLabel> chords,
                         const std::function<float(std::string_view)>& text_width,
                         const ScorePageSink& page);

// The fraction of the engraving done, 0..1, after each page. [the rendering thread]
using RenderProgress = std::function<void(float fraction)>;

// The whole file, or the error text (no bytes on any error). `chords` sorted. The
// pages are engraved, drawn and written one at a time, so memory follows one page's
// layout and the compressed file, not the score's length.
std::expected<std::vector<std::uint8_t>, std::string> render_score_pdf(
    const score::ScoreTimeline& score, std::span<const ChordLabel> chords,
    const RenderProgress& progress = {});

// The title (first 53 characters) and the page number; the top y of the first system.
float draw_page_header(ScorePage& page, std::string_view title, std::uint32_t page_number);

struct NoteType {
  std::string name;
  std::uint8_t dots = 0;
};
// The event's written value, else a tuplet value of its duration, else a quarter.
NoteType note_type_name(const score::Measure& measure, const score::ScoreEvent& event,
                        std::uint32_t duration);

void pdf_dots(ScorePage& page, float x, float y, std::uint8_t dots);
void pdf_tie(ScorePage& page, float x0, float x1, float y);

// Draws the marks onto a PDF page.
void draw_marks(std::span<const PageMark> marks, score_pdf::PdfPage& page);

// The first 53 characters of a title, never cut inside a UTF-8 sequence.
std::string page_title(std::string_view title);

}  // namespace engrave
