#pragma once
// Score pages drawn with strokes, text runs and music glyphs, and the finishing step
// that turns them into the bytes of an A4 PDF 1.7 file.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score_pdf/pdf_font.h"
#include "score_pdf/pdf_object.h"

namespace score_pdf {

inline constexpr float kPageWidth = 595.28f;
inline constexpr float kPageHeight = 841.89f;
inline constexpr std::string_view kNoFontError =
    "The PDF font cannot show characters in the score title or chords.";

struct PdfOperation {
  std::string op;
  std::vector<PdfObject> operands;
};

// A parsed music font (the notation's SMuFL font), reached through its Unicode
// character maps. Movable, not copyable.
class MusicFont {
 public:
  // Nothing when the bytes are not a font FreeType can open.
  static std::optional<MusicFont> open(std::vector<std::uint8_t> bytes, int face_index = 0);
  // Reads `bytes` in place (they must outlive the font, as an embedded file does); the
  // font parser's error text ("unknown magic", "face index is out of bounds", "the head
  // table is missing or malformed", "malformed font") when they are not a usable face.
  static std::expected<MusicFont, std::string> load(std::span<const std::uint8_t> bytes,
                                                    int face_index = 0);
  MusicFont(MusicFont&&) noexcept;
  MusicFont& operator=(MusicFont&&) noexcept;
  ~MusicFont();

  // The glyph of the first Unicode character map that maps the code point.
  std::optional<std::uint32_t> glyph_of(char32_t code_point) const;
  std::uint16_t units_per_em() const;
  // The horizontal advance in font units; 0 when the font has none.
  std::int32_t advance(std::uint32_t glyph) const;

  // The outline in font units, y upwards. Returns false when the glyph has none.
  struct Sink {
    virtual ~Sink() = default;
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void quad_to(float qx, float qy, float x, float y) = 0;
    virtual void cubic_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
    virtual void close() = 0;
  };
  bool outline(std::uint32_t glyph, Sink& sink) const;

 private:
  struct Face;
  explicit MusicFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

struct PdfPage {
  std::vector<PdfOperation> operations;
  const PdfFont* text_font = nullptr;
  const MusicFont* music_font = nullptr;

  // Coordinates in points from the top-left corner, y downwards.
  void stroke_line(float x1, float y1, float x2, float y2, float width);
  void stroke_curve(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                    float width);
  // Nothing when the text font cannot encode the text.
  void text(std::string_view text, float x, float y, float size);
  // One music glyph filled at its origin (x, y), one em = four staff spaces; shifted
  // left by half its advance when centred. Nothing without a glyph.
  void fill_glyph(char32_t code_point, float x, float y, float staff_space, bool centred);
};

// The content stream bytes of a page's operations.
std::vector<std::uint8_t> encode_content(std::span<const PdfOperation> operations);

struct PdfDocument {
  // The complete file, or the error text. Consumes the font and the pages.
  static std::expected<std::vector<std::uint8_t>, std::string> finish(
      std::string_view title, std::optional<PdfFont> text_font,
      std::vector<std::vector<PdfOperation>> pages);
};

// The same file as PdfDocument::finish, built a page at a time: each page's content
// is encoded when added and compressed with the pages around it on the task pool
// while the caller makes the next pages, so a long score never holds more than two
// batches of pages' contents uncompressed, nor any page's operations after its add.
// [one thread at a time]
class PdfDocumentBuilder {
 public:
  // Embeds the font at once (nullptr: finish fails with kNoFontError); pages drawn
  // with it may be added afterwards.
  explicit PdfDocumentBuilder(const PdfFont* text_font);
  ~PdfDocumentBuilder();  // waits for compressions still running
  PdfDocumentBuilder(const PdfDocumentBuilder&) = delete;
  PdfDocumentBuilder& operator=(const PdfDocumentBuilder&) = delete;

  void add_page(std::span<const PdfOperation> operations);
  // A page whose content stream bytes the caller encoded (encode_content, in pieces).
  void add_page_content(std::vector<std::uint8_t> content);
  std::uint32_t page_count() const { return static_cast<std::uint32_t>(kids_.size()); }
  // The file, or kNoFontError when the builder got no font.
  std::expected<std::vector<std::uint8_t>, std::string> finish(std::string_view title);

 private:
  struct Batch;  // contents compressing on the pool, outside doc_ until done
  void start_batch();
  void settle_batch();
  PdfObjects doc_;
  PdfRef page_tree_{}, resources_{};
  bool has_font_ = false;
  std::vector<PdfObject> kids_;
  std::unique_ptr<Batch> collecting_, compressing_;
};

}  // namespace score_pdf
