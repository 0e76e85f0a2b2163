#pragma once
// Catalog text templates: "{name}" placeholders filled with named values, "{{" and
// "}}" for literal braces. The one template engine of every catalog text in every
// language. Rendering never fails: whatever is not a valid placeholder or escape is
// copied unchanged, so a broken translation shows its braces instead of an error.
//
// [any thread]

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"

namespace ostrel {

// A named value; callers format numbers into text first.
struct TemplateArg {
  std::string_view name;
  std::string_view value;
};

// One piece of a parsed template. Its texts are slices of the template, valid while
// the template lives.
struct TemplatePiece {
  enum class Kind : std::uint8_t {
    Text,         // a run without braces
    Escape,       // "{{" or "}}": `text` is the one brace it stands for
    Placeholder,  // "{name}": `name` between the braces, `text` the whole "{name}"
    Verbatim,     // what looked like a placeholder but is none, or a lone "}"
  };
  Kind kind = Kind::Text;
  std::string_view text;
  std::string_view name;
  bool operator==(const TemplatePiece&) const = default;
};

// The template split left to right; written out in order (escapes doubled) the pieces
// give the template back.
std::vector<TemplatePiece> parse_template(std::string_view text);

// The template rendered: each placeholder takes the value of the first argument of its
// name (byte for byte), or stays "{name}" when none has it; values are inserted as
// they are, never rendered again.
std::string format_template(std::string_view text, std::span<const TemplateArg> args);
std::string format_template(std::string_view text, std::initializer_list<TemplateArg> args);

// Every occurrence of "{" + name + "}" replaced by the value, left to right, without
// looking at escapes or name rules and without re-scanning inserted values.
std::string fill_placeholder(std::string_view text, std::string_view name, std::string_view value);

}  // namespace ostrel
