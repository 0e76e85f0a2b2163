#include "ui/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/utext.h>

#include <memory>

#include "base/utf8.h"

namespace ui {
namespace {

struct BreakDeleter {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// Boundaries of one kind over valid UTF-8, byte offsets, starting with 0 and ending
// with the text's size.
std::vector<std::uint32_t> boundaries(UBreakIteratorType type, std::string_view text) {
  std::vector<std::uint32_t> out;
  out.push_back(0);
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<UBreakIterator, BreakDeleter> it(ubrk_open(type, "", nullptr, 0, &status));
  if (U_SUCCESS(status)) ubrk_setUText(it.get(), ut, &status);
  if (U_FAILURE(status)) {
    // Without ICU's data every code point stands alone: still boundaries, never a crash.
    if (ut) utext_close(ut);
    for (std::size_t i = 1; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
        out.push_back(static_cast<std::uint32_t>(i));
    out.push_back(static_cast<std::uint32_t>(text.size()));
    return out;
  }
  for (int32_t p = ubrk_next(it.get()); p != UBRK_DONE; p = ubrk_next(it.get()))
    if (p > 0) out.push_back(static_cast<std::uint32_t>(p));
  utext_close(ut);
  if (out.back() != text.size()) out.push_back(static_cast<std::uint32_t>(text.size()));
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return base::is_valid_utf8(text);
}

std::string sanitize_utf8(std::string_view text) {
  return base::utf8_lossy(text);
}

namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, CaseMapping mapping) {
  const std::string clean = base::utf8_lossy(text);
  // ICU counts in 32-bit lengths; a text that large is returned as it is.
  if (clean.empty() || clean.size() > (std::size_t{1} << 29)) return clean;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open("", 0, &status), ucasemap_close);
  if (U_FAILURE(status)) return clean;
  // A full mapping can grow the text (one "ß" becomes "SS", one "İ" two code points); a first try with room to
  // spare nearly always suffices, and ICU reports the exact size when it does not.
  std::string out(clean.size() + clean.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n =
        mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), clean.data(),
                             static_cast<int32_t>(clean.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) return clean;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return clean;
}

}  // namespace

std::string to_upper(std::string_view text) {
  return map_case(text, ucasemap_utf8ToUpper);
}

std::string to_lower(std::string_view text) {
  return map_case(text, ucasemap_utf8ToLower);
}

std::vector<std::uint32_t> grapheme_boundaries(std::string_view text) {
  return boundaries(UBRK_CHARACTER, text);
}

std::vector<std::uint32_t> line_break_opportunities(std::string_view text) {
  auto b = boundaries(UBRK_LINE, text);
  b.erase(b.begin());
  return b;
}

std::uint32_t next_grapheme(std::string_view text, std::uint32_t byte) {
  for (std::uint32_t b : grapheme_boundaries(text))
    if (b > byte) return b;
  return static_cast<std::uint32_t>(text.size());
}

std::uint32_t prev_grapheme(std::string_view text, std::uint32_t byte) {
  std::uint32_t best = 0;
  for (std::uint32_t b : grapheme_boundaries(text)) {
    if (b >= byte) break;
    best = b;
  }
  return best;
}

namespace {
// True when the word segment starting at `from` holds a letter, digit or ideograph
// (ICU's rule status says so); spaces and punctuation are not words.
std::vector<std::pair<std::uint32_t, bool>> word_segments(std::string_view text) {
  std::vector<std::pair<std::uint32_t, bool>> out;  // (end of segment, is word)
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<UBreakIterator, BreakDeleter> it(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
  if (U_SUCCESS(status)) ubrk_setUText(it.get(), ut, &status);
  if (U_FAILURE(status)) {
    if (ut) utext_close(ut);
    out.push_back({static_cast<std::uint32_t>(text.size()), true});
    return out;
  }
  for (int32_t p = ubrk_next(it.get()); p != UBRK_DONE; p = ubrk_next(it.get())) {
    const int32_t status_tag = ubrk_getRuleStatus(it.get());
    out.push_back({static_cast<std::uint32_t>(p), status_tag >= UBRK_WORD_NONE_LIMIT});
  }
  utext_close(ut);
  return out;
}
}  // namespace

std::uint32_t next_word_end(std::string_view text, std::uint32_t byte) {
  for (auto [end, is_word] : word_segments(text))
    if (end > byte && is_word) return end;
  return static_cast<std::uint32_t>(text.size());
}

std::uint32_t prev_word_start(std::string_view text, std::uint32_t byte) {
  std::uint32_t start = 0, best = 0;
  for (auto [end, is_word] : word_segments(text)) {
    if (start >= byte) break;
    if (is_word) best = start;
    start = end;
  }
  return best;
}

std::pair<std::uint32_t, std::uint32_t> word_range_at(std::string_view text, std::uint32_t byte) {
  std::uint32_t start = 0, end = 0;
  for (const auto& segment : word_segments(text)) {
    start = end;
    end = segment.first;
    if (byte < end) break;
  }
  return {start, end};
}

}  // namespace ui
