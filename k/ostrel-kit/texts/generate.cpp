// Turns the translated kit texts (one source file per language, see README.md) into the
// static tables the kit compiles in:
//   ostrel_text_tables <output .cpp> <zh-CN.txt> <zh-Hant.txt> … <ru.txt>
// and a product's translated catalog tables (the [words] section only) into one function
// returning them in language order:
//   ostrel_text_tables --product <namespace> <function> <output .cpp> <zh-CN.txt> … <ru.txt>
// The files come in language order (1 to 9). Run by the build; a malformed line stops
// the build with the file and line, so a broken source never becomes a silent gap.
//
// Source lines: "[words]" or "[dialog]" open a section; "# …" and blank lines are
// comments; every other line is a key (or a DialogTexts field name), one or more spaces,
// then the text to the end of the line (trailing white space dropped). In a text
// "\uXXXX" stands for that code point (used for the invisible no-break spaces) and "\\"
// for a backslash; no other backslash is allowed.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.h"

namespace {

struct Entry {
  std::string key, text;
};

struct Source {
  std::string code;
  std::vector<Entry> words, dialog;
};

// The Language enumerator of each file, in file order.
constexpr const char* kLanguages[][2] = {
    {"zh-CN", "ChineseSimplified"}, {"zh-Hant", "ChineseTraditional"}, {"ja", "Japanese"},
    {"ko", "Korean"},               {"de", "German"},                  {"fr", "French"},
    {"es", "Spanish"},              {"pt", "Portuguese"},              {"ru", "Russian"}};
constexpr std::size_t kLanguageCount = std::size(kLanguages);

[[noreturn]] void fail(const std::filesystem::path& file, std::size_t line, const std::string& why) {
  std::fprintf(stderr, "%s:%zu: %s\n", file.string().c_str(), line, why.c_str());
  std::exit(1);
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text with its escapes decoded; nothing on a bad escape.
std::optional<std::string> decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    if (i + 6 > text.size() || text[i + 1] != 'u') return std::nullopt;
    std::uint32_t cp = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = text[k];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
      if (digit < 0) return std::nullopt;
      cp = cp * 16 + static_cast<std::uint32_t>(digit);
    }
    // Surrogates are no characters; a control character would be invisible in a label.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp < 0x20) return std::nullopt;
    append_utf8(out, cp);
    i += 5;
  }
  return out;
}

Source read_source(const std::filesystem::path& file, const char* code) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, 0, "cannot be read");
  Source source{code, {}, {}};
  std::vector<Entry>* section = nullptr;
  std::set<std::string> keys[2];
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line == "[words]" || line == "[dialog]") {
      section = line == "[words]" ? &source.words : &source.dialog;
      continue;
    }
    if (!section) fail(file, number, "a text before the first section");
    const std::size_t gap = line.find_first_of(" \t");
    if (gap == std::string::npos) fail(file, number, "a key without a text");
    const std::size_t start = line.find_first_not_of(" \t", gap);
    std::string key = line.substr(0, gap);
    for (const char c : key)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'))
        fail(file, number, "a key holds only letters, digits, '.' and '_': " + key);
    const auto text = decode(std::string_view(line).substr(start));
    if (!text) fail(file, number, "a backslash that is neither \\\\ nor \\uXXXX");
    for (const char c : *text)
      if (static_cast<unsigned char>(c) < 0x20) fail(file, number, "a control character");
    if (!keys[section == &source.dialog].insert(key).second) fail(file, number, "twice: " + key);
    section->push_back({std::move(key), *text});
  }
  return source;
}

// A C++ string literal of the UTF-8 bytes (written as they are: GCC reads UTF-8 source).
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string identifier(const std::string& code) {
  std::string id;
  for (const char c : code) id += c == '-' ? '_' : c;
  return id;
}

// A C++ identifier (a namespace or a function name): letters, digits and '_', not
// starting with a digit; "::" allowed between parts of a namespace.
bool is_identifier(std::string_view name, bool nested) {
  if (name.empty()) return false;
  bool start = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (nested && c == ':' && i + 1 < name.size() && name[i + 1] == ':' && !start) {
      ++i;
      start = true;
      continue;
    }
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    if (start && std::isdigit(static_cast<unsigned char>(c))) return false;
    start = false;
  }
  return !start;
}

