/*
 * Turns drawing calls into PDF operations, and lists of operations into a finished PDF file.
 * Strokes, text and music glyphs are appended to a page in PDF coordinates; glyph outlines are
 * decomposed by FreeType on first use, kept with the face and replayed into a sink from then on.
 * The builder embeds the text font first, then encodes each page and compresses the contents in
 * batches on TBB tasks while more pages are added. Object numbers are reserved ahead, so a page
 * can refer to content that is still being compressed. Finishing settles the last batch before the
 * page tree and trailer are set.
 */
#include "score_pdf/pdf_document.h"

#include <ft2build.h>

#include <unordered_map>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <tbb/task_group.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/utf8.h"

namespace score_pdf {
namespace {

// Callers measure y downwards from the top edge, PDF upwards from the bottom: y = 0 becomes
// kPageHeight, the top of the page.
float flip(float y) {
  return kPageHeight - y;
}

PdfObject real(float v) {
  return PdfObject::real(v);
}

}  // namespace

namespace {
// One step of a glyph's outline as the sink hears it, in font units.
struct OutlineStep {
  enum class Kind : std::uint8_t { Move, Line, Quad, Cubic, Close };
  Kind kind;
  // Control points first, end point last, as x, y pairs: Move and Line fill two values, Quad four,
  // Cubic six, and Close none; the rest stay zero.
  float p[6];
};
}  // namespace

// Held through a unique_ptr, so moving a MusicFont leaves the FreeType handles, the font bytes and
// the recorded outlines where they are.
struct MusicFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<std::uint8_t> bytes;  // FreeType reads them in place
  // Each glyph's outline once decomposed (empty: none): a score draws the same few
  // glyphs hundreds of thousands of times, and each decomposition interprets the
  // glyph's CFF program anew. [one thread at a time, as the font]
  std::unordered_map<std::uint32_t, std::vector<OutlineStep>> outlines;
  // The face was made from the library and has to go before it. Both are released before bytes,
  // since members are destroyed after this body has run. Either handle is still null when opening
  // failed early.
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

MusicFont::MusicFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
MusicFont::MusicFont(MusicFont&&) noexcept = default;
MusicFont& MusicFont::operator=(MusicFont&&) noexcept = default;
// Defaulted here and not in the class because unique_ptr needs the complete Face to delete it.
MusicFont::~MusicFont() = default;

std::optional<MusicFont> MusicFont::open(std::vector<std::uint8_t> bytes, int face_index) {
  auto face = std::make_unique<Face>();
  // The bytes move in before FreeType gets a pointer to them: FT_New_Memory_Face makes no copy, so
  // the memory must last as long as the face.
  face->bytes = std::move(bytes);
  if (FT_Init_FreeType(&face->library) != 0) return std::nullopt;
  if (FT_New_Memory_Face(face->library, face->bytes.data(),
                         static_cast<FT_Long>(face->bytes.size()), face_index, &face->face) != 0)
    return std::nullopt;
  if (face->face->units_per_EM == 0) return std::nullopt;
  return MusicFont(std::move(face));
}

// Unlike open, this takes a view and leaves Face::bytes empty: FreeType reads the caller's memory,
// which has to outlive the returned font. The checks run from signature to data, face index and
// head table, and the first that fails gives the error text.
std::expected<MusicFont, std::string> MusicFont::load(std::span<const std::uint8_t> bytes,
                                                      int face_index) {
  // The font file signatures: TrueType, CFF OpenType, Apple TrueType, a collection.
  constexpr std::string_view kMagics[] = {std::string_view("\0\1\0\0", 4), "OTTO", "true", "ttcf"};
  const bool known =
      bytes.size() >= 4 && std::any_of(std::begin(kMagics), std::end(kMagics), [&](auto magic) {
        // Reads four bytes whatever the view holds, which is why the size is tested before any
        // comparison.
        return std::memcmp(bytes.data(), magic.data(), 4) == 0;
      });
  if (!known) return std::unexpected("unknown magic");
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return std::unexpected("malformed font");
  const auto size = static_cast<FT_Long>(bytes.size());
  // Face -1 only counts the faces, so that a bad index is told apart from bad data.
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(face->library, bytes.data(), size, -1, &probe) != 0) {
    return std::unexpected("malformed font");
  }
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  // A collection of three faces takes indices 0 to 2, a single font only 0. The upper bits of
  // FreeType's index, which select named instances, are ruled out by the same test.
  if (face_index < 0 || face_index >= faces) return std::unexpected("face index is out of bounds");
  if (FT_New_Memory_Face(face->library, bytes.data(), size, face_index, &face->face) != 0) {
    return std::unexpected("malformed font");
  }
  // FreeType takes a CFF face's em from its own matrix; the table must still be there.
  std::uint8_t head[16] = {};
  // Passed in as the buffer's size, so that only the first 16 bytes of the table are read. They
  // reach just past its magic number, which sits big-endian in bytes 12 to 15.
  FT_ULong length = sizeof head;
  if (FT_Load_Sfnt_Table(face->face, TTAG_head, 0, head, &length) != 0 ||
      (std::uint32_t{head[12]} << 24 | std::uint32_t{head[13]} << 16 |
       std::uint32_t{head[14]} << 8 | head[15]) != 0x5F0F3CF5u ||
      face->face->units_per_EM == 0) {
    return std::unexpected("the head table is missing or malformed");
  }
  return MusicFont(std::move(face));
}

