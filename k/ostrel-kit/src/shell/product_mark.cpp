// The product mark's one-time decoding, file-type icons, key labels, elapsed times.

#include "ostrel/shell/product_mark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ostrel/primitives/atlas.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"

namespace ostrel {
namespace {

constexpr std::uint32_t kMarkMaxSide = 512;

// What the memory keeps for a product: the texture, or none after a failed decoding.
struct MarkEntry {
  std::optional<ui::TextureId> texture;
};

struct Suffixes {
  std::array<std::string_view, 6> ends;
  Icon icon;
};

constexpr std::array<Suffixes, 4> kFileKinds{{
    {{".wav", ".mp3", ".flac", ".m4a", ".ogg", ".aiff"}, Icon::FileAudio},
    {{".mid", ".midi", ".mxl", ".musicxml", ".zeplo"}, Icon::Music},
    {{".pcap", ".pcapng", ".ruvex", ".json"}, Icon::FileCode},
    {{".pdf", ".md", ".txt"}, Icon::FileText},
}};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::optional<ui::TextureId> product_mark_texture(ui::Context& ctx, std::string_view product_id,
                                                  std::span<const std::byte> png) {
  const ui::Id key = key_fixed(keys::kProductMark).with(product_id);
  if (const auto entry = state::read<MarkEntry>(ctx, key)) return entry->texture;
  MarkEntry entry;
  if (auto image = decode_rgba8_png(png, kMarkMaxSide)) entry.texture = ctx.load_texture(std::move(*image));
  state::write(ctx, key, entry);
  return entry.texture;
}

Icon file_type_icon(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const Suffixes& kind : kFileKinds)
    for (std::string_view end : kind.ends)
      if (!end.empty() && lower.ends_with(end)) return kind.icon;
  return Icon::Clock;
}

std::string platform_key_labels(std::string_view shortcut) {
  std::string text(shortcut);
  constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {"Ctrl / Cmd", "Ctrl"}, {"Ctrl/Cmd", "Ctrl"}, {"Cmd+", "Ctrl+"},
      {"Cmd", "Ctrl"},        {"Option+", "Alt+"},  {"Option", "Alt"}};
  for (const auto& [from, to] : kSteps) replace_all(text, from, to);
  return text;
}

std::string format_elapsed(float seconds) {
  const double r = std::isnan(seconds) ? 0.0 : std::round(std::max(static_cast<double>(seconds), 0.0));
  const std::uint32_t s = r >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(r);
  if (s < 60) return std::to_string(s) + "s";
  const std::uint32_t rest = s % 60;
  return std::to_string(s / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace ostrel
