/*
 * Turns a frame's primitives into pixels with a rasterizer created for each call, and encodes such
 * pixels as a PNG file.
 */
#include "support/frame_pixels.h"

#include "base/atomic_file.h"
#include "png_encode.h"
#include "raster/pipeline.h"
#include "testing/pictures.h"

namespace ostrel::testing {

FramePixels render_frame_pixels(const ui::FrameOutput& output, std::uint32_t width,
                                std::uint32_t height, std::optional<ui::Color32> background) {
  std::vector<ui::ClippedPrimitive> primitives;
  const float ppp = output.pixels_per_point;
  if (background) {
    // Primitive rectangles are in points, so the pixel size is divided by the scale: 400 pixels at
    // 2 pixels per point give a 200-point rectangle. It goes in before the frame's own primitives
    // to be painted beneath them.
    primitives.push_back(raster::background_primitive(
        {{0.0f, 0.0f}, {static_cast<float>(width) / ppp, static_cast<float>(height) / ppp}},
        *background));
  }
  primitives.insert(primitives.end(), output.primitives.begin(), output.primitives.end());
  raster::Pipeline pipeline(false);
  raster::run_pipeline(pipeline, width, height, primitives, output.textures, ppp);
  return {width, height, {pipeline.image.begin(), pipeline.image.end()}};
}

bool write_frame_png(const FramePixels& frame, const std::filesystem::path& path) {
  pictures::PngImage image = pictures::rgba_png(frame.width, frame.height, frame.pixels);
  image.compression = 1;  // pictures to look at, not to ship
  const auto bytes = pictures::encode_png(image);
  const std::filesystem::path target =
      path.is_relative() ? testing_support::picture_path(path) : path;
  // The check of `bytes` comes first, so a failed encoding returns false without being
  // dereferenced.
  return bytes && base::write_file_atomically(target, *bytes).has_value();
}

}  // namespace ostrel::testing
