#pragma once
// Font definitions: named font data entries and named families, each family an
// ordered fallback chain of entry names searched front to back for every grapheme.
// Standard library only; the text engine parses the data.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kProportionalFamily = "proportional";
inline constexpr std::string_view kMonospaceFamily = "monospace";

enum class FontError : std::uint8_t {
  unreadable_file,  // the file could not be read
  unparseable,      // the bytes are not a font FreeType and HarfBuzz can open
  no_such_face,     // the face index lies beyond the collection's faces
};
std::string_view error_text(FontError e);
std::ostream& operator<<(std::ostream& os, FontError e);

// One variation axis value of a variable font ("wght" 600).
struct FontVariation {
  std::string tag;  // four characters
  float value = 0.0f;
  bool operator==(const FontVariation&) const = default;
};

// Per-entry adjustments: scale of the glyphs relative to the requested size, and a
// vertical shift as a fraction of the size plus points.
struct FontTweak {
  float scale = 1.0f;
  float y_offset_factor = 0.0f;
  float y_offset = 0.0f;
  bool operator==(const FontTweak&) const = default;
};

// The bytes of a font file (shared, never copied per context), the face within a
// collection, the tweak and the variation settings that make an instance of a
// variable font.
struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint32_t index = 0;
  FontTweak tweak;
  std::vector<FontVariation> variations;

  static FontData from_bytes(std::vector<std::uint8_t> bytes, std::uint32_t index = 0);
  // The same shared bytes (the object, never compared byte by byte), face, tweak and
  // variations: registering an unchanged entry again can be recognised cheaply.
  bool operator==(const FontData&) const = default;
};

// Reads a font file whole (face `index` of it); unreadable_file when it cannot be read
// or is empty. The bytes are parsed only when the engine installs them.
std::expected<FontData, FontError> font_data_from_file(const std::string& path,
                                                       std::uint32_t index = 0);

enum class FontPriority : std::uint8_t { highest, lowest };

struct FontDefinitions {
  std::map<std::string, FontData> font_data;  // entry name -> data
  std::map<std::string, std::vector<std::string>, std::less<>> families;

  // The toolkit's built-in definitions: "proportional" and "monospace" made of the
  // system fonts that are present (DejaVu Sans and Sans Mono first, then CJK, then
  // symbol and emoji fallbacks).
  static FontDefinitions builtin();

  // Puts `data` under `name` (replacing an entry of that name) and into `family` at
  // its front or back; a name already in the family is moved, never doubled. The
  // family is created when missing.
  void insert(const std::string& name, FontData data, std::string_view family,
              FontPriority priority);
  // Adds the name to a family without touching the data.
  void add_to_family(const std::string& name, std::string_view family, FontPriority priority);
  // Makes a family present (an existing one keeps its list).
  void ensure_family(std::string_view family);

  bool operator==(const FontDefinitions&) const = default;
};

// An entry that could not be used, and why; the engine skips it.
struct FontLoadError {
  std::string name;
  FontError error = FontError::unparseable;
};

}  // namespace ui
