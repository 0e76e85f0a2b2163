// Draws the kit's three picture sheets and writes them as 8-bit palette PNG files with a
// transparency chunk: ostrel_picture_generator <output folder>. Run by the build.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "artwork.h"
#include "base/atomic_file.h"
#include "png_encode.h"
#include "raster/pipeline.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::pictures {
namespace {

using Rgba = std::array<std::uint8_t, 4>;  // unmultiplied

// Runs one toolkit frame at one pixel per point, rasterises its primitives and turns the
// premultiplied result into plain colours, keeping the pipeline's pixel order.
std::vector<Rgba> render(std::uint32_t width, std::uint32_t height,
                         const std::function<void(const ui::Painter&)>& paint) {
  ui::Context ctx;
  ui::RawInput input;
  input.screen_rect = {{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
  input.pixels_per_point = 1.0f;
  const ui::FrameOutput out = ctx.run(input, [&](ui::Ui& ui) { paint(ui.painter()); });
  raster::Pipeline pipeline(false);
  raster::run_pipeline(pipeline, width, height, out.primitives, out.textures, 1.0f);
  std::vector<Rgba> pixels;
  pixels.reserve(pipeline.image.size());
  for (const raster::Pixel& p : pipeline.image) {
    const unsigned a = p[3];
    // Alpha 0 would divide by zero below; writing zeros also gives all clear pixels the same key
    // in pack.
    if (a == 0) {
      pixels.push_back({0, 0, 0, 0});
      continue;
    }
    auto un = [a](unsigned c) {
      // Rounded division: a channel of 64 at alpha 128 becomes (16320 + 64) / 128 = 128. The cap
      // stops a channel larger than its alpha from wrapping in the cast.
      return static_cast<std::uint8_t>(std::min(255u, (c * 255u + a / 2) / a));
    };
    pixels.push_back({un(p[0]), un(p[1]), un(p[2]), p[3]});
  }
  return pixels;
}

// Red lands in the lowest byte, the order in which make_palette takes the word apart again: {1, 2,
// 3, 4} gives 0x04030201.
std::uint32_t pack(const Rgba& c) {
  return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
         std::uint32_t{c[3]} << 24;
}

struct Weighted {
  Rgba colour;
  std::uint64_t count;
};

// Median cut over the picture's colours (transparency kept as its own entry), at most
// 256 entries, each the count-weighted mean of its box.
std::vector<Rgba> make_palette(const std::vector<Rgba>& pixels) {
  std::unordered_map<std::uint32_t, std::uint64_t> histogram;
  bool transparent = false;
  for (const Rgba& p : pixels) {
    if (p[3] == 0) {
      transparent = true;
      continue;
    }
    histogram[pack(p)] += 1;
  }
  std::vector<Weighted> colours;
  for (const auto& [word, count] : histogram)
    colours.push_back(
        {{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)},
         count});
  // The hash map's order is unspecified; sorting makes the palette depend on the colours and their
  // counts alone.
  std::sort(colours.begin(), colours.end(),
            [](const Weighted& a, const Weighted& b) { return pack(a.colour) < pack(b.colour); });
  const std::size_t wanted = transparent ? 255 : 256;
  // A half-open range of colours. The boxes cover the list without overlap, and a cut sorts only
  // inside its own box, so the others stay valid.
  struct Box {
    std::size_t begin, end;
  };
  std::vector<Box> boxes{{0, colours.size()}};
  // Returns the largest spread found in one channel and stores that channel; on a tie the earlier
  // one stays. The box must not be empty, because the found elements are dereferenced.
  auto widest = [&](const Box& b, int& channel) {
    int best = -1;
    for (int c = 0; c < 4; ++c) {
      auto [lo, hi] = std::minmax_element(
          colours.begin() + b.begin, colours.begin() + b.end,
          [c](const Weighted& x, const Weighted& y) { return x.colour[c] < y.colour[c]; });
      const int range = hi->colour[c] - lo->colour[c];
      if (range > best) {
        best = range;
        channel = c;
      }
    }
    return best;
  };
  while (boxes.size() < wanted) {
    std::size_t pick = boxes.size();
    int pick_range = 0, pick_channel = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      int channel = 0;
      const int range = widest(boxes[i], channel);
      if (range > pick_range) {
        pick = i;
        pick_range = range;
        pick_channel = channel;
      }
    }
    // No box can be cut further: each colour has its own entry and keeps its exact value.
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    // Equal channel values fall back to the packed word, so the order does not hang on how
    // std::sort treats ties.
    std::sort(colours.begin() + b.begin, colours.begin() + b.end,
              [c = pick_channel](const Weighted& x, const Weighted& y) {
                return x.colour[c] != y.colour[c] ? x.colour[c] < y.colour[c]
                                                  : pack(x.colour) < pack(y.colour);
              });
    std::uint64_t total = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) total += colours[i].count;
    std::uint64_t run = 0;
    std::size_t split = b.begin + 1;
    // Cuts where half the pixels are reached, with at least one colour left on each side: counts
    // 5, 1, 1, 1 split after the first, and counts 1, 1, 1, 5 after the third, where the loop
    // bound ends the search.
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      run += colours[i].count;
      split = i + 1;
      if (run * 2 >= total) break;
    }
    boxes[pick] = {b.begin, split};
    boxes.push_back({split, b.end});
  }
  std::vector<Rgba> palette;
  // Pushed first and kept there by the stable sort, so clear pixels get index 0.
  if (transparent) palette.push_back({0, 0, 0, 0});
  for (const Box& b : boxes) {
    std::array<std::uint64_t, 4> sum{};
    std::uint64_t n = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int c = 0; c < 4; ++c) sum[c] += colours[i].colour[c] * colours[i].count;
      n += colours[i].count;
    }
    // Reached when the picture has no visible pixel and its one box is empty; the mean would
    // divide by zero.
    if (n == 0) continue;
    Rgba mean;
    for (int c = 0; c < 4; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    palette.push_back(mean);
  }
  // Translucent entries first, so that the transparency chunk lists only those.
  std::stable_sort(palette.begin(), palette.end(),
                   [](const Rgba& a, const Rgba& b) { return (a[3] == 255) < (b[3] == 255); });
  return palette;
}