std::string kit_tables(const std::vector<Source>& sources) {
  std::ostringstream out;
  out << "// Generated by ostrel_text_tables from k/ostrel-kit/texts/*.txt: edit those.\n"
         "#include \"i18n/translations.h\"\n\n"
         "namespace ostrel::i18n {\nnamespace {\n\n";
  for (const Source& s : sources) {
    out << "constexpr CatalogEntry kWords_" << identifier(s.code) << "[] = {\n";
    for (const Entry& e : s.words) out << "    {" << literal(e.key) << ", " << literal(e.text) << "},\n";
    out << "};\n\n";
  }
  out << "}  // namespace\n\nconst CatalogTranslation kKitWordTranslations[kTranslatedLanguages] = {\n";
  for (std::size_t i = 0; i < kLanguageCount; ++i)
    out << "    {kWords_" << identifier(sources[i].code) << ", Language::" << kLanguages[i][1]
        << "},\n";
  out << "};\n\n// Designated initializers: the compiler holds the fields to their names and order.\n"
         "const DialogTexts kTranslatedDialogTexts[kTranslatedLanguages] = {\n";
  for (const Source& s : sources) {
    out << "    {  // " << s.code << "\n";
    for (const Entry& e : s.dialog) out << "        ." << e.key << " = " << literal(e.text) << ",\n";
    out << "    },\n";
  }
  out << "};\n\n}  // namespace ostrel::i18n\n";
  return out.str();
}

std::string product_tables(const std::vector<Source>& sources, const std::string& name_space,
                           const std::string& function) {
  std::ostringstream out;
  out << "// Generated by ostrel_text_tables from the product's texts/*.txt: edit those.\n"
         "#include <span>\n\n#include \"ostrel/i18n/catalog.h\"\n\n"
         "namespace " << name_space << " {\nnamespace {\n\n";
  for (const Source& s : sources) {
    out << "constexpr ostrel::CatalogEntry kWords_" << identifier(s.code) << "[] = {\n";
    for (const Entry& e : s.words) out << "    {" << literal(e.key) << ", " << literal(e.text) << "},\n";
    out << "};\n\n";
  }
  out << "}  // namespace\n\nstd::span<const ostrel::CatalogTranslation> " << function
      << "() {\n  static const ostrel::CatalogTranslation kTables[] = {\n";
  for (std::size_t i = 0; i < kLanguageCount; ++i)
    out << "      {kWords_" << identifier(sources[i].code) << ", ostrel::Language::"
        << kLanguages[i][1] << "},\n";
  out << "  };\n  return kTables;\n}\n\n}  // namespace " << name_space << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::optional<std::pair<std::string, std::string>> product;  // namespace, function
  if (argc > 1 && std::string_view(argv[1]) == "--product") {
    if (argc < 4 || !is_identifier(argv[2], true) || !is_identifier(argv[3], false)) {
      std::fprintf(stderr, "%s: --product needs a namespace and a function name\n", argv[0]);
      return 2;
    }
    product.emplace(argv[2], argv[3]);
    first = 4;
  }
  if (argc != first + 1 + static_cast<int>(kLanguageCount)) {
    std::fprintf(stderr,
                 "usage: %s [--product <namespace> <function>] <output .cpp> <zh-CN.txt> … "
                 "<ru.txt>\n",
                 argv[0]);
    return 2;
  }
  std::vector<Source> sources;
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const std::filesystem::path file = argv[first + 1 + i];
    if (file.stem() != kLanguages[i][0])
      fail(file, 0, std::string("expected the file of ") + kLanguages[i][0] + " here");
    sources.push_back(read_source(file, kLanguages[i][0]));
    if (product && !sources.back().dialog.empty())
      fail(file, 0, "a product's catalog holds words only, no [dialog] section");
  }

  const std::string text =
      product ? product_tables(sources, product->first, product->second) : kit_tables(sources);
  base::AtomicWriteOptions options;
  options.create_folders = true;
  if (!base::write_file_atomically(argv[first], std::string_view(text), options)) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[first]);
    return 1;
  }
  return 0;
}
