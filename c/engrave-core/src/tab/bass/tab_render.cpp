/*
 * Draws a tab document as PDF pages. render_tab_pdf snaps a copy if asked, gathers the characters
 * that need a fallback font, and runs a TabRenderer whose draw_header and draw_rows append
 * operators to the newest page while moving the cursor y_ downwards. draw_rows breaks the bars
 * into rows with plan_tab_rows and passes each bar to draw_bar, which ends with the stems and
 * beams of draw_rhythm. build_tab_pdf comes last, because it adds footers that need the final page
 * count and then writes the objects.
 */
#include "engrave/tab/bass/tab_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "base/saturate.h"
#include "base/utf8.h"
#include "engrave/tab/bass/tab_text.h"

namespace engrave::tab {
namespace {

using score_pdf::PdfObject;
using score_pdf::PdfOperation;

// Lengths are in PDF points with y growing upwards, and kUsable must stay equal to kRight - kLeft.
constexpr float kLeft = 50, kRight = 545, kUsable = 495;
// kAbove has to hold a bar label with chord names stacked over it, which start 16 above the top
// line. kBelow has to hold the stems, which reach 20 below the bottom line.
constexpr float kBottom = 50, kStringGap = 14, kAbove = 26, kBelow = 24;
constexpr float kTimeSignatureLead = 12;

constexpr std::string_view kStepNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};

std::string_view step_name(std::uint8_t step) {
  // The modulo keeps the index inside the table for any step value.
  return kStepNames[step % 12];
}

// The result is used as a divisor, so it is kept at 1 or more.
float beats_for_spacing(const TabDocument& doc) {
  return std::max(static_cast<float>(doc.beats_per_bar), 1.0f);
}

PdfOperation op(std::string_view name, std::vector<PdfObject> operands = {}) {
  return {std::string(name), std::move(operands)};
}

PdfObject real(float v) {
  return PdfObject::real(v);
}

}  // namespace

// The same string is built twice, once to find which characters need a font and once to draw it,
// so it must depend on the document alone. A typical result begins "Tuning E A D G" and goes on
// with tempo, time signature and key.
std::string tab_info_line(const TabDocument& doc) {
  std::string tuning = "Tuning";
  for (const TabString& s : doc.tuning.strings) {
    tuning += ' ';
    tuning += step_name(s.step);
  }
  std::vector<std::string> items{tuning};
  if (doc.tempo) {
    char tempo[48];
    std::snprintf(tempo, sizeof tempo, "Tempo %.0f BPM", static_cast<double>(*doc.tempo));
    items.emplace_back(tempo);
  }
  items.push_back(std::to_string(doc.beats_per_bar) + "/" + std::to_string(doc.beat_unit));
  if (doc.key_text) items.push_back("Key " + *doc.key_text);
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += "   \u00B7   ";
    line += items[i];
  }
  return line;
}

void push_text_ops(const score_pdf::PdfFont* fallback, TabPage& page, std::string_view text,
                   float x, float y, std::string_view font, float size, float grey) {
  // Encoding comes first because it decides the font: if the fallback is needed, the whole string
  // switches to F5 and the requested font is ignored.
  EncodedText encoded = encode_pdf_text(fallback, text);
  // The fill colour is set without saving the graphics state, so it stays in force afterwards;
  // this works because each text sets its own.
  page.push_back(op("rg", {real(grey), real(grey), real(grey)}));
  page.push_back(op("BT"));
  page.push_back(op("Tf", {PdfObject::name(encoded.fallback ? "F5" : font), real(size)}));
  page.push_back(op("Td", {real(x), real(y)}));
  if (encoded.fallback) {
    page.push_back(op("Tj", {PdfObject::hex_string(std::move(encoded.bytes))}));
  } else {
    page.push_back(
        op("Tj", {PdfObject::literal_string(std::string_view(
                     reinterpret_cast<const char*>(encoded.bytes.data()), encoded.bytes.size()))}));
  }
  page.push_back(op("ET"));
}

