#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text.h"
#include "ui/unicode.h"

namespace ui {

const CursorStop* Galley::stop_at(std::uint32_t byte) const {
  const CursorStop* best = cursor_stops.empty() ? nullptr : &cursor_stops.front();
  for (const CursorStop& s : cursor_stops) {
    if (s.byte > byte) break;
    best = &s;
  }
  return best;
}

Rect Galley::cursor_rect(std::uint32_t byte) const {
  const CursorStop* s = stop_at(byte);
  if (!s || s->row >= rows.size()) return Rect{{0.0f, 0.0f}, {0.0f, size.y}};
  const Rect& r = rows[s->row].rect;
  return Rect{{s->x, r.min.y}, {s->x, r.max.y}};
}

std::uint32_t Galley::byte_at(Vec2 pos) const {
  if (cursor_stops.empty()) return 0;
  std::uint32_t row = 0;
  for (std::uint32_t i = 0; i < rows.size(); ++i)
    if (pos.y >= rows[i].rect.min.y) row = i;
  const CursorStop* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  for (const CursorStop& s : cursor_stops) {
    if (s.row != row) continue;
    const float d = std::fabs(s.x - pos.x);
    if (d < best_d) best_d = d, best = &s;
  }
  return best ? best->byte : cursor_stops.back().byte;
}

Vec2 measure_text(TextLayouter& layouter, std::string_view text, const FontId& font) {
  GalleyPtr g =
      layouter.layout(text, font, Color32::white(), std::numeric_limits<float>::infinity());
  return g ? g->size : Vec2{};
}

ElidedText layout_elided(TextLayouter& layouter, std::string_view text, const FontId& font,
                         Color32 color, float max_width) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  GalleyPtr whole = layouter.layout(text, font, color, kInf);
  if (!(whole->size.x > max_width + 0.5f)) return {whole, false};
  GalleyPtr ellipsis = layouter.layout(kEllipsis, font, color, kInf);
  if (max_width < ellipsis->size.x) return {ellipsis, true};
  const std::string clean = sanitize_utf8(text);
  const auto bounds = grapheme_boundaries(clean);
  // Keep the most leading graphemes that fit with the ellipsis behind them.
  std::size_t low = 0, high = bounds.size() - 1;
  GalleyPtr best = ellipsis;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    std::string candidate = clean.substr(0, bounds[mid]);
    candidate += kEllipsis;
    GalleyPtr g = layouter.layout(candidate, font, color, kInf);
    if (g->size.x <= max_width + 0.5f) {
      best = g;
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return {best, true};
}

namespace {

std::string_view without_trailing_space(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Newlines (a CRLF as one) become spaces.
std::string newlines_as_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  }
  return out;
}

// A layout whose first max_rows + 1 rows are those of the whole text, made from as short a
// prefix of it as gives them: where a row breaks depends on the text up to the first word
// of the row after it, so a prefix that lays out two rows more than needed agrees with
// the whole text on them. The prefix grows by doubling, up to the whole text.
GalleyPtr layout_enough(TextLayouter& layouter, const LayoutJob& job, std::string_view text) {
  constexpr std::uint32_t kBytesPerRowGuess = 128;
  const std::uint64_t rows_needed = std::uint64_t{job.max_rows} + 3;
  std::uint64_t n = rows_needed * kBytesPerRowGuess;
  while (n < text.size()) {
    std::size_t cut = static_cast<std::size_t>(n);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    GalleyPtr g = layouter.layout(text.substr(0, cut), job.font, job.color, job.wrap_width);
    if (g->rows.size() >= rows_needed) return g;
    n *= 2;
  }
  return layouter.layout(text, job.font, job.color, job.wrap_width);
}

}  // namespace

ElidedText layout_job(TextLayouter& layouter, const LayoutJob& job) {
  if (job.max_rows == 0) {
    auto empty = std::make_shared<Galley>();
    return {std::move(empty), true};
  }
  const std::string text =
      job.break_on_newline ? sanitize_utf8(job.text) : newlines_as_spaces(sanitize_utf8(job.text));
  GalleyPtr laid = layout_enough(layouter, job, text);
  if (laid->rows.size() <= job.max_rows) return {laid, false};  // the whole text fits
  // The kept text ends in the last row allowed; it cannot reach past the row after it,
  // which did not fit beside it.
  const std::uint32_t first = laid->rows[job.max_rows - 1].byte_begin;
  const std::uint32_t limit = std::min<std::uint32_t>(laid->rows[job.max_rows].byte_end,
                                                      static_cast<std::uint32_t>(text.size()));
  // Grapheme boundaries of that stretch only (it starts at one).
  auto bounds = grapheme_boundaries(std::string_view(text).substr(first, limit - first));
  for (std::uint32_t& b : bounds) b += first;
  auto candidate = [&](std::uint32_t end) {
    std::string t(without_trailing_space(std::string_view(text).substr(0, end)));
    t += job.overflow;
    return t;
  };
  // The most graphemes that still fit the rows with the mark behind them.
  auto lo = bounds.begin(), hi = bounds.end();
  GalleyPtr best;
  while (lo < hi) {
    const auto mid = lo + (hi - lo) / 2;
    GalleyPtr g = layouter.layout(candidate(*mid), job.font, job.color, job.wrap_width);
    if (g->rows.size() <= job.max_rows) {
      best = std::move(g);
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (!best) best = layouter.layout(candidate(first), job.font, job.color, job.wrap_width);
  return {std::move(best), true};
}

}  // namespace ui
