/*
 * Both rules walk their text one UTF-8 step at a time, advance by that step's length and keep
 * nothing between calls.
 */
#include "plugin/abi/text.h"

#include "base/utf8.h"

namespace nattle::plugin {

// A U+2212 followed by "3,5 " comes out as "-3.5".
std::string normalize_number_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    const std::string_view bytes = text.substr(i, step.length);
    i += step.length;
    if (step.valid && base::is_white_space(step.code_point)) continue;
    if (step.valid && step.code_point == 0x2212) {
      out.push_back('-');
    } else if (step.code_point == ',') {
      out.push_back('.');
    } else {
      out.append(bytes);  // passes unchanged, a broken sequence too: the parse refuses it
    }
  }
  return out;
}

float readout_text_weight(std::string_view text, float start) noexcept {
  float weight = start;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    i += step.length;
    // From a start of 0, "-12.5" weighs 3 x 1.38 + 2 x 0.63 = 5.40.
    weight += step.code_point >= '0' && step.code_point <= '9' ? 1.38f : 0.63f;
  }
  return weight;
}

}  // namespace nattle::plugin