bool row_fits(std::span<const TabMeasure> run, std::size_t bars_per_row, float beats_per_bar,
              bool first_row) {
  const float b = std::max(beats_per_bar, 1.0f);
  for (std::size_t i = 0; i < run.size(); ++i) {
    std::vector<float> offsets;
    for (const MeasureNote& n : run[i].notes) offsets.push_back(n.offset);
    std::sort(offsets.begin(), offsets.end());
    std::vector<float> kept;
    // Notes struck together count as one onset; otherwise a chord would give a gap of zero and no
    // row would fit.
    for (float o : offsets)
      if (kept.empty() || std::fabs(o - kept.back()) > 0.001f) kept.push_back(o);
    if (kept.size() < 2) continue;
    float d = std::numeric_limits<float>::infinity();
    for (std::size_t j = 1; j < kept.size(); ++j) d = std::min(d, kept[j] - kept[j - 1]);
    // The 16 is the 8 points of padding that draw_bar leaves at each side, so the two must change
    // together.
    float width = kUsable / static_cast<float>(bars_per_row) - 16;
    if (i == 0 && first_row) width -= kTimeSignatureLead;
    if (d / b * width < 15) return false;
  }
  return true;
}

// Fills rows greedily, trying four bars and then three. Two bars are accepted without a check, so
// dense music still gets placed. Five are tried only when four fit and more than four remain. The
// row sizes add up to the number of bars, which draw_rows relies on for indexing.
std::vector<std::size_t> plan_tab_rows(std::span<const TabMeasure> bars, float beats_per_bar) {
  std::vector<std::size_t> rows;
  std::size_t start = 0;
  while (start < bars.size()) {
    const std::size_t remaining = bars.size() - start;
    const bool first = start == 0;
    std::size_t n = std::min<std::size_t>(remaining, 4);
    while (n > 2) {
      if (row_fits(bars.subspan(start, n), n, beats_per_bar, first)) {
        if (n == 4 && remaining > 4 && row_fits(bars.subspan(start, 5), 5, beats_per_bar, first))
          n = 5;
        break;
      }
      --n;
    }
    rows.push_back(n);
    start += n;
  }
  return rows;
}

TabRenderer::TabRenderer(const TabDocument& document, std::optional<score_pdf::PdfFont> fallback)
    : document_(document),
      fallback_(std::move(fallback)),
      strings_(std::max<std::size_t>(document.tuning.strings.size(), 1)) {}

void TabRenderer::stroke_line(float x1, float y1, float x2, float y2, float grey, float width) {
  TabPage& page = pages_.back();
  // The q and Q pair confines the grey and line width to this stroke.
  page.push_back(op("q"));
  page.push_back(op("G", {real(grey)}));
  page.push_back(op("w", {real(width)}));
  page.push_back(op("m", {real(x1), real(y1)}));
  page.push_back(op("l", {real(x2), real(y2)}));
  page.push_back(op("S"));
  page.push_back(op("Q"));
}

void TabRenderer::draw_text(std::string_view text, float x, float y, std::string_view font,
                            float size, float grey) {
  push_text_ops(fallback_ ? &*fallback_ : nullptr, pages_.back(), text, x, y, font, size, grey);
}

// Must run before draw_rows, which starts from the y_ left here. Title and subtitle take up room
// only when present: with a title alone, the cursor drops by 24 + 17 + 10 = 51 points.
void TabRenderer::draw_header() {
  float y = y_;
  if (document_.title) {
    draw_text(*document_.title, kLeft, y - 18, "F2", 18, 0);
    y -= 24;
  }
  if (document_.subtitle) {
    draw_text(*document_.subtitle, kLeft, y - 12, "F1", 12, 0);
    y -= 16;
  }
  draw_text(tab_info_line(document_), kLeft, y - 9, "F1", 9, 0.45f);
  y -= 17;
  stroke_line(kLeft, y, kRight, y, 0.78f, 0.5f);
  y_ = y - 10;
}

