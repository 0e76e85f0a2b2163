/*
 * Turns a frame's texture changes and clipped primitives into OpenGL calls. Creation builds the
 * shader program and records the vertex layout in a vertex array; painting then uploads textures,
 * clears, draws the primitives in order and frees textures last. The GL names and the map from
 * texture ids to GL textures live in one private struct, whose destructor deletes them. The same
 * context therefore has to be current for creating, painting and destroying.
 */
#include "ui_gl/gl_renderer.h"

// Must come before the GL headers, or glext.h leaves the functions for shaders and buffers
// undeclared.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ui::gl {

std::string_view error_text(GlError e) {
  switch (e) {
    case GlError::shader_failed:
      return "the OpenGL shaders could not be built";
  }
  return "unknown OpenGL error";
}

namespace {

// Maps points with y down to clip space with y up: on a 200 x 100 screen, (0, 0) goes to (-1, 1)
// and (200, 100) to (1, -1).
constexpr const char* kVertexShader = R"(#version 330 core
uniform vec2 u_screen_size;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
  gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0,
                     1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
}
)";

// Colours and texels are premultiplied: the product is too.
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 f_color;
void main() {
  f_color = v_color * texture(u_texture, v_uv);
}
)";

// Returns 0 on failure, which is not a valid shader name, so callers can test the result directly.
// On success the caller has to delete the shader.
GLuint compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLint gl_filter(TextureFilter f) {
  return f == TextureFilter::nearest ? GL_NEAREST : GL_LINEAR;
}
// GL packs two choices into one value: the first part filters within a mip level, the second picks
// between levels. Linear minification with nearest mipmaps gives GL_LINEAR_MIPMAP_NEAREST.
GLint gl_min_filter(const SampleOptions& o) {
  if (o.mipmap == MipmapMode::none) return gl_filter(o.minification);
  const bool near = o.minification == TextureFilter::nearest;
  if (o.mipmap == MipmapMode::nearest)
    return near ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
  return near ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
}
GLint gl_wrap(TextureWrap w) {
  switch (w) {
    case TextureWrap::repeat:
      return GL_REPEAT;
    case TextureWrap::mirrored_repeat:
      return GL_MIRRORED_REPEAT;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// The size is that of the last whole image and bounds later patches. Name 0 means that no GL
// texture has been generated yet.
struct GlTexture {
  GLuint name = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace

struct GlRenderer::Impl {
  GLuint program = 0;
  GLint u_screen_size = -1;
  GLint u_texture = -1;
  GLuint vao = 0, vbo = 0, ebo = 0;
  std::unordered_map<TextureId, GlTexture, TextureIdHash> textures;

  // The zero checks let this run on a half-built renderer, as when creation stops after a failed
  // link.
  ~Impl() {
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
  }

  void apply(const TextureId& id, const ImageDelta& d) {
    // A malformed image is dropped before the map is touched, so an existing texture keeps its
    // contents.
    if (!d.image.is_well_formed()) return;
    // Inserts an entry with name 0 when the id is new, which is how the next line recognises a
    // first use.
    GlTexture& t = textures[id];
    const bool created = t.name == 0;
    if (created) glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Filter and wrap modes belong to the texture object, so a patch brings its own options for
    // the whole texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(d.options.magnification));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_min_filter(d.options));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(d.options.wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(d.options.wrap));
    const auto w = static_cast<GLsizei>(d.image.width), h = static_cast<GLsizei>(d.image.height);
    if (d.pos) {
      // A patch must lie inside a texture we have.
      if (created || d.pos->first + d.image.width > t.width ||
          d.pos->second + d.image.height > t.height)
        return;
      glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(d.pos->first),
                      static_cast<GLint>(d.pos->second), w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                      d.image.pixels.data());
    } else {
      // Allocates the storage anew, so a whole image may change the texture's size.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   d.image.pixels.data());
      t.width = d.image.width;
      t.height = d.image.height;
    }
    // Smaller levels are computed from level 0, so they must be rebuilt after each upload, or a
    // shrunken texture would still show old pixels.
    if (d.options.mipmap != MipmapMode::none) glGenerateMipmap(GL_TEXTURE_2D);
  }

  // Sets all the state that drawing relies on except the scissor box, which is set for each
  // primitive.
  void setup_state(std::uint32_t w, std::uint32_t h, float ppp) {
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colours are already multiplied by alpha, so the source factor is one. The alpha channel
    // gathers coverage: 0.5 over 0.5 gives 0.5 x (1 - 0.5) + 0.5 = 0.75.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program);
    // Vertices are in points, so the size is too: 2160 pixels at 2 pixels per point are 1080.
    // Uniforms go to the program in use, hence the order.
    glUniform2f(u_screen_size, static_cast<float>(w) / ppp, static_cast<float>(h) / ppp);
    glUniform1i(u_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // This binding is stored in the vertex array, so the array has to be bound first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

std::expected<std::unique_ptr<GlRenderer>, GlError> GlRenderer::create() {
  std::unique_ptr<GlRenderer> r(new GlRenderer());
  Impl& m = *r->impl_;
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  // One of the two may have compiled, so each is deleted on its own.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return std::unexpected(GlError::shader_failed);
  }
  m.program = glCreateProgram();
  glAttachShader(m.program, vs);
  glAttachShader(m.program, fs);
  glLinkProgram(m.program);
  // Attached shaders are just marked here; GL keeps them until the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(m.program, GL_LINK_STATUS, &ok);
  // Leaving early destroys r, and with it the program.
  if (!ok) return std::unexpected(GlError::shader_failed);
  m.u_screen_size = glGetUniformLocation(m.program, "u_screen_size");
  m.u_texture = glGetUniformLocation(m.program, "u_texture");
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ebo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  // Records the buffer bound to GL_ARRAY_BUFFER at this moment, so painting can refill that buffer
  // without describing the layout again.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  return r;
}

void GlRenderer::paint(const FrameOutput& frame, std::uint32_t w, std::uint32_t h, Color32 clear) {
  Impl& m = *impl_;
  // Uploads come first because this frame's meshes may use the new textures.
  for (const auto& [id, delta] : frame.textures.set) m.apply(id, delta);
  // Zero, negative or non-finite scales fall back to 1, since the scale is used as a divisor.
  const float ppp = std::isfinite(frame.pixels_per_point) && frame.pixels_per_point > 0.0f
                        ? frame.pixels_per_point
                        : 1.0f;
  // Clearing obeys the scissor test; left on, it would clear just the last box.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  m.setup_state(w, h, ppp);
  auto scissor = [&](const Rect& clip) {
    // Points to pixels, rounded outwards a little less than a pixel, y flipped.
    const float x0 = std::clamp(std::round(clip.min.x * ppp), 0.0f, static_cast<float>(w));
    const float y0 = std::clamp(std::round(clip.min.y * ppp), 0.0f, static_cast<float>(h));
    // Bounding x1 below by x0 keeps the width from going negative, which glScissor rejects; an
    // inverted clip becomes empty instead.
    const float x1 = std::clamp(std::round(clip.max.x * ppp), x0, static_cast<float>(w));
    const float y1 = std::clamp(std::round(clip.max.y * ppp), y0, static_cast<float>(h));
    // GL counts from the bottom: in a framebuffer 100 high, rows 10 to 30 from the top start at
    // 100 - 30 = 70.
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(h) - y1),
              static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
    // False for an empty box, so the caller can skip the primitive.
    return x1 > x0 && y1 > y0;
  };
  // List order is paint order: later primitives cover earlier ones.
  for (const ClippedPrimitive& p : frame.primitives) {
    if (const Mesh* mesh = std::get_if<Mesh>(&p.primitive)) {
      if (mesh->is_empty() || !scissor(p.clip_rect)) continue;
      auto it = m.textures.find(mesh->texture_id);
      if (it == m.textures.end()) continue;
      glBindTexture(GL_TEXTURE_2D, it->second.name);
      // Replaces the whole buffer for each mesh, so the driver can supply fresh storage while
      // earlier draws still read the old one.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(Vertex)),
                   mesh->vertices.data(), GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                   mesh->indices.data(), GL_STREAM_DRAW);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->indices.size()), GL_UNSIGNED_INT,
                     nullptr);
    } else if (const auto* cb = std::get_if<PaintCallback>(&p.primitive)) {
      if (!cb->callback || !scissor(p.clip_rect)) continue;
      const Rect vp = cb->rect;
      // Makes the callback's rectangle its whole clip space, with y flipped as for the scissor
      // box, which still cuts the drawing to the clip rectangle.
      glViewport(static_cast<GLint>(std::round(vp.min.x * ppp)),
                 static_cast<GLint>(std::round(static_cast<float>(h) - vp.max.y * ppp)),
                 static_cast<GLsizei>(std::round(vp.width() * ppp)),
                 static_cast<GLsizei>(std::round(vp.height() * ppp)));
      cb->callback(PaintCallbackInfo{vp, p.clip_rect, ppp,
                                     Vec2{static_cast<float>(w), static_cast<float>(h)}});
      m.setup_state(w, h, ppp);  // the callback may have changed anything
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  // Freed last, since meshes of this same frame may still have drawn with these textures; unknown
  // ids are skipped.
  for (const TextureId& id : frame.textures.free) {
    auto it = m.textures.find(id);
    if (it == m.textures.end()) continue;
    glDeleteTextures(1, &it->second.name);
    m.textures.erase(it);
  }
}

ColorImage GlRenderer::read_pixels(std::uint32_t w, std::uint32_t h) const {
  ColorImage img(w, h);
  if (w == 0 || h == 0) return img;
  std::vector<Color32> raw(static_cast<std::size_t>(w) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
               raw.data());
  // GL returns the bottom row first, so the rows are reversed: with three rows, output row 0 comes
  // from raw row 2.
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(&raw[static_cast<std::size_t>(h - 1 - y) * w], w,
                &img.pixels[static_cast<std::size_t>(y) * w]);
  return img;
}

std::size_t GlRenderer::texture_count() const {
  return impl_->textures.size();
}

}  // namespace ui::gl
