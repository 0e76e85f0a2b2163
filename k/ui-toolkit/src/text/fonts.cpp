/*
 * Builds the font definitions that the text engine later parses: font bytes by name and, for each
 * family, an ordered list of names to fall back through. Nothing here looks inside a font, so bad
 * data or a wrong face index shows up only when the faces are opened. Files go through
 * read_shared, which lets definitions for the same path share one buffer.
 */
#include "ui/fonts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/read_file.h"

namespace ui {

std::string_view error_text(FontError e) {
  switch (e) {
    case FontError::unreadable_file:
      return "the font file could not be read";
    case FontError::unparseable:
      return "the font data could not be parsed";
    case FontError::no_such_face:
      return "the font collection has no face with this index";
  }
  // Reached only by a value that matches none of the enumerators.
  return "unknown font error";
}

std::ostream& operator<<(std::ostream& os, FontError e) {
  return os << error_text(e);
}

FontData FontData::from_bytes(std::vector<std::uint8_t> bytes, std::uint32_t index) {
  FontData d;
  d.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  d.index = index;
  return d;
}

namespace {

// File bytes shared by every context of the process: the built-in definitions are
// asked for per context, the files are read once.
std::shared_ptr<const std::vector<std::uint8_t>> read_shared(const std::string& path) {
  static std::mutex mutex;
  // Weak pointers let the bytes go with their last owner, and a later request reads the file
  // again. While an owner lives, a change on disk is not seen.
  static std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>> cache;
  // Held during the read too, so two threads asking for the same path cannot both load it.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(path); it != cache.end())
    if (auto p = it->second.lock()) return p;
  // A font path may come from the user's environment: a FIFO there must not stop the
  // ui thread, nor /dev/zero fill memory. The largest collections are far below this.
  constexpr std::uint64_t kMaxFontFileBytes = 256ull << 20;
  auto read = base::read_regular_file_bytes(path, kMaxFontFileBytes);
  // A failure is not stored, so the next call tries the file again.
  if (!read || read->empty()) return nullptr;
  const auto* first = reinterpret_cast<const std::uint8_t*>(read->data());
  auto p = std::make_shared<const std::vector<std::uint8_t>>(first, first + read->size());
  cache[path] = p;
  return p;
}

}  // namespace

std::expected<FontData, FontError> font_data_from_file(const std::string& path,
                                                       std::uint32_t index) {
  auto bytes = read_shared(path);
  if (!bytes) return std::unexpected(FontError::unreadable_file);
  FontData d;
  d.bytes = std::move(bytes);
  d.index = index;
  return d;
}

void FontDefinitions::add_to_family(const std::string& name, std::string_view family,
                                    FontPriority priority) {
  auto it = families.find(family);
  if (it == families.end())
    it = families.emplace(std::string(family), std::vector<std::string>{}).first;
  auto& list = it->second;
  // Removing the name first keeps it in the list once and turns a repeated call into a move: c
  // added as highest to {a, b, c} gives {c, a, b}.
  std::erase(list, name);
  if (priority == FontPriority::highest)
    list.insert(list.begin(), name);
  else
    list.push_back(name);
}

void FontDefinitions::insert(const std::string& name, FontData data, std::string_view family,
                             FontPriority priority) {
  // Replaces data already stored under this name; other families that list the name then use the
  // new data as well.
  font_data[name] = std::move(data);
  add_to_family(name, family, priority);
}

void FontDefinitions::ensure_family(std::string_view family) {
  if (families.find(family) == families.end())
    families.emplace(std::string(family), std::vector<std::string>{});
}

FontDefinitions FontDefinitions::builtin() {
  struct Builtin {
    const char* name;
    const char* path;
    std::uint32_t index;
    bool proportional;
    bool monospace;
  };
  // Latin, Greek and Cyrillic first; CJK (Chinese, Japanese kana, Hangul) next; then
  // symbols and monochrome emoji.
  static constexpr Builtin kFonts[] = {
      {"dejavu-sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, true, false},
      {"dejavu-sans-mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, false, true},
      {"droid-sans-fallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0, true,
       true},
      {"wqy-microhei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, true, true},
      {"symbola", "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", 0, true, true},
  };
  FontDefinitions d;
  // Both families exist even when none of the files can be read.
  d.ensure_family(kProportionalFamily);
  d.ensure_family(kMonospaceFamily);
  for (const Builtin& f : kFonts) {
    auto data = font_data_from_file(f.path, f.index);
    // A font that is not installed is skipped without an error. The others are appended at lowest
    // priority, so the order of the table is the fallback order in both families.
    if (!data) continue;
    d.font_data[f.name] = std::move(*data);
    if (f.proportional) d.add_to_family(f.name, kProportionalFamily, FontPriority::lowest);
    if (f.monospace) d.add_to_family(f.name, kMonospaceFamily, FontPriority::lowest);
  }
  return d;
}

}  // namespace ui
