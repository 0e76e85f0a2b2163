#include "engrave/percussion/drum_sheet.h"

#include <cmath>
#include <string>

#include "base/utf8.h"
#include "score_pdf/pdf_object.h"

namespace engrave {

using score_pdf::PdfObject;

namespace {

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
  const std::uint64_t last = std::min(first + kSystemsPerPage, layout.systems);
  for (std::uint64_t s = first; s < last; ++s)
    engrave_system(ops, score, layout, s, 686.0f - 126.0f * static_cast<float>(s - first));
  push_marked_begin(ops, "Footer");
  show_text(ops, kFooterProduct, 42, 24, "F1", 8);
  const std::string label =
      "Page " + std::to_string(page + 1) + " of " + std::to_string(layout.pages);
  show_text(ops, label, 559 - estimate_text_width(label, 8), 24, "F1", 8);
  push_marked_end(ops);
}

std::expected<std::vector<std::uint8_t>, std::string> build_sheet_document(
    std::span<const ContentOps> pages, std::string_view title) {
  score_pdf::PdfObjects doc;
  const score_pdf::PdfRef tree = doc.reserve();
  const score_pdf::PdfRef f1 = doc.add(font("Helvetica"));
  const score_pdf::PdfRef f2 = doc.add(font("Helvetica-Bold"));
  const score_pdf::PdfRef resources = doc.add(
      PdfObject::dictionary({{"Font", PdfObject::dictionary({{"F1", PdfObject::reference(f1)},
                                                             {"F2", PdfObject::reference(f2)}})}}));
  std::vector<PdfObject> kids;
  for (const ContentOps& ops : pages) {
    const score_pdf::PdfRef content =
        doc.add(PdfObject::stream({}, score_pdf::encode_content(ops)));
    kids.push_back(PdfObject::reference(doc.add(PdfObject::dictionary(
        {{"Type", PdfObject::name("Page")},
         {"Parent", PdfObject::reference(tree)},
         {"MediaBox", PdfObject::array({PdfObject::integer(0), PdfObject::integer(0),
                                        PdfObject::real(595), PdfObject::real(842)})},
         {"Resources", PdfObject::reference(resources)},
         {"Contents", PdfObject::reference(content)}}))));
  }
  const auto count = static_cast<std::int64_t>(kids.size());
  doc.set(tree, PdfObject::dictionary({{"Type", PdfObject::name("Pages")},
                                       {"Kids", PdfObject::array(std::move(kids))},
                                       {"Count", PdfObject::integer(count)}}));
  const score_pdf::PdfRef catalog = doc.add(PdfObject::dictionary(
      {{"Type", PdfObject::name("Catalog")}, {"Pages", PdfObject::reference(tree)}}));
  const score_pdf::PdfRef info = doc.add(PdfObject::dictionary(
      {{"Title", PdfObject::literal_string(sanitize_pdf_text(title, kUntitledDrumScore))},
       {"Creator", PdfObject::literal_string("deruv-orid")},
       {"Producer", PdfObject::literal_string("deruv-orid drum score renderer")}}));
  doc.set_trailer("Root", PdfObject::reference(catalog));
  doc.set_trailer("Info", PdfObject::reference(info));
  auto body = doc.write_objects("1.5");
  if (!body) return std::unexpected(std::move(body.error()));
  return score_pdf::append_xref_table(std::move(*body), doc.trailer());
}

std::expected<std::vector<std::uint8_t>, std::string> render_drum_sheet_pdf(
    const onset::DrumScore& input) {
  onset::DrumScore score = input;
  score.normalize();
  const SheetLayout layout = SheetLayout::of(score);
  // Every page's operations are held until the document is built: the bar bound
  // keeps that within a few hundred pages.
  if (layout.measures > onset::kMaxDrumScoreBars)
    return std::unexpected("drum score is longer than " + std::to_string(onset::kMaxDrumScoreBars) +
                           " bars");
  std::vector<ContentOps> pages(layout.pages);
  for (std::uint64_t p = 0; p < layout.pages; ++p) engrave_page(pages[p], score, layout, p);
  return build_sheet_document(pages, score.title);
}

}  // namespace engrave
