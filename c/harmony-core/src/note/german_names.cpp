#include "harmony/german_names.h"

#include "harmony/note_text.h"

namespace harmony {
namespace {

constexpr char kSharp = '#';
constexpr char kFlat = 'b';
constexpr std::size_t kMaxAccidentals = 2;

bool is_note_letter(char c) {
  return c >= 'A' && c <= 'G';
}

// A note name at the start of `text` (letter and '#' or 'b' signs), rewritten in German
// chord letters: only B natural ("H") and B flat ("B") change. Returns how many bytes
// it read.
std::size_t put_chord_note(std::string_view text, std::string& out) {
  if (text.empty() || !is_note_letter(text.front())) return 0;
  if (text.front() == 'B') {
    if (text.size() >= 2 && text[1] == kFlat) {
      out += 'B';
      return 2;
    }
    out += 'H';
    return 1;
  }
  out += text.front();
  return 1;
}

}  // namespace

std::string german_key_tonic(std::string_view english) {
  const std::string name = replace_music_signs(trim_white_space(english));
  if (name.empty() || !is_note_letter(name.front())) return std::string(english);
  const std::string_view signs = std::string_view(name).substr(1);
  const bool sharps = signs.find_first_not_of(kSharp) == std::string_view::npos;
  const bool flats = signs.find_first_not_of(kFlat) == std::string_view::npos;
  if (signs.size() > kMaxAccidentals || !(sharps || flats)) return std::string(english);

  const char letter = name.front();
  std::string out;
  if (letter == 'B' && signs.empty()) {
    out = "H";
  } else if (letter == 'B' && flats) {
    // B flat is "B"; B double flat adds one "es".
    out = "B";
    for (std::size_t i = 1; i < signs.size(); ++i) out += "es";
  } else {
    // The sharps of B are built on "H"; E and A take a bare "s" for their first flat.
    out = letter == 'B' ? "H" : std::string(1, letter);
    for (std::size_t i = 0; i < signs.size(); ++i) {
      if (sharps) {
        out += "is";
      } else {
        out += (i == 0 && (letter == 'E' || letter == 'A')) ? "s" : "es";
      }
    }
  }
  return out;
}

std::string german_chord_letters(std::string_view english) {
  std::string out;
  out.reserve(english.size());
  const std::size_t slash = english.rfind('/');
  const std::string_view chord = english.substr(0, slash);
  const std::size_t read = put_chord_note(chord, out);
  out += chord.substr(read);
  if (slash != std::string_view::npos) {
    out += '/';
    const std::string_view bass = english.substr(slash + 1);
    const std::size_t bass_read = put_chord_note(bass, out);
    out += bass.substr(bass_read);
  }
  return out;
}

}  // namespace harmony