// Tries the Unicode maps in file order until one knows the character. Glyph 0 is .notdef and
// counts as not found. Though const, this changes the map selected on the shared face.
std::optional<std::uint32_t> MusicFont::glyph_of(char32_t code_point) const {
  FT_Face f = face_->face;
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    if (f->charmaps[i]->encoding != FT_ENCODING_UNICODE) continue;
    if (FT_Set_Charmap(f, f->charmaps[i]) != 0) continue;
    if (const FT_UInt glyph = FT_Get_Char_Index(f, code_point); glyph != 0) return glyph;
  }
  return std::nullopt;
}

std::uint16_t MusicFont::units_per_em() const {
  return face_->face->units_per_EM;
}

// In font units, because FT_LOAD_NO_SCALE leaves the value undivided by any size; 0 when FreeType
// cannot tell.
std::int32_t MusicFont::advance(std::uint32_t glyph) const {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return static_cast<std::int32_t>(advance);
}

namespace {

// Sends the glyph's contours to the sink in font units. False for a glyph that fails to load, is
// no outline or has no contours; when decomposition stops halfway, the sink has already heard some
// steps, so the caller must discard them.
bool decompose(FT_Face f, std::uint32_t glyph, MusicFont::Sink& sink) {
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->glyph->outline.n_contours <= 0)
    return false;
  struct State {
    MusicFont::Sink* sink;
    // FreeType reports where a contour starts but not where it ends. This remembers that one is
    // under way, so that the next move_to, or the end of the outline, closes it first.
    bool open = false;
  } state{&sink};
  // Zeroed, so shift and delta are 0 and the coordinates arrive unchanged. Each callback returns
  // 0, as any other value would stop the decomposition.
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* s = static_cast<State*>(user);
    if (s->open) s->sink->close();
    s->open = true;
    s->sink->move_to(static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    static_cast<State*>(user)->sink->line_to(static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<State*>(user)->sink->quad_to(static_cast<float>(c->x), static_cast<float>(c->y),
                                             static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<State*>(user)->sink->cubic_to(static_cast<float>(c1->x), static_cast<float>(c1->y),
                                              static_cast<float>(c2->x), static_cast<float>(c2->y),
                                              static_cast<float>(to->x), static_cast<float>(to->y));
    return 0;
  };
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &state) != 0) return false;
  if (state.open) sink.close();
  return state.open;
}

// Records what a decomposition tells a sink.
struct OutlineRecorder final : MusicFont::Sink {
  std::vector<OutlineStep>& steps;
  explicit OutlineRecorder(std::vector<OutlineStep>& s) : steps(s) {}
  void move_to(float x, float y) override { steps.push_back({OutlineStep::Kind::Move, {x, y}}); }
  void line_to(float x, float y) override { steps.push_back({OutlineStep::Kind::Line, {x, y}}); }
  void quad_to(float qx, float qy, float x, float y) override {
    steps.push_back({OutlineStep::Kind::Quad, {qx, qy, x, y}});
  }
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y) override {
    steps.push_back({OutlineStep::Kind::Cubic, {x1, y1, x2, y2, x, y}});
  }
  void close() override { steps.push_back({OutlineStep::Kind::Close, {}}); }
};

}  // namespace

