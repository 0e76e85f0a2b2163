#pragma once
// Draws the toolkit's frames with OpenGL 3.3 core: applies a frame's texture changes,
// draws its clipped meshes with premultiplied-alpha blending, runs paint callbacks and
// frees textures afterwards. Needs a current OpenGL 3.3 context; no GL header here.
//
// [ui thread] The thread whose OpenGL context is current.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "ui/frame_output.h"
#include "ui/platform_output.h"
#include "ui/texture.h"

namespace ui::gl {

enum class GlError : std::uint8_t {
  shader_failed,  // the driver refused to compile or link the shaders
};
std::string_view error_text(GlError e);

class GlRenderer {
 public:
  // Compiles the shaders and makes the buffers in the current context.
  static std::expected<std::unique_ptr<GlRenderer>, GlError> create();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws one frame into the bound framebuffer of size_px physical pixels, after
  // clearing it to `clear` (premultiplied).
  void paint(const FrameOutput& frame, std::uint32_t width_px, std::uint32_t height_px,
             Color32 clear = Color32::black());
  // The bound framebuffer's pixels, top row first (for screenshots).
  ColorImage read_pixels(std::uint32_t width_px, std::uint32_t height_px) const;
  // Textures the renderer holds now (managed ones from texture changes).
  std::size_t texture_count() const;

  struct Impl;

 private:
  GlRenderer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::gl
