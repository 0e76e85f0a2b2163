// Catalog text templates: one left-to-right scanner serves parsing and rendering, so
// the two can never disagree on what a placeholder is.

#include "ostrel/i18n/catalog_format.h"

namespace ostrel {
namespace {

using Kind = TemplatePiece::Kind;

constexpr bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

bool is_valid_name(std::string_view name) {
  if (name.empty() || !is_name_start(name[0])) return false;
  for (char c : name.substr(1))
    if (!is_name_char(c)) return false;
  return true;
}

// Calls emit(piece) for every piece of the template in order. Slices fall next to the
// ASCII braces only, so they never split a UTF-8 sequence.
template <class Emit>
void scan_template(std::string_view t, Emit&& emit) {
  constexpr auto npos = std::string_view::npos;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '{') {
      if (i + 1 < t.size() && t[i + 1] == '{') {
        emit(TemplatePiece{Kind::Escape, t.substr(i, 1), {}});
        i += 2;
        continue;
      }
      const std::size_t j = t.find_first_of("{}", i + 1);
      if (j == npos) {  // also a "{" that ends the template
        emit(TemplatePiece{Kind::Verbatim, t.substr(i), {}});
        return;
      }
      if (t[j] == '{') {
        // The text before the inner brace is plain; the inner brace may still open.
        emit(TemplatePiece{Kind::Verbatim, t.substr(i, j - i), {}});
        i = j;
        continue;
      }
      const std::string_view raw = t.substr(i, j - i + 1);
      const std::string_view name = t.substr(i + 1, j - i - 1);
      emit(is_valid_name(name) ? TemplatePiece{Kind::Placeholder, raw, name}
                               : TemplatePiece{Kind::Verbatim, raw, {}});
      i = j + 1;
      continue;
    }
    if (c == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        emit(TemplatePiece{Kind::Escape, t.substr(i, 1), {}});
        i += 2;
      } else {
        emit(TemplatePiece{Kind::Verbatim, t.substr(i, 1), {}});
        i += 1;
      }
      continue;
    }
    const std::size_t j = std::min(t.find_first_of("{}", i), t.size());
    emit(TemplatePiece{Kind::Text, t.substr(i, j - i), {}});
    i = j;
  }
}

}  // namespace

std::vector<TemplatePiece> parse_template(std::string_view text) {
  std::vector<TemplatePiece> pieces;
  scan_template(text, [&](const TemplatePiece& p) { pieces.push_back(p); });
  return pieces;
}

std::string format_template(std::string_view text, std::span<const TemplateArg> args) {
  std::string out;
  out.reserve(text.size());
  scan_template(text, [&](const TemplatePiece& p) {
    if (p.kind == Kind::Placeholder) {
      for (const TemplateArg& a : args) {
        if (a.name == p.name) {
          out += a.value;
          return;
        }
      }
    }
    out += p.text;  // text, verbatim, the escape's one brace, an unfilled "{name}"
  });
  return out;
}

std::string format_template(std::string_view text, std::initializer_list<TemplateArg> args) {
  return format_template(text, std::span<const TemplateArg>(args.begin(), args.size()));
}

std::string fill_placeholder(std::string_view text, std::string_view name, std::string_view value) {
  std::string pattern;
  pattern.reserve(name.size() + 2);
  pattern += '{';
  pattern += name;
  pattern += '}';
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(pattern, from)) != std::string_view::npos;
       from = at + pattern.size()) {
    out += text.substr(from, at - from);
    out += value;
  }
  out += text.substr(from);
  return out;
}

std::string Catalog::format(std::string_view key, std::span<const TemplateArg> args) const {
  return format_template(text(key), args);
}

std::string Catalog::format(std::string_view key, std::initializer_list<TemplateArg> args) const {
  return format_template(text(key), args);
}

}  // namespace ostrel