void TabRenderer::draw_rows() {
  const auto rows = plan_tab_rows(document_.bars, beats_for_spacing(document_));
  const float h = static_cast<float>(strings_ - 1) * kStringGap;
  const auto& tuning = document_.tuning.strings;
  std::size_t t = 0;
  for (std::size_t k : rows) {
    // A row is never split across pages. With four strings, h is 42 and a row needs 42 + 26 + 24 =
    // 92 points above the bottom margin.
    if (y_ - (h + kAbove + kBelow) < kBottom) {
      pages_.emplace_back();
      y_ = kTabPageTop;
    }
    const float ytop = y_ - kAbove;
    for (std::size_t j = 0; j < strings_; ++j) {
      const float yl = ytop - kStringGap * static_cast<float>(j);
      stroke_line(kLeft, yl, kRight, yl, 0.72f, 0.4f);
    }
    // The letters sit at 20, 50 and 80 percent of the staff height, and the 4.5 lowers each
    // baseline so that the letter is roughly centred there.
    draw_text("T", 36, ytop - 0.2f * h - 4.5f, "F2", 10, 0);
    draw_text("A", 36, ytop - 0.5f * h - 4.5f, "F2", 10, 0);
    draw_text("B", 36, ytop - 0.8f * h - 4.5f, "F2", 10, 0);
    for (std::size_t j = 0; j < tuning.size(); ++j)
      draw_text(step_name(tuning[tuning.size() - 1 - j].step), 24,
                ytop - kStringGap * static_cast<float>(j) - 2.975f, "F1", 7, 0);
    // Bars share the full width equally, so a last row with a single bar is stretched across the
    // page.
    const float width = kUsable / static_cast<float>(k);
    for (std::size_t j = 0; j < k; ++j)
      draw_bar(document_.bars[t + j], kLeft + static_cast<float>(j) * width, width, ytop,
               j + 1 == k);
    t += k;
    y_ -= h + kAbove + kBelow;
  }
}

void TabRenderer::draw_bar(const TabMeasure& bar, float x0, float width, float ytop,
                           bool last_in_row) {
  // The first bar is recognised by its address, so callers must pass the element of document_.bars
  // itself and not a copy.
  const bool first_bar = &bar == &document_.bars.front();
  const float lead = first_bar ? kTimeSignatureLead : 0;
  const float b = beats_for_spacing(document_);
  const float h = static_cast<float>(strings_ - 1) * kStringGap;
  const float ybot = ytop - h;
  // Beats run across the bar inside 8 points of padding. In a later bar 123.75 wide, beat 2 of 4
  // falls at x0 + 8 + 0.5 * 107.75, about x0 + 61.9. The floor of 1 keeps positions in order when
  // a bar is very narrow.
  const auto x_of = [&](float p) {
    return x0 + 8 + lead + p / b * std::max(width - 16 - lead, 1.0f);
  };

  float chord_y = ytop + 4;
  // A label takes the place just above the staff, so the chord names move up 12 points to clear
  // it.
  if (bar.label) {
    draw_text(*bar.label, x0, ytop + 4, "F2", 9.5f, 0);
    chord_y = ytop + 16;
  }
  for (const MeasureChord& c : bar.chords)
    draw_text(c.name, x_of(c.offset), chord_y, "F2", 8.5f, 0);
  if (first_bar) {
    draw_text(std::to_string(document_.beats_per_bar), x0 + 4, ytop - 0.25f * h - 5.5f, "F2", 13,
              0);
    draw_text(std::to_string(document_.beat_unit), x0 + 4, ytop - 0.75f * h - 5.5f, "F2", 13, 0);
  }
  // Each bar draws its left barline only, and the last in the row closes the right side, so shared
  // barlines are not stroked twice.
  stroke_line(x0, ytop + 0.5f, x0, ybot - 0.5f, 0.3f, 0.6f);
  if (last_in_row) stroke_line(x0 + width, ytop + 0.5f, x0 + width, ybot - 0.5f, 0.3f, 0.6f);
  draw_text(std::to_string(bar.number), x0 + 2, ybot - 10, "F1", 7.5f, 0.45f);

  for (const MeasureNote& n : bar.notes) {
    // Line numbers start at 1, and a higher one than the staff has would make the unsigned
    // subtraction below wrap.
    if (n.line == 0 || n.line > strings_) continue;
    const float ys = ytop - static_cast<float>(strings_ - n.line) * kStringGap;
    const std::string fret = std::to_string(n.fret);
    // Courier digits are 0.6 em wide, which is 5.4 points at size 9, so fret 12 is 10.8 wide and
    // starts 5.4 left of its beat position.
    const float tw = static_cast<float>(fret.size()) * 5.4f;
    const float low = x0 + 1.5f;
    // std::clamp requires its lower bound not to exceed the upper one, which a bar narrower than
    // the number would break without the inner std::max.
    const float tx =
        std::clamp(x_of(n.offset) - tw / 2, low, std::max(low, x0 + width - tw - 1.5f));
    TabPage& page = pages_.back();
    // A white box hides the string line behind the number. It has to come after the lines from
    // draw_rows and before the digits, and Q restores the fill colour.
    page.push_back(op("q"));
    page.push_back(op("rg", {real(1), real(1), real(1)}));
    page.push_back(op("re", {real(tx - 1), real(ys - 3.42f), real(tw + 2), real(7.65f)}));
    page.push_back(op("f"));
    page.push_back(op("Q"));
    draw_text(fret, tx, ys - 3.15f, "F4", 9, 0);
    if (const std::string_view mark = technique_mark(n.technique); !mark.empty())
      draw_text(mark, tx, ys + 4.95f, "F1", 6.5f, 0);
  }
  draw_rhythm(bar, x0, width, lead, ybot);
}

