// The prompt's validation and the typed confirmation's token match.

#include <string>
#include <vector>

#include "base/utf8.h"
#include "ostrel/dialogs/prompt_confirm.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/primitives/text.h"

namespace ostrel {
namespace {

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    out.push_back(step.code_point);
    i += step.length;
  }
  return out;
}

}  // namespace

TokenMatch match_token(std::string_view token, std::string_view typed) {
  const std::vector<char32_t> want = scalars(token);
  const std::vector<char32_t> got = scalars(typed);
  TokenMatch m;
  m.token = want.size();
  m.typed = got.size();
  while (m.matched < m.token && m.matched < m.typed && want[m.matched] == got[m.matched])
    ++m.matched;
  m.mismatch = m.matched < m.typed;
  m.exact = m.typed == m.matched && m.matched == m.token;
  return m;
}

PromptValidation validate_prompt(const PromptDialog& prompt, const DialogTexts& texts,
                                 std::string_view text, bool touched) {
  const bool caller_error = prompt.error && !prompt.error->empty();
  const std::size_t count = scalars(text).size();
  const bool too_long = prompt.max_chars && count > *prompt.max_chars;
  const bool empty = !prompt.allow_empty && trim_white_space(text).empty();
  PromptValidation v;
  v.count = count;
  if (too_long)
    v.length = LengthState::Over;
  else if (prompt.max_chars && *prompt.max_chars > 0 && count * 100 >= *prompt.max_chars * 80)
    v.length = LengthState::Near;
  v.valid = !caller_error && !too_long && !empty;
  if (caller_error)
    v.message = std::string(*prompt.error);
  else if (too_long)
    v.message = fill_placeholder(texts.name_too_long, "max", std::to_string(*prompt.max_chars));
  else if (touched && empty)
    v.message = std::string(texts.name_required);
  return v;
}

}  // namespace ostrel
