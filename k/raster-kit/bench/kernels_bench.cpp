/*
 * Times the fill kernels, the row compositor and whole frames with Google Benchmark. The kernel
 * benchmarks cast an argument to a SIMD level, leave early when the processor lacks it, build
 * their input from constants or a fixed seed, and loop over one kernel call. The frame benchmark
 * instead builds a synthetic scene and drives a pipeline, whose layer cache and textures carry
 * over from one frame to the next. Input is built before the timed loop, so only drawing is
 * measured, apart from the small edits and the new pipeline that the frame modes need.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "raster/blend.h"
#include "raster/fill_kernels.h"
#include "raster/pipeline.h"

namespace {

using namespace raster;

// True means the caller must return at once, because SkipWithError only marks the run and does not
// leave the benchmark function. The test relies on SimdLevel values ascending with capability.
bool skip_missing(benchmark::State& state, SimdLevel level) {
  if (static_cast<int>(level) <= static_cast<int>(detect_simd_level())) return false;
  state.SkipWithError("this processor lacks the build");
  return true;
}

// Items are pixels: items_per_second / 1e6 is the kernel's megapixels per second.
void report_pixels(benchmark::State& state, std::int64_t per_iteration) {
  // Call it after the timed loop, when iterations() holds the full count.
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

// Reads b at each index of a, so b must be at least as long.
std::int64_t count_changed(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A 512-pixel right triangle (131,000 pixels, spans of every length up to 512) filled by one
// kind; argument 0 is the kind, argument 1 the SIMD level.
void BM_TriangleSpans(benchmark::State& state) {
  const auto kind = static_cast<TriangleKind>(state.range(0));
  const auto level = static_cast<SimdLevel>(state.range(1));
  if (skip_missing(state, level)) return;
  // The triangle reaches from 2 to 514, so the 520-pixel clip cuts nothing off.
  std::vector<Pixel> pixels(520 * 520, Pixel{90, 80, 70, 255});
  const SurfaceBuffer target(pixels, 520, 520);
  FillJob job;
  job.clip = {0, 0, 520, 520};
  job.positions = {{{2, 2}, {514, 2}, {2, 514}}};
  // Premultiplied: no channel exceeds its vertex's alpha, the last value.
  job.colours = {{{0.4f, 0.2f, 0.1f, 0.5f}, {0.1f, 0.3f, 0.2f, 0.6f}, {0.3f, 0.3f, 0.3f, 0.7f}}};
  // Alpha sits in the top byte: 0xFF meets the opaque kind's precondition, while 0x80 (128) gives
  // the blend kind real blending.
  job.solid_colour = kind == TriangleKind::solid_opaque ? 0xFF336699u : 0x80203040u;
  const auto before = pixels;
  fill_triangle(level, kind, SubpixelPrecision::fine, target, job, nullptr);
  // Coverage is measured from one untimed fill. A covered pixel that kept its value would not be
  // counted, so the colours must differ from the background.
  const std::int64_t covered = count_changed(before, pixels);
  for (auto _ : state) {
    // The target is not restored between fills, so blending kinds draw over their own earlier
    // result; a restore here would add a copy of 270,400 pixels to the timing.
    fill_triangle(level, kind, SubpixelPrecision::fine, target, job, nullptr);
    benchmark::ClobberMemory();
  }
  report_pixels(state, covered);
}
BENCHMARK(BM_TriangleSpans)
    ->ArgNames({"kind", "level"})
    ->ArgsProduct({{static_cast<int>(TriangleKind::solid_opaque),
                    static_cast<int>(TriangleKind::solid_blend),
                    static_cast<int>(TriangleKind::gradient_blend)},
                   {0, 1, 2}});

// A 256 x 256 image drawn at its natural size (blitted) or at 1.5 times (sampled per pixel);
// argument 0 is 1 for the blit, argument 1 the SIMD level.
void BM_TexturedRect(benchmark::State& state) {
  const bool blit = state.range(0) != 0;
  const auto level = static_cast<SimdLevel>(state.range(1));
  if (skip_missing(state, level)) return;
  ui::ColorImage image(256, 256);
  std::mt19937 rng(5);
  for (auto& c : image.pixels) {
    const auto a = static_cast<std::uint8_t>(rng());
    // Dividing the alpha keeps the colour premultiplied: a = 200 gives 100, 50, 0, 200.
    c = {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 4), 0, a};
  }
  // The dereference needs a storable image, which 256 x 256 with a matching colour count is.
  const CpuTexture texture = *make_cpu_texture(image, {}, false);
  std::vector<Pixel> pixels(400 * 400, Pixel{10, 20, 30, 255});
  const SurfaceBuffer target(pixels, 400, 400);
  FillJob job;
  job.clip = {0, 0, 400, 400};
  // 256 pixels for 256 texels is one to one; 384 is 1.5 times and still ends at 392, inside the
  // 400-pixel clip.
  const float side = blit ? 256.0f : 384.0f;
  job.bounds_min = {8, 8};
  job.bounds_max = {8 + side, 8 + side};
  job.uvs = {{{0, 0}, {1, 0}, {1, 1}}};
  job.vertex_colour = 0xFFFFFFFFu;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fill_rect(level, RectKind::textured, target, job, &texture));
    benchmark::ClobberMemory();
  }
  report_pixels(state, static_cast<std::int64_t>(side * side));
}
BENCHMARK(BM_TexturedRect)->ArgNames({"blit", "level"})->ArgsProduct({{0, 1}, {0, 1, 2}});

// composite_row over 1920-pixel rows of mixed alphas; argument 0 is the SIMD level.
void BM_CompositeRow(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (skip_missing(state, level)) return;
  std::mt19937 rng(9);
  // Both rows need the same length, since composite_row stops the program when they differ.
  std::vector<Pixel> source(1920), target(1920, Pixel{50, 60, 70, 255});
  for (auto& p : source) {
    const auto a = static_cast<std::uint8_t>(rng());
    p = {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3), 0, a};
  }
  for (auto _ : state) {
    composite_row(level, source, target);
    benchmark::ClobberMemory();
  }
  report_pixels(state, 1920);
}
BENCHMARK(BM_CompositeRow)->ArgName("level")->DenseRange(0, 2);

// A user interface of about 400 primitives: background, panels, translucent overlays,
// gradient meters and a column of glyph-sized textured quads from an atlas.
struct Scene {
  // Index 0 is the background and index 1 the first panel; BM_RenderFrame edits index 1, so this
  // order matters.
  std::vector<ui::ClippedPrimitive> primitives;
  // Defines both textures, so a pipeline needs it with its first frame.
  ui::TexturesDelta first_delta;
};

ui::ClippedPrimitive quad(ui::Rect clip, ui::Vec2 lo, ui::Vec2 hi, ui::Color32 c,
                          ui::TextureId key = ui::kDefaultTexture, ui::Rect uv = {}) {
  ui::Mesh mesh;
  mesh.texture_id = key;
  mesh.vertices = {{lo, uv.min, c},
                   {{hi.x, lo.y}, {uv.max.x, uv.min.y}, c},
                   {hi, uv.max, c},
                   {{lo.x, hi.y}, {uv.min.x, uv.max.y}, c}};
  // Two triangles sharing the diagonal from lo (0) to hi (2).
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return {clip, std::move(mesh)};
}

Scene make_scene(float width, float height) {
  Scene s;
  const ui::TextureId atlas{ui::TextureKind::managed, 1};
  s.first_delta.set.push_back(
      {ui::kDefaultTexture, {ui::ColorImage(1, 1, ui::Color32::white()), {}, std::nullopt}});
  ui::ColorImage glyphs(256, 256);
  for (std::size_t i = 0; i < glyphs.pixels.size(); ++i) {
    // 37 is odd, so 256 consecutive texels take each alpha from 0 to 255 once.
    const auto a = static_cast<std::uint8_t>((i * 37) % 256);
    glyphs.pixels[i] = {a, a, a, a};
  }
  s.first_delta.set.push_back({atlas, {glyphs, {}, std::nullopt}});
  const ui::Rect all{{0, 0}, {width, height}};
  s.primitives.push_back(background_primitive(all, {24, 26, 30, 255}));
  std::mt19937 rng(17);
  // Ten primitives a round, a panel, a meter and eight glyphs, give 1 + 120 x 10 = 1,201 with the
  // background.
  for (int i = 0; i < 120; ++i) {
    // Width must exceed 120 and height 40, or the modulus is not positive. At width 1080, x is at
    // most 959, so a 110-pixel panel ends by 1069.
    const float x = static_cast<float>(rng() % static_cast<unsigned>(width - 120));
    const float y = static_cast<float>(rng() % static_cast<unsigned>(height - 40));
    const auto a = static_cast<std::uint8_t>(i % 3 == 0 ? 160 : 255);
    s.primitives.push_back(
        quad(all, {x, y}, {x + 110, y + 28}, {40, 44, static_cast<std::uint8_t>(a / 4), a}));
    ui::Mesh meter;
    meter.vertices = {{{x + 4, y + 4}, {0, 0}, {200, 40, 40, 255}},
                      {{x + 100, y + 4}, {0, 0}, {40, 200, 40, 255}},
                      {{x + 4, y + 24}, {0, 0}, {40, 40, 200, 255}}};
    meter.indices = {0, 1, 2};
    s.primitives.push_back({all, std::move(meter)});
    // Eight glyph quads at natural size.
    for (int g = 0; g < 8; ++g) {
      const float gx = x + 6 + 12.0f * static_cast<float>(g);
      // 21 cells of 12 texels take 252 of the atlas's 256 columns. For i = 2, g = 7 the cell is 23
      // % 21 = 2, so u is 24 / 256.
      const float u = static_cast<float>((i * 8 + g) % 21) * 12.0f / 256.0f;
      s.primitives.push_back(quad(all, {gx, y + 8}, {gx + 12, y + 24}, {230, 230, 230, 255}, atlas,
                                  {{u, 0}, {u + 12.0f / 256.0f, 16.0f / 256.0f}}));
    }
  }
  return s;
}

// Sums capacities rather than sizes, so it reports memory held by these four arrays, including
// unused room.
std::uint64_t cache_bytes(const Pipeline& p) {
  std::uint64_t bytes = 0;
  for (const auto& [digest, entry] : p.layer_cache) {
    bytes += entry.layer.pixels.capacity() * sizeof(Pixel) +
             entry.layer.tiles.capacity() * sizeof(std::uint32_t) +
             entry.identity.mesh.vertices.capacity() * sizeof(PreparedVertex) +
             entry.identity.mesh.indices.capacity() * sizeof(std::uint32_t);
  }
  return bytes;
}

// render_frame of the scene; argument 0 is the width (1080 or 1920, heights 680 and 1080),
// argument 1 the frame: 0 cold (a new pipeline), 1 unchanged, 2 one widget changed.
void BM_RenderFrame(benchmark::State& state) {
  const std::uint64_t w = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t h = w == 1920 ? 1080 : 680;
  const int mode = static_cast<int>(state.range(1));
  Scene scene = make_scene(static_cast<float>(w), static_cast<float>(h));
  std::vector<Pixel> pixels(w * h);
  const SurfaceBuffer target(pixels, w, h);
  Pipeline warm(true);
  // This untimed frame loads the textures and fills the cache. Modes 1 and 2 depend on it, as
  // their later frames pass an empty texture delta.
  render_frame(warm, target, scene.primitives, scene.first_delta, 1.0f);
  // The reference points into the vector, so primitives must not be added while it is in use.
  auto& widget = std::get<ui::Mesh>(scene.primitives[1].primitive);
  float shift = 0.0f;
  for (auto _ : state) {
    if (mode == 0) {
      // Construction and destruction are timed too, and a new pipeline needs the full texture
      // delta again.
      Pipeline cold(true);
      render_frame(cold, target, scene.primitives, scene.first_delta, 1.0f);
    } else {
      if (mode == 2) {
        shift = shift == 0.0f ? 1.0f : 0.0f;
        // The panel moves +1 on the first pass and -1 on the second, so it alternates between two
        // positions and never drifts.
        for (auto& v : widget.vertices) v.pos.x += shift == 0.0f ? -1.0f : 1.0f;
      }
      render_frame(warm, target, scene.primitives, {}, 1.0f);
    }
    benchmark::ClobberMemory();
  }
  // Reads the warm pipeline in all modes; for mode 0 that is the cache left by the single untimed
  // frame.
  state.counters["layer_cache_bytes"] = static_cast<double>(cache_bytes(warm));
  state.counters["primitives"] = static_cast<double>(scene.primitives.size());
}
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"width", "frame"})
    ->ArgsProduct({{1080, 1920}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