void TabRenderer::draw_rhythm(const TabMeasure& bar, float x0, float width, float lead,
                              float ybot) {
  const float b = beats_for_spacing(document_);
  // This must match the mapping in draw_bar, or the stems would not stand under their fret
  // numbers.
  const auto x_of = [&](float p) {
    return x0 + 8 + lead + p / b * std::max(width - 16 - lead, 1.0f);
  };
  struct Onset {
    float offset, duration;
  };
  std::map<std::int32_t, Onset> onsets;
  for (const MeasureNote& n : bar.notes) {
    if (n.line == 0 || n.line > strings_) continue;
    // Offsets are keyed in 1/128 beat, so nearly equal ones share a stem: 1.5 becomes key 192. The
    // map also puts the onsets in time order, which the beam grouping depends on, and the shortest
    // note at an onset sets its value.
    const auto key = base::saturating_round<std::int32_t>(static_cast<double>(n.offset) * 128);
    const auto [it, added] = onsets.try_emplace(key, Onset{n.offset, n.duration});
    if (!added) it->second.duration = std::min(it->second.duration, n.duration);
  }
  enum class Value { Whole, Half, Quarter, Eighth, Sixteenth };
  struct Event {
    float x, offset;
    Value value;
  };
  std::vector<Event> events;
  for (const auto& [key, o] : onsets) {
    const float d = o.duration;
    // Lengths round down to the nearest plain value, so 1.5 beats is drawn as a quarter and 0.75
    // as an eighth.
    const Value v = d >= 4      ? Value::Whole
                    : d >= 2    ? Value::Half
                    : d >= 1    ? Value::Quarter
                    : d >= 0.5f ? Value::Eighth
                                : Value::Sixteenth;
    events.push_back({x_of(o.offset), o.offset, v});
  }
  constexpr float kInk = 0.2f;
  for (const Event& e : events) {
    if (e.value == Value::Whole) continue;
    // Stems hang below the staff. A half note gets 9 points instead of 18, and a whole note has
    // none.
    stroke_line(e.x, ybot - 2, e.x, e.value == Value::Half ? ybot - 11 : ybot - 20, kInk, 0.6f);
  }
  const auto beamed = [](const Event& e) {
    return e.value == Value::Eighth || e.value == Value::Sixteenth;
  };
  // The small addition puts an offset such as 1.99995 in beat 2, where it belongs, so rounding
  // error does not split a beam.
  const auto beat_of = [](const Event& e) { return std::floor(e.offset + 0.0001f); };
  for (std::size_t i = 0; i < events.size();) {
    if (!beamed(events[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    // A beam joins neighbouring eighths and sixteenths within one beat; a longer note or the next
    // beat ends it.
    while (end < events.size() && beamed(events[end]) && beat_of(events[end]) == beat_of(events[i]))
      ++end;
    const std::span<const Event> group(events.data() + i, end - i);
    if (group.size() == 1) {
      const Event& e = group[0];
      // A lone note gets a slanted flag rising from the foot of its stem, and a sixteenth gets a
      // second one 4 points higher.
      stroke_line(e.x, ybot - 20, e.x + 4, ybot - 14, kInk, 1.2f);
      if (e.value == Value::Sixteenth) stroke_line(e.x, ybot - 16, e.x + 4, ybot - 10, kInk, 1.2f);
    } else {
      stroke_line(group.front().x, ybot - 20, group.back().x, ybot - 20, kInk, 2.2f);
      for (std::size_t j = 0; j < group.size(); ++j) {
        if (group[j].value != Value::Sixteenth) continue;
        const bool last = j + 1 == group.size();
        // The second beam runs between adjacent sixteenths. One with no sixteenth beside it gets a
        // 3.5 point stub, pointing right unless it ends the group: a dotted eighth followed by a
        // sixteenth has a stub pointing left. The last of a run needs nothing, as the segment
        // before already reaches it.
        if (!last && group[j + 1].value == Value::Sixteenth) {
          stroke_line(group[j].x, ybot - 16, group[j + 1].x, ybot - 16, kInk, 1.8f);
        } else if (j == 0 || group[j - 1].value != Value::Sixteenth) {
          const float to = last ? group[j].x - 3.5f : group[j].x + 3.5f;
          stroke_line(group[j].x, ybot - 16, to, ybot - 16, kInk, 1.8f);
        }
      }
    }
    i = end;
  }
}

// Appends the footers to the renderer's own pages, so a second call on the same renderer would
// print them twice.
std::expected<std::vector<std::uint8_t>, std::string> build_tab_pdf(TabRenderer& renderer) {
  const TabDocument& doc = renderer.document();
  const score_pdf::PdfFont* fallback = renderer.fallback() ? &*renderer.fallback() : nullptr;
  auto& pages = renderer.pages();
  const std::size_t page_count = pages.size();
  for (std::size_t i = 0; i < page_count; ++i) {
    if (doc.credit) push_text_ops(fallback, pages[i], *doc.credit, 50, 26, "F1", 8, 0.45f);
    const std::string label = "Page " + std::to_string(i + 1) + " / " + std::to_string(page_count);
    const float w =
        fallback_text_width(fallback, label, 8).value_or(8 * helvetica_text_width(label));
    push_text_ops(fallback, pages[i], label, kRight - w, 26, "F1", 8, 0.45f);
  }

  score_pdf::PdfObjects objects;
  // Pages must name their parent before the page list is known, so the tree's number is reserved
  // here and its contents are set after the loop.
  const score_pdf::PdfRef tree = objects.reserve();
  PdfObject::Entries fonts;
  for (const auto& [resource, base] : {std::pair{"F1", "Helvetica"},
                                       {"F2", "Helvetica-Bold"},
                                       {"F3", "Courier"},
                                       {"F4", "Courier-Bold"}}) {
    const score_pdf::PdfRef ref = objects.add(PdfObject::dictionary({
        {"Type", PdfObject::name("Font")},
        {"Subtype", PdfObject::name("Type1")},
        {"BaseFont", PdfObject::name(base)},
        {"Encoding", PdfObject::name("WinAnsiEncoding")},
    }));
    fonts.emplace_back(resource, PdfObject::reference(ref));
  }
  if (fallback) fonts.emplace_back("F5", PdfObject::reference(fallback->embed(objects)));
  const score_pdf::PdfRef resources =
      objects.add(PdfObject::dictionary({{"Font", PdfObject::dictionary(std::move(fonts))}}));

  std::vector<PdfObject> kids;
  for (const TabPage& page : pages) {
    // PDF has no notation for NaN or infinity, so one such coordinate fails the whole build with
    // the operator named, before the page is encoded.
    for (const PdfOperation& o : page)
      for (const PdfObject& operand : o.operands)
        if (operand.kind() == PdfObject::Kind::Real && !std::isfinite(operand.as_real()))
          return std::unexpected("The drawing operator " + o.op + " has a non-finite operand.");
    const score_pdf::PdfRef content =
        objects.add(PdfObject::stream({}, score_pdf::encode_content(page)));
    kids.push_back(PdfObject::reference(objects.add(PdfObject::dictionary({
        {"Type", PdfObject::name("Page")},
        {"Parent", PdfObject::reference(tree)},
        {"MediaBox",
         PdfObject::array({PdfObject::integer(0), PdfObject::integer(0), real(595), real(842)})},
        {"Resources", PdfObject::reference(resources)},
        {"Contents", PdfObject::reference(content)},
    }))));
  }
  objects.set(tree, PdfObject::dictionary({
                        {"Type", PdfObject::name("Pages")},
                        {"Kids", PdfObject::array(std::move(kids))},
                        {"Count", PdfObject::integer(static_cast<std::int64_t>(page_count))},
                    }));
  const score_pdf::PdfRef catalog = objects.add(PdfObject::dictionary(
      {{"Type", PdfObject::name("Catalog")}, {"Pages", PdfObject::reference(tree)}}));
  // Object number 0 is never an ordinary object in PDF, so it can stand for having no info
  // dictionary, which is the case without a title.
  std::uint32_t info = 0;
  if (doc.title)
    info = objects
               .add(PdfObject::dictionary({
                   {"Title", pdf_text_string(*doc.title)},
                   {"Creator", PdfObject::literal_string("zuru-dovo")},
                   {"Producer", PdfObject::literal_string("zuru-dovo tab renderer")},
               }))
               .number;
  objects.set_trailer("Root", PdfObject::reference(catalog));
  if (info != 0) objects.set_trailer("Info", PdfObject::reference(score_pdf::PdfRef{info, 0}));
  auto body = objects.write_objects("1.5");
  if (!body) return std::unexpected(std::move(body.error()));
  return score_pdf::append_xref_table(std::move(*body), objects.trailer());
}

// Returns nothing when the tuning has no strings or the build fails; the error text is dropped.
std::optional<std::vector<std::uint8_t>> render_tab_pdf(
    const TabDocument& document, std::span<const std::filesystem::path> font_paths) {
  if (document.tuning.strings.empty()) return std::nullopt;
  std::optional<TabDocument> snapped;
  if (document.snap && std::isfinite(document.grid_step) && document.grid_step > 0) {
    // Snapping works on a copy, leaving the caller's document unchanged. The clamp also gives
    // snap_tab_events the positive step it divides by.
    snapped = document;
    snap_tab_events(snapped->bars, std::clamp(document.grid_step, 0.0625f, 1.0f),
                    document.beats_per_bar);
  }
  const TabDocument& doc = snapped ? *snapped : document;

  std::set<char32_t> needed;
  // A string that does not fit WinAnsi is drawn entirely in the fallback font, so its plain
  // letters and digits are collected too, not just the unusual characters. Text added here from
  // the document must cover everything the renderer draws from it; fixed labels and numbers are
  // ASCII and need no entry.
  const auto collect = [&](std::string_view text) {
    if (is_winansi_text(text)) return;
    for (char32_t c : base::decode_utf8(base::utf8_lossy(text)).value_or(std::u32string()))
      if (!base::is_default_ignorable(c)) needed.insert(c);
  };
  if (doc.title) collect(*doc.title);
  if (doc.subtitle) collect(*doc.subtitle);
  collect(tab_info_line(doc));
  if (doc.credit) collect(*doc.credit);
  for (const TabMeasure& bar : doc.bars) {
    if (bar.label) collect(*bar.label);
    for (const MeasureChord& c : bar.chords) collect(c.name);
  }
  std::optional<score_pdf::PdfFont> fallback;
  if (!needed.empty()) {
    const std::vector<char32_t> chars(needed.begin(), needed.end());
    // One font is requested for the combined set, since the pages have a single fallback resource,
    // F5.
    fallback = find_fallback_font(chars, font_paths);
  }
  TabRenderer renderer(doc, std::move(fallback));
  renderer.draw_header();
  renderer.draw_rows();
  auto bytes = build_tab_pdf(renderer);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::vector<std::uint8_t>> render_tab_pdf(const TabDocument& document) {
  // The paths are kept in a local because the call receives only a span over them.
  const auto paths = fallback_font_paths();
  return render_tab_pdf(document, paths);
}

}  // namespace engrave::tab
