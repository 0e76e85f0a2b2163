/*
 * Turns a drum score into an A4 PDF, one page at a time. A caller's score is copied, normalized
 * and laid out, then handed to write_sheet with a callback that draws a single page; pages drawn
 * elsewhere join the same path through build_sheet_document. Object numbers are computed before
 * the objects exist, because the page tree names pages that come later, so the sequence of add
 * calls and the number helpers must change together. The bytes leave through a sink, either the
 * caller's or one that fills a vector.
 */
#include "engrave/percussion/drum_sheet.h"

#include <cmath>
#include <functional>
#include <string>

#include "base/utf8.h"
#include "score_pdf/pdf_object.h"

namespace engrave {

using score_pdf::PdfObject;

namespace {

// SheetLayout::of divides by the same 5 to count pages; if the two differ, systems are dropped or
// pages stay blank.
constexpr std::uint64_t kSystemsPerPage = 5;
constexpr std::string_view kFooterProduct = "Zephyne - Drum score";

PdfObject font(std::string_view base) {
  return PdfObject::dictionary({{"Type", PdfObject::name("Font")},
                                {"Subtype", PdfObject::name("Type1")},
                                {"BaseFont", PdfObject::name(base)},
                                {"Encoding", PdfObject::name("WinAnsiEncoding")}});
}

bool is_ascii_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Works on code points, so a two-byte letter outside ASCII becomes one question mark: "  Été 1 "
// gives "?t? 1". A text left without an ASCII letter or digit, such as one in Chinese characters,
// yields the fallback instead of a row of question marks.
std::string sanitize_pdf_text(std::string_view text, std::string_view fallback) {
  const std::string_view trimmed = base::trim_white_space(text);
  std::string out;
  bool alnum = false;
  for (std::size_t i = 0; i < trimmed.size();) {
    const base::Utf8Step step = base::decode_utf8_step(trimmed, i);
    i += step.length;
    const char32_t c = step.code_point;
    if (step.valid && c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      alnum = alnum || is_ascii_alnum(static_cast<char>(c));
    } else if (step.valid && base::is_white_space(c)) {
      out += ' ';
    } else if (step.valid && base::is_default_ignorable(c)) {
      continue;  // shows as nothing
    } else {
      out += '?';
    }
  }
  if (!alnum || base::trim_white_space(out).empty()) return std::string(fallback);
  return out;
}

// Draws in points with y growing upwards. Operations are appended, so the caller empties the list
// between pages. `page` counts from 0, the printed number from 1.
void engrave_page(ContentOps& ops, const onset::DrumScore& score, const SheetLayout& layout,
                  std::uint64_t page) {
  const std::string title = sanitize_pdf_text(score.title, kUntitledDrumScore);
  if (page == 0) {
    show_text(ops, title, 42, 796, "F2", 21);
    const auto tempo = static_cast<long long>(std::round(score.effective_tempo()));
    push_marked_begin(ops, "Tempo");
    show_text(ops, "Tempo: quarter = " + std::to_string(tempo) + " BPM", 42, 774, "F1", 10);
    push_marked_end(ops);
  } else {
    show_text(ops, title, 42, 796, "F2", 12);
  }
  const std::uint64_t first = kSystemsPerPage * page;
  // The last page may be short: with 7 systems, page 1 covers systems 5 and 6, whose lowest staff
  // lines stand at 686 and 560.
  const std::uint64_t last = std::min(first + kSystemsPerPage, layout.systems);
  for (std::uint64_t s = first; s < last; ++s)
    engrave_system(ops, score, layout, s, 686.0f - 126.0f * static_cast<float>(s - first));
  push_marked_begin(ops, "Footer");
  show_text(ops, kFooterProduct, 42, 24, "F1", 8);
  const std::string label =
      "Page " + std::to_string(page + 1) + " of " + std::to_string(layout.pages);
  // Right-aligned to the staves' end at 559 by estimated width: "Page 1 of 3" is 11 bytes, 45.76
  // pt at size 8, so it starts at 513.24.
  show_text(ops, label, 559 - estimate_text_width(label, 8), 24, "F1", 8);
  push_marked_end(ops);
}

namespace {

using score_pdf::PdfFileWriter;
using score_pdf::PdfRef;

// The object numbers follow the order the objects are written in: the page tree,
// the two fonts and the resources, each page's content stream and page object,
// then the catalog and the document information.
constexpr std::uint32_t kPageTree = 1;
// Objects 1 to 4 are the page tree, two fonts and the resources; another object added before the
// pages moves this number.
constexpr std::uint32_t kFirstPageObject = 5;
constexpr std::string_view kSheetVersion = "1.5";

PdfObject reference(std::uint64_t number) {
  return PdfObject::reference(PdfRef{static_cast<std::uint32_t>(number), 0});
}
// Two objects per page: page 0 has stream 5 and page object 6, page 2 has 9 and 10.
std::uint64_t content_number(std::uint64_t page) {
  return kFirstPageObject + 2 * page;
}
std::uint64_t page_number(std::uint64_t page) {
  return content_number(page) + 1;
}

// Appends page `page`'s operations to the empty list it is given.
using PageDrawing = std::function<void(std::uint64_t page, ContentOps& ops)>;

// The document of `pages` pages into `sink`: each page's operations are drawn just
// before its stream is written and dropped after it, so a long score never holds
// more than one page's operations, nor the file.
std::expected<void, std::string> write_sheet(std::uint64_t pages, std::string_view title,
                                             const PageDrawing& draw,
                                             const PdfFileWriter::Sink& sink) {
  PdfFileWriter writer(kSheetVersion, sink);
  std::vector<PdfObject> kids;
  kids.reserve(pages);
  for (std::uint64_t p = 0; p < pages; ++p) kids.push_back(reference(page_number(p)));
  // `written` gates the later adds, so the first failure stops the drawing and writing that
  // follow.
  bool written = writer.add(
      PdfObject::dictionary({{"Type", PdfObject::name("Pages")},
                             {"Kids", PdfObject::array(std::move(kids))},
                             {"Count", PdfObject::integer(static_cast<std::int64_t>(pages))}}));
  written = written && writer.add(font("Helvetica")) && writer.add(font("Helvetica-Bold"));
  // Three objects are in by now, so count() is 3 and the fonts are 2 and 3.
  const std::uint32_t f1 = writer.count() - 1;
  written =
      written &&
      writer.add(PdfObject::dictionary(
          {{"Font", PdfObject::dictionary({{"F1", reference(f1)}, {"F2", reference(f1 + 1)}})}}));
  const std::uint32_t resources = writer.count();
  ContentOps ops;
  for (std::uint64_t p = 0; written && p < pages; ++p) {
    ops.clear();
    draw(p, ops);
    // The stream goes before its page object, as content_number and page_number assume.
    written = writer.add(PdfObject::stream({}, score_pdf::encode_content(ops))) &&
              writer.add(PdfObject::dictionary(
                  {{"Type", PdfObject::name("Page")},
                   {"Parent", reference(kPageTree)},
                   {"MediaBox", PdfObject::array({PdfObject::integer(0), PdfObject::integer(0),
                                                  PdfObject::real(595), PdfObject::real(842)})},
                   {"Resources", reference(resources)},
                   {"Contents", reference(content_number(p))}}));
  }
  written = written && writer.add(PdfObject::dictionary({{"Type", PdfObject::name("Catalog")},
                                                         {"Pages", reference(kPageTree)}}));
  const std::uint32_t catalog = writer.count();
  // Must directly follow the catalog, since Info is referenced as catalog + 1. The title is
  // sanitized here because build_sheet_document passes it on as given.
  written = written &&
            writer.add(PdfObject::dictionary(
                {{"Title", PdfObject::literal_string(sanitize_pdf_text(title, kUntitledDrumScore))},
                 {"Creator", PdfObject::literal_string("deruv-orid")},
                 {"Producer", PdfObject::literal_string("deruv-orid drum score renderer")}}));
  if (!written) return std::unexpected(std::string(PdfFileWriter::kWriteFailed));
  return writer.finish_with_xref_table(
      {{"Root", reference(catalog)}, {"Info", reference(catalog + 1)}});
}

// A sink that appends to `bytes`.
PdfFileWriter::Sink into(std::vector<std::uint8_t>& bytes) {
  // The lambda holds a reference, so the vector must outlive the sink's last use.
  return [&bytes](std::string_view piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  };
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> build_sheet_document(
    std::span<const ContentOps> pages, std::string_view title) {
  std::vector<std::uint8_t> bytes;
  const auto copy_page = [&](std::uint64_t p, ContentOps& ops) { ops = pages[p]; };
  auto written = write_sheet(pages.size(), title, copy_page, into(bytes));
  if (!written) return std::unexpected(std::move(written.error()));
  return bytes;
}

std::expected<void, std::string> write_drum_sheet_pdf(const onset::DrumScore& input,
                                                      const score_pdf::PdfFileWriter::Sink& sink) {
  // The copy leaves the caller's score untouched; layout and drawing must both read the normalized
  // one.
  onset::DrumScore score = input;
  score.normalize();
  // Measured before a writer exists, so a score that is too long fails without a byte reaching the
  // sink.
  const SheetLayout layout = SheetLayout::of(score);
  // The layout of a longer score (a hit days away) would be mostly empty measures.
  if (layout.measures > onset::kMaxDrumScoreBars)
    return std::unexpected("drum score is longer than " + std::to_string(onset::kMaxDrumScoreBars) +
                           " bars");
  const auto draw = [&](std::uint64_t p, ContentOps& ops) { engrave_page(ops, score, layout, p); };
  return write_sheet(layout.pages, score.title, draw, sink);
}

std::expected<std::vector<std::uint8_t>, std::string> render_drum_sheet_pdf(
    const onset::DrumScore& score) {
  std::vector<std::uint8_t> bytes;
  auto written = write_drum_sheet_pdf(score, into(bytes));
  if (!written) return std::unexpected(std::move(written.error()));
  return bytes;
}

}  // namespace engrave