// The first request records the steps, later ones replay them. A failure is kept as an empty list,
// so a blank or broken glyph is not decomposed again and returns false each time without touching
// the sink.
bool MusicFont::outline(std::uint32_t glyph, Sink& sink) const {
  auto [at, fresh] = face_->outlines.try_emplace(glyph);
  std::vector<OutlineStep>& steps = at->second;
  if (fresh) {
    OutlineRecorder recorder(steps);
    if (!decompose(face_->face, glyph, recorder)) steps.clear();
  }
  for (const OutlineStep& step : steps) {
    const float* p = step.p;
    switch (step.kind) {
      case OutlineStep::Kind::Move:
        sink.move_to(p[0], p[1]);
        break;
      case OutlineStep::Kind::Line:
        sink.line_to(p[0], p[1]);
        break;
      case OutlineStep::Kind::Quad:
        sink.quad_to(p[0], p[1], p[2], p[3]);
        break;
      case OutlineStep::Kind::Cubic:
        sink.cubic_to(p[0], p[1], p[2], p[3], p[4], p[5]);
        break;
      case OutlineStep::Kind::Close:
        sink.close();
        break;
    }
  }
  return !steps.empty();
}

void PdfPage::stroke_line(float x1, float y1, float x2, float y2, float width) {
  operations.push_back({"w", {real(width)}});
  operations.push_back({"m", {real(x1), real(flip(y1))}});
  operations.push_back({"l", {real(x2), real(flip(y2))}});
  operations.push_back({"S", {}});
}

void PdfPage::stroke_curve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, float width) {
  operations.push_back({"w", {real(width)}});
  operations.push_back({"m", {real(x0), real(flip(y0))}});
  operations.push_back(
      {"c", {real(x1), real(flip(y1)), real(x2), real(flip(y2)), real(x3), real(flip(y3))}});
  operations.push_back({"S", {}});
}

// Draws nothing at all when the font lacks one of the characters or the text is not valid UTF-8:
// encode is called before BT is pushed, so no half-written text object is left behind.
void PdfPage::text(std::string_view text, float x, float y, float size) {
  if (!text_font) return;
  auto codes = text_font->encode(text);
  if (!codes) return;
  operations.push_back({"BT", {}});
  // F1 has to match the name under which the builder's constructor lists the font in the shared
  // resources.
  operations.push_back({"Tf", {PdfObject::name("F1"), real(size)}});
  operations.push_back({"Tm",
                        {PdfObject::integer(1), PdfObject::integer(0), PdfObject::integer(0),
                         PdfObject::integer(1), real(x), real(flip(y))}});
  operations.push_back({"Tj", {PdfObject::hex_string(std::move(*codes))}});
  operations.push_back({"ET", {}});
}

void PdfPage::fill_glyph(char32_t code_point, float x, float y, float staff_space, bool centred) {
  if (!music_font) return;
  const auto glyph = music_font->glyph_of(code_point);
  if (!glyph) return;
  // The em of a music font spans four staff spaces. With a staff space of 5 and 1000 units per em
  // the scale is 0.02, so an advance of 500 units is 10 wide and centring moves the glyph 5 to the
  // left.
  const float scale = staff_space * 4 / static_cast<float>(music_font->units_per_em());
  if (centred) x = x - (static_cast<float>(music_font->advance(*glyph)) * scale) * 0.5f;
  // Only the origin is flipped. Glyph outlines already have y pointing up, as PDF does, so the
  // sink just scales and shifts them.
  const float origin_y = flip(y);

  struct PageSink final : MusicFont::Sink {
    std::vector<PdfOperation>& ops;
    float scale, x, y;
    // The current point in font units, before scale and shift, because quad_to needs the start of
    // its curve and PDF has no operator for quadratics.
    float last_x = 0, last_y = 0;
    PageSink(std::vector<PdfOperation>& o, float s, float px, float py)
        : ops(o), scale(s), x(px), y(py) {}
    PdfObject px(float v) const { return PdfObject::real(v * scale + x); }
    PdfObject py(float v) const { return PdfObject::real(v * scale + y); }
    void move_to(float ax, float ay) override {
      ops.push_back({"m", {px(ax), py(ay)}});
      last_x = ax, last_y = ay;
    }
    void line_to(float ax, float ay) override {
      ops.push_back({"l", {px(ax), py(ay)}});
      last_x = ax, last_y = ay;
    }
    void quad_to(float qx, float qy, float ax, float ay) override {
      // Raises the quadratic to the same curve as a cubic: each control point lies two thirds of
      // the way from an end point to q. From 0 over 30 to 60 the controls fall at 20 and 40.
      const float c1x = (qx - last_x) * 2 / 3 + last_x, c1y = (qy - last_y) * 2 / 3 + last_y;
      const float c2x = (qx - ax) * 2 / 3 + ax, c2y = (qy - ay) * 2 / 3 + ay;
      ops.push_back({"c", {px(c1x), py(c1y), px(c2x), py(c2y), px(ax), py(ay)}});
      last_x = ax, last_y = ay;
    }
    void cubic_to(float x1, float y1, float x2, float y2, float ax, float ay) override {
      ops.push_back({"c", {px(x1), py(y1), px(x2), py(y2), px(ax), py(ay)}});
      last_x = ax, last_y = ay;
    }
    void close() override { ops.push_back({"h", {}}); }
  };
  const std::size_t before = operations.size();
  PageSink sink(operations, scale, x, origin_y);
  // The contours are filled together by one f, so that inner ones can cut holes by the nonzero
  // winding rule. Without an outline the list returns to its former length and no path is left
  // without a painting operator.
  if (music_font->outline(*glyph, sink)) {
    operations.push_back({"f", {}});
  } else {
    operations.resize(before);
  }
}

