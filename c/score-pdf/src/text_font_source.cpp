// The CJK text font source: located once per process in the program's resource
// folders, unpacked from Brotli when packed.

#include "score_pdf/text_font_source.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/program_path.h"
#include "base/read_file.h"
#include "base/user_dirs.h"

namespace score_pdf {
namespace fs = std::filesystem;
namespace {

// Far above the font's own size (about 16 MiB), so that a damaged or foreign file
// cannot make the search read or unpack without bound.
constexpr std::uint64_t kMaxFontBytes = 256ull << 20;

constexpr std::string_view kFileName = "NotoSansCJKsc-Regular.otf";
constexpr std::string_view kPackedFileName = "NotoSansCJKsc-Regular.otf.br";
constexpr std::string_view kSubFolders[] = {"share/orvath-software/fonts", "Resources/fonts",
                                            "resources/fonts", "fonts"};
constexpr int kAncestors = 5;
// The system's CJK collection, face 0, when the program carries no font of its own.
#ifdef _WIN32
constexpr const char* kSystemCollection = "C:\\Windows\\Fonts\\msyh.ttc";
#else
constexpr const char* kSystemCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
#endif

std::vector<std::uint8_t> read_file(const fs::path& path) {
  auto bytes = base::read_regular_file_bytes(path, kMaxFontBytes);
  if (!bytes) return {};
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data());
  return std::vector<std::uint8_t>(p, p + bytes->size());
}

// The whole Brotli stream unpacked; empty when it is damaged, truncated or too large.
std::vector<std::uint8_t> unpack_brotli(const std::vector<std::uint8_t>& packed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return {};
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = packed.data();
  std::size_t available_in = packed.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::size_t used = out.size();
    const std::size_t grow = std::max<std::size_t>(packed.size() * 2, 1 << 20);
    if (used + grow > kMaxFontBytes) break;
    out.resize(used + grow);
    std::uint8_t* next_out = out.data() + used;
    std::size_t available_out = grow;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.resize(used + grow - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return {};
  return out;
}

// A font file or collection, not a stray file of the same name.
bool has_font_signature(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() <= 11) return false;
  static constexpr const char* kSignatures[] = {"\x00\x01\x00\x00", "OTTO", "true", "ttcf"};
  return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                     [&](const char* s) { return std::memcmp(bytes.data(), s, 4) == 0; });
}

std::vector<std::uint8_t> try_folder(const fs::path& folder) {
  std::error_code ec;
  if (const fs::path packed = folder / kPackedFileName; fs::is_regular_file(packed, ec)) {
    if (auto bytes = unpack_brotli(read_file(packed)); has_font_signature(bytes)) return bytes;
  }
  if (const fs::path plain = folder / kFileName; fs::is_regular_file(plain, ec)) {
    if (auto bytes = read_file(plain); has_font_signature(bytes)) return bytes;
  }
  return {};
}

// Marks this library's module for the loader's address lookup.
void module_anchor() {}

}  // namespace

std::vector<fs::path> text_font_start_folders() {
  std::vector<fs::path> starts;
  if (auto module = base::module_folder_of(reinterpret_cast<const void*>(&module_anchor))) {
    starts.push_back(*module);
    starts.push_back(module->parent_path() / "share");
  }
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  for (fs::path& dir :
       base::xdg_data_dirs(data_dirs ? std::optional<std::string_view>(data_dirs) : std::nullopt))
    if (dir.is_absolute()) starts.push_back(std::move(dir));
  return starts;
}

std::vector<std::uint8_t> find_text_font(std::span<const fs::path> start_folders) {
  for (const fs::path& start : start_folders) {
    fs::path folder = start;
    for (int level = 0; level <= kAncestors; ++level) {
      for (std::string_view sub : kSubFolders)
        if (auto bytes = try_folder(folder / sub); !bytes.empty()) return bytes;
      if (!folder.has_relative_path()) break;  // the root has no ancestor
      folder = folder.parent_path();
    }
  }
  return {};
}

std::vector<std::uint8_t> system_text_font() {
  auto bytes = read_file(kSystemCollection);
  return has_font_signature(bytes) ? bytes : std::vector<std::uint8_t>{};
}

const FontFileBytes& text_font_bytes() {
  static const FontFileBytes bytes = [] {
    auto found = find_text_font(text_font_start_folders());
    if (found.empty()) found = system_text_font();
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(found));
  }();
  return bytes;
}

std::span<const std::uint8_t> embedded_font_data() {
  return *text_font_bytes();
}

}  // namespace score_pdf
