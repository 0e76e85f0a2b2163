#pragma once
// The drum sheet as PDF bytes: A4 portrait pages with the title, the tempo on the
// first page, up to five percussion staff systems of four measures, and a footer
// with the page count; standard Helvetica fonts (not embedded), one content stream
// per page, PDF 1.5. Pure computation on a copy of the score. [any thread]

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engrave/percussion/drum_staff.h"
#include "onset/drum_score.h"
#include "score_pdf/pdf_object.h"

namespace engrave {

inline constexpr std::string_view kUntitledDrumScore = "Untitled Drum Score";

// The PDF of a normalised copy of `score`, or the PDF object model's error text
// ("drum score is longer than 10000 bars" beyond onset::kMaxDrumScoreBars).
std::expected<std::vector<std::uint8_t>, std::string> render_drum_sheet_pdf(
    const onset::DrumScore& score);

// The same bytes written into `sink` a page at a time: one page's operations are
// held at once and the file not at all. Fails with render_drum_sheet_pdf's texts,
// or score_pdf::PdfFileWriter::kWriteFailed once the sink refuses bytes.
std::expected<void, std::string> write_drum_sheet_pdf(const onset::DrumScore& score,
                                                      const score_pdf::PdfFileWriter::Sink& sink);

// Appends page `page`'s operations: title, tempo line (first page), its systems and
// the footer.
void engrave_page(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                  std::uint64_t page);

// The document around the pages' operations, with `title` in its information.
std::expected<std::vector<std::uint8_t>, std::string> build_sheet_document(
    std::span<const ContentOps> pages, std::string_view title);

// Trimmed text for the standard fonts: printable ASCII kept, white space as a space,
// anything else "?"; `fallback` when nothing with an ASCII letter or digit is left.
std::string sanitize_pdf_text(std::string_view text, std::string_view fallback);

}  // namespace engrave
