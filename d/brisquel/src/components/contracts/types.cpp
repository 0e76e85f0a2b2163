/*
 * Shortens file names by counting code points instead of bytes, so that a cut never splits a UTF-8
 * sequence: the name is decoded to UTF-32, cut there and encoded again.
 */
#include "components/contracts/types.h"

#include "base/utf8.h"

namespace brisquel {
namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    out.push_back(step.code_point);
    i += step.length;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) base::append_utf8(out, c);
  return out;
}

}  // namespace

std::string shorten_file_name(std::string_view name, std::size_t max_chars) {
  const std::u32string chars = decode(name);
  if (chars.size() <= max_chars) return std::string(name);
  const std::size_t dot = chars.rfind(U'.');
  // A leading dot starts no extension: ".profile" is all stem.
  const bool extension = dot != std::u32string::npos && dot != 0 && chars.size() - dot - 1 <= 8;
  const std::u32string_view all(chars);
  const std::u32string_view tail = extension ? all.substr(dot) : std::u32string_view{};
  const std::u32string_view stem = extension ? all.substr(0, dot) : all;
  // Compared before subtracting, as the unsigned difference would wrap around. One character is
  // set aside for the ellipsis.
  const std::size_t room = max_chars >= tail.size() + 1 ? max_chars - tail.size() - 1 : 0;
  if (room < 2) {
    std::u32string_view kept = tail;
    while (!kept.empty() && kept.front() == U'.') kept.remove_prefix(1);
    return encode(kept.substr(0, max_chars));
  }
  // With "my-long-song.wav" and 12, room is 7: 4 characters from the head and 3 from the stem's
  // end give "my-l…ong.wav".
  const std::size_t tail_count = room / 2;
  const std::size_t head_count = room - tail_count;
  std::u32string out(stem.substr(0, head_count));
  out.push_back(U'\u2026');
  out.append(stem.substr(stem.size() - tail_count));
  out.append(tail);
  return encode(out);
}

}  // namespace brisquel