PngImage palette_png(std::uint32_t width, std::uint32_t height, const std::vector<Rgba>& pixels) {
  const std::vector<Rgba> palette = make_palette(pixels);
  PngImage image;
  image.width = width;
  image.height = height;
  image.color_type = 3;
  image.bit_depth = 8;
  for (const Rgba& c : palette) {
    image.palette.push_back({c[0], c[1], c[2]});
    // Item i of this list belongs to palette entry i, which holds only because make_palette puts
    // the opaque entries last.
    if (c[3] != 255) image.transparency.push_back(c[3]);
  }
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  image.rows.reserve(pixels.size());
  for (const Rgba& p : pixels) {
    auto [it, fresh] = nearest.try_emplace(pack(p), 0);
    if (fresh) {
      long best = -1;
      for (std::size_t i = 0; i < palette.size(); ++i) {
        long d = 0;
        for (int c = 0; c < 4; ++c) {
          const long e = static_cast<long>(p[c]) - palette[i][c];
          // Alpha counts double: {10, 0, 0, 255} against {13, 0, 0, 253} gives 9 + 2 * 4 = 17. On
          // a tie the lower index stays.
          d += e * e * (c == 3 ? 2 : 1);
        }
        if (best < 0 || d < best) {
          best = d;
          it->second = static_cast<std::uint8_t>(i);
        }
      }
    }
    image.rows.push_back(it->second);
  }
  return image;
}

bool write_picture(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   void (*paint)(const ui::Painter&)) {
  const auto pixels = render(width, height, paint);
  const auto bytes = encode_png(palette_png(width, height, pixels));
  if (!bytes) return false;
  const auto written = base::write_file_atomically(path, *bytes);
  if (!written) {
    std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace ostrel::pictures

int main(int argc, char** argv) {
  using namespace ostrel::pictures;
  if (argc != 2) {
    std::fprintf(stderr, "usage: ostrel_picture_generator <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  // An existing folder is no failure; one that could not be made shows up when the first picture
  // is written.
  std::filesystem::create_directories(folder, error);
  // The sizes are the ones the painters' fixed coordinates assume. The chain stops at the first
  // picture that fails, and the exit code is then 1.
  const bool ok =
      write_picture(folder / "tamblin-reel.png", 640, 640, paint_reel) &&
      write_picture(folder / "tamblin-logotype.png", 800, 144, paint_logotype) &&
      write_picture(folder / "ostrel-channel-prints.png", 504, 408, paint_channel_prints);
  return ok ? 0 : 1;
}