// PDF is postfix: operands come first, each followed by a space, then the operator. A line break
// separates operations, with none after the last; an operation without operands is just its
// operator.
std::vector<std::uint8_t> encode_content(std::span<const PdfOperation> operations) {
  std::string out;
  bool first = true;
  for (const PdfOperation& op : operations) {
    if (!first) out += '\n';
    first = false;
    for (const PdfObject& operand : op.operands) {
      write_object(out, operand);
      out += ' ';
    }
    out += op.op;
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::expected<std::vector<std::uint8_t>, std::string> PdfDocument::finish(
    std::string_view title, std::optional<PdfFont> text_font,
    std::vector<std::vector<PdfOperation>> pages) {
  PdfDocumentBuilder builder(text_font ? &*text_font : nullptr);
  // The constructor has embedded the font by now and keeps no pointer to it, so its program need
  // not stay in memory beside the document's own.
  text_font.reset();
  for (auto& operations : pages) {
    builder.add_page(operations);
    // A page's operations are dropped once encoded, so they do not pile up next to the streams.
    operations = {};
  }
  return builder.finish(title);
}

namespace {
// Pages compressed together: enough to keep the cores busy, few enough that their
// raw contents stay small (a dense page's content runs to megabytes).
constexpr std::size_t kCompressBatch = 64;
// 48 MiB of uncompressed content. The test follows the addition, so a batch can exceed this by
// part of its last page.
constexpr std::size_t kCompressBatchBytes = 48u << 20;
}  // namespace

// The streams own their place (unique_ptr) so that doc_ may grow while they compress;
// each goes into its reserved number once its batch is settled.
struct PdfDocumentBuilder::Batch {
  std::vector<std::pair<PdfRef, std::unique_ptr<PdfObject>>> streams;
  std::size_t bytes = 0;
  tbb::task_group tasks;
};

PdfDocumentBuilder::PdfDocumentBuilder(const PdfFont* text_font)
    : collecting_(std::make_unique<Batch>()) {
  // Reserved before any page exists, since each page names its parent; finish fills it in once all
  // the kids are known.
  page_tree_ = doc_.reserve();
  // Without a font the builder stays inert: pages are ignored and finish returns the error.
  if (text_font == nullptr) return;
  has_font_ = true;
  const PdfRef font = text_font->embed(doc_);
  resources_ = doc_.add(PdfObject::dictionary(
      {{"Font", PdfObject::dictionary({{"F1", PdfObject::reference(font)}})}}));
}

// Tasks hold bare pointers into the batch, and a task_group must be waited for before it is
// destroyed. This matters when the builder is dropped without finish. The collecting batch has no
// tasks yet.
PdfDocumentBuilder::~PdfDocumentBuilder() {
  if (compressing_) compressing_->tasks.wait();
}

void PdfDocumentBuilder::add_page(std::span<const PdfOperation> operations) {
  add_page_content(encode_content(operations));
}

void PdfDocumentBuilder::add_page_content(std::vector<std::uint8_t> bytes) {
  if (!has_font_) return;
  // The page refers to this number at once, while the stream itself waits in the batch until
  // settle_batch puts it there.
  const PdfRef content = doc_.reserve();
  collecting_->bytes += bytes.size();
  collecting_->streams.emplace_back(
      content, std::make_unique<PdfObject>(PdfObject::stream({}, std::move(bytes))));
  kids_.push_back(PdfObject::reference(doc_.add(PdfObject::dictionary({
      {"Type", PdfObject::name("Page")},
      {"Parent", PdfObject::reference(page_tree_)},
      {"Contents", PdfObject::reference(content)},
      {"Resources", PdfObject::reference(resources_)},
      {"MediaBox", PdfObject::array({PdfObject::integer(0), PdfObject::integer(0), real(kPageWidth),
                                     real(kPageHeight)})},
  }))));
  if (collecting_->streams.size() >= kCompressBatch || collecting_->bytes >= kCompressBatchBytes)
    start_batch();
}

// Also takes a batch that is not full, or is empty, as finish needs. With small pages, the 64th
// starts the first batch; the 128th waits for it and then starts the second, so at most two
// batches are in memory.
void PdfDocumentBuilder::start_batch() {
  settle_batch();  // at most one batch in flight
  compressing_ = std::move(collecting_);
  // The next add_page_content writes to collecting_ without a check, so it must not stay null.
  collecting_ = std::make_unique<Batch>();
  // Each stream is deflated on its own, so the bytes are those of one compression
  // after another.
  for (auto& [ref, stream] : compressing_->streams)
    compressing_->tasks.run([object = stream.get()] { object->compress(); });
}

// Waits for the tasks, then moves the streams into doc_ on the calling thread. The tasks touch
// only their own objects, so doc_ needs no lock.
void PdfDocumentBuilder::settle_batch() {
  if (!compressing_) return;
  compressing_->tasks.wait();
  for (auto& [ref, stream] : compressing_->streams) doc_.set(ref, std::move(*stream));
  compressing_.reset();
}

std::expected<std::vector<std::uint8_t>, std::string> PdfDocumentBuilder::finish(
    std::string_view title) {
  if (!has_font_) return std::unexpected(std::string(kNoFontError));
  // Sends off the remaining pages, which settles the batch before them; the next call settles this
  // last one. Until then the reserved content numbers are unfilled.
  start_batch();
  settle_batch();
  // Taken before the dictionary is built, as kids_ is moved from there before Count is reached.
  const auto count = static_cast<std::int64_t>(kids_.size());
  doc_.set(page_tree_, PdfObject::dictionary({{"Type", PdfObject::name("Pages")},
                                              {"Kids", PdfObject::array(std::move(kids_))},
                                              {"Count", PdfObject::integer(count)}}));
  kids_ = {};
  const PdfRef catalog = doc_.add(PdfObject::dictionary(
      {{"Type", PdfObject::name("Catalog")}, {"Pages", PdfObject::reference(page_tree_)}}));
  // FE FF is the byte order mark by which PDF readers recognise a UTF-16BE text string. An empty
  // title leaves just the mark.
  std::vector<std::uint8_t> title_bytes = {0xFE, 0xFF};
  const std::string checked = base::utf8_lossy(title);
  for (std::size_t i = 0; i < checked.size();) {
    const base::Utf8Step step = base::decode_utf8_step(checked, i);
    i += step.length;
    const auto unit = [&](std::uint32_t u) {
      title_bytes.push_back(static_cast<std::uint8_t>(u >> 8));
      title_bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    const std::uint32_t cp = step.code_point;
    // Characters beyond 16 bits become a surrogate pair. U+1D11E less 0x10000 is 0xD11E; its upper
    // bits give D834 and its lower ten DD1E.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  const PdfRef info =
      doc_.add(PdfObject::dictionary({{"Title", PdfObject::hex_string(std::move(title_bytes))}}));
  doc_.set_trailer("Root", PdfObject::reference(catalog));
  doc_.set_trailer("Info", PdfObject::reference(info));
  // The font program and the page contents have been through compress() by now; the ToUnicode map
  // added by embed has not.
  doc_.compress_streams();
  return doc_.serialise("1.7");
}

}  // namespace score_pdf
