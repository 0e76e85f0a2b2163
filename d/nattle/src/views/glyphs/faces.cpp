/*
 * Turns a mix bus parameter into a small picture: curves sampled at 49 points, a marker, a time or
 * just a kind. parameter_face is the cached way in: it looks in the context's memory under the
 * parameter id and, when the patch or rate differs, has build_parameter_face choose a builder by
 * id. The finished face is shared and immutable, and paint_face_glyph hands it to paint_glyph with
 * a box and a colour. Ids without a picture give null, which the painting step skips.
 */
#include "nattle/views/faces.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"
#include "nattle/views/memory_keys.h"
#include "ui/context.h"
#include "ui/memory.h"

namespace nattle::views {
namespace {

using fx::mixbus::Patch;
namespace mb = fx::mixbus;

// kLastPoint must stay one less than this. The glyph painter also assumes 49 samples and
// multiplies a marker by 48 to get its index.
constexpr std::size_t kFacePoints = 49;
constexpr float kLastPoint = 48.0f;
using Curve = std::array<float, kFacePoints>;

// Band faces: the picture spans at most five times the band frequency and stops
// just short of Nyquist; the low end sits a fifth of the band below, at least 20 Hz.
constexpr float kNyquistShare = 0.48f;
constexpr float kWindowAbove = 5.0f;
constexpr float kWindowBelow = 5.0f;
constexpr float kLowestHz = 20.0f;
constexpr float kLowCutBandHz = 65.0f;
constexpr float kAirBandHz = 8700.0f;
constexpr float kCurveTop = 0.045f;
constexpr float kCurveBottom = 0.96f;

// A curve point is rest - db_step * dB, and smaller means higher on screen. With kBandLook a 6 dB
// boost lands at 0.5 - 0.276 = 0.224; with kLowCutLook a 12 dB cut lands at 0.16 + 0.312 = 0.472.
struct BandLook {
  float rest;     // the curve's position at 0 dB
  float db_step;  // per dB, upwards
};
constexpr BandLook kBandLook{0.5f, 0.046f};
constexpr BandLook kLowCutLook{0.16f, 0.026f};

// Contour faces: 2.5 octaves either side of the band centre.
constexpr std::array<float, 3> kContourCentreHz{85.0f, 330.0f, 4400.0f};
constexpr float kContourOctaves = 5.0f;
constexpr float kContourRest = 0.14f;
constexpr float kContourDbStep = 0.075f;
constexpr float kContourTop = 0.06f;
constexpr float kContourBottom = 0.94f;
constexpr float kFullCut = 100.0f;

constexpr float kRatioMarker = 0.38f;
constexpr float kFull = 100.0f;
// The level of the test sine behind the saturation face (the analysis default).
constexpr float kSaturationLevelDb = -9.0f;

// Low cut and air use fixed reference frequencies. An id that is not listed also falls through to
// the air frequency.
float band_frequency(unsigned id, const Patch& patch) {
  switch (id) {
    case mb::kLowCut:
      return kLowCutBandHz;
    case mb::kBass:
      return patch.param(mb::kBassFrequency);
    case mb::kBody:
      return patch.param(mb::kBodyFrequency);
    case mb::kPresence:
      return patch.param(mb::kPresenceFrequency);
    default:
      return kAirBandHz;
  }
}

// Samples the band's response at its current value (a), minimum (b) and maximum (c), at
// frequencies spaced evenly on a logarithmic scale. The painter fans faint curves from b to c and
// draws a on top.
ParameterGlyph band_face(unsigned id, const Patch& patch, float rate) {
  const float e = band_frequency(id, patch);
  const auto [lo, hi] = band_face_window(id, patch, rate);
  Curve frequencies{};
  for (std::size_t j = 0; j < kFacePoints; ++j)
    frequencies[j] = lo * std::pow(hi / lo, static_cast<float>(j) / kLastPoint);

  // Starting from the default patch and copying just the amount and the three frequencies keeps
  // the current settings of the other bands out of this curve.
  Patch shape = Patch::default_patch();
  for (unsigned copied :
       {mb::kAmount, mb::kBassFrequency, mb::kBodyFrequency, mb::kPresenceFrequency})
    shape.set_param(copied, patch.param(copied));
  const mb::ParamInfo info = param_entry(id);
  const BandLook look = id == mb::kLowCut ? kLowCutLook : kBandLook;
  auto curve_at = [&](float value) {
    shape.set_param(id, value);
    // tone_response_db reads frequencies and leaves decibels in the same array, so it gets a copy;
    // the frequencies are needed again for the next value.
    Curve db = frequencies;
    mb::tone_response_db(shape, rate, db);
    std::vector<float> y(kFacePoints);
    for (std::size_t j = 0; j < kFacePoints; ++j)
      y[j] = std::clamp(look.rest - look.db_step * db[j], kCurveTop, kCurveBottom);
    return y;
  };
  ParameterGlyph face;
  face.kind = GlyphKind::BandResponse;
  face.a = curve_at(patch.param(id));
  face.b = curve_at(info.min);
  face.c = curve_at(info.max);
  // The low cut value is itself a frequency, so its marker moves with it, while the other bands
  // mark their band frequency. The 20 Hz floor keeps a setting of zero out of the logarithm. In a
  // window of 20 to 325 Hz, 80 Hz gives log 4 / log 16.25, about 0.50.
  const float marked = id == mb::kLowCut ? std::max(patch.param(id), kLowestHz) : e;
  const float marker = std::log(marked / lo) / std::log(hi / lo);
  // A rate or value that is not finite would leave no place to mark: the left edge.
  face.marker = std::isfinite(marker) ? std::clamp(marker, 0.0f, 1.0f) : 0.0f;
  return face;
}

ParameterGlyph contour_face(unsigned id, const Patch& patch, float rate) {
  // Needs the three contour ids to be consecutive and in the order of kContourCentreHz.
  // build_parameter_face sends just those three here, which keeps the index within 0..2.
  const unsigned band = id - mb::kBassControl;
  Curve frequencies{};
  // Offsets run from -2.5 to +2.5 octaves, so the 85 Hz band spans about 15 to 481 Hz. Step 24 is
  // the centre itself, hence the fixed marker of 0.5.
  for (std::size_t i = 0; i < kFacePoints; ++i)
    frequencies[i] = kContourCentreHz[band] *
                     std::exp2((static_cast<float>(i) / kLastPoint - 0.5f) * kContourOctaves);
  auto curve_at = [&](float value) {
    Patch cut = patch;
    cut.set_param(id, value);
    std::array<float, 3> depths = mb::contour_depth_db(cut);
    // Zeroing the other two depths leaves the response of this band alone, whatever the patch sets
    // for them.
    for (unsigned other = 0; other < depths.size(); ++other)
      if (other != band) depths[other] = 0.0f;
    Curve db = frequencies;
    mb::contour_response_db(depths, rate, db);
    std::vector<float> y(kFacePoints);
    for (std::size_t i = 0; i < kFacePoints; ++i)
      y[i] = std::clamp(kContourRest - kContourDbStep * db[i], kContourTop, kContourBottom);
    return y;
  };
  ParameterGlyph face;
  face.kind = GlyphKind::BandResponse;
  face.a = curve_at(patch.param(id));
  // The flat line stands for no cut, so the family fans from it down to the full cut in c.
  face.b.assign(kFacePoints, kContourRest);
  face.c = curve_at(kFullCut);
  face.marker = 0.5f;
  return face;
}

Curve evenly_spread() {
  Curve x{};
  for (std::size_t i = 0; i < kFacePoints; ++i) x[i] = static_cast<float>(i) / kLastPoint;
  return x;
}

// Amount and mix are forced to 100 on a copy, so the picture does not flatten when those two are
// turned down. static_compression_curve puts the threshold at 0.38 of the width, the same number
// as kRatioMarker; change both together.
ParameterGlyph ratio_face(const Patch& patch) {
  Patch curve = patch;
  curve.set_param(mb::kAmount, kFull);
  curve.set_param(mb::kCompressionMix, kFull);
  const Curve inputs = evenly_spread();
  const auto transfer = static_compression_curve(inputs, curve.param(mb::kThreshold), curve);
  ParameterGlyph face;
  face.kind = GlyphKind::Ratio;
  face.a.assign(inputs.begin(), inputs.end());
  face.b.assign(transfer.begin(), transfer.end());
  face.marker = kRatioMarker;
  return face;
}

// Three bumps of a level over time, as a drum bus might show them.
Curve three_bump_shape() {
  struct Bump {
    float gain, centre, spread;
  };
  // The floor keeps the level above zero, because compressed_envelope takes its logarithm. The
  // tallest bump peaks near 0.04 + 0.89 + 0.05 = 0.98, just under 1.
  constexpr float kFloor = 0.04f;
  constexpr std::array<Bump, 3> kBumps{
      {{0.89f, 0.23f, 0.106f}, {0.26f, 0.44f, 0.16f}, {0.57f, 0.71f, 0.094f}}};
  Curve s{};
  for (std::size_t i = 0; i < kFacePoints; ++i) {
    const float x = static_cast<float>(i) / kLastPoint;
    float v = kFloor;
    for (const Bump& bump : kBumps) {
      const float u = (x - bump.centre) / bump.spread;
      v += bump.gain * std::exp(-u * u);
    }
    s[i] = v;
  }
  return s;
}

// Unlike ratio_face, this passes the patch on as it is, with its own amount and mix.
ParameterGlyph compression_mix_face(const Patch& patch) {
  const Curve shape = three_bump_shape();
  const auto after = compressed_envelope(shape, patch);
  ParameterGlyph face;
  face.kind = GlyphKind::CompressionMix;
  face.a.assign(shape.begin(), shape.end());
  face.b.assign(after.begin(), after.end());
  return face;
}

ParameterGlyph saturation_face(const Patch& patch, float rate) {
  const mb::ColourHarmonics preview = mb::colour_harmonics(patch, rate, kSaturationLevelDb);
  ParameterGlyph face;
  face.kind = GlyphKind::Saturation;
  face.a.assign(preview.input.begin(), preview.input.end());
  face.b.assign(preview.output.begin(), preview.output.end());
  return face;
}

// The painter uses time / reference_time, so with the parameter's maximum as reference the ratio
// is at most 1 for a value in range. The flag picks one of two mirrored drawings and is 1 for
// attack alone.
ParameterGlyph time_face(unsigned id, const Patch& patch) {
  ParameterGlyph face;
  face.kind = GlyphKind::TimeConstant;
  face.flag = id == mb::kAttack ? 1 : 0;
  face.time = patch.param(id);
  face.reference_time = param_entry(id).max;
  return face;
}

// Carries no samples: these pictures are computed from the value given to paint_glyph.
ParameterGlyph stereo_face(GlyphKind kind) {
  ParameterGlyph face;
  face.kind = kind;
  return face;
}

}  // namespace

// Holding the low end to half the high end keeps hi / lo at 2 or more for a positive rate, so the
// marker never divides by log 1. Air at 48 kHz gets hi = min(23040, 43500) = 23040 and lo =
// min(11520, 1740) = 1740.
FaceWindow band_face_window(unsigned id, const Patch& patch, float rate) noexcept {
  const float e = band_frequency(id, patch);
  const float hi = std::min(kNyquistShare * rate, kWindowAbove * e);
  return {std::min(0.5f * hi, std::max(e / kWindowBelow, kLowestHz)), hi};
}

fx::mixbus::ParamInfo param_entry(unsigned id) noexcept {
  return mb::param_info(id);
}

ParameterFace build_parameter_face(unsigned id, const Patch& patch, float rate) {
  auto share = [](ParameterGlyph face) {
    return std::make_shared<const ParameterGlyph>(std::move(face));
  };
  switch (id) {
    case mb::kLowCut:
    case mb::kBass:
    case mb::kBody:
    case mb::kPresence:
    case mb::kAir:
      return share(band_face(id, patch, rate));
    case mb::kBassControl:
    case mb::kLowMidControl:
    case mb::kHarshnessControl:
      return share(contour_face(id, patch, rate));
    case mb::kRatio:
      return share(ratio_face(patch));
    case mb::kAttack:
    case mb::kRelease:
    case mb::kLimiterRelease:
      return share(time_face(id, patch));
    case mb::kCompressionMix:
      return share(compression_mix_face(patch));
    case mb::kSaturationMix:
      return share(saturation_face(patch, rate));
    case mb::kWidth:
      return share(stereo_face(GlyphKind::Width));
    case mb::kBalance:
      return share(stereo_face(GlyphKind::Balance));
    case mb::kStereoLink:
      return share(stereo_face(GlyphKind::StereoLink));
    default:
      return nullptr;
  }
}

// Keeps one entry per parameter id. The whole patch is compared, so a change to an unrelated
// parameter also rebuilds the face. A null face is cached like the rest.
ParameterFace parameter_face(ui::Context& ctx, unsigned id, const Patch& patch, float rate) {
  const ui::Id key = ui::Id::from(keys::kParameterFace).with("parameter", id);
  ui::Memory& memory = ctx.memory();
  if (auto entry = memory.read<FaceCacheEntry>(key);
      entry && entry->patch == patch && entry->rate == rate)
    return entry->face;
  ParameterFace face = build_parameter_face(id, patch, rate);
  memory.write(key, FaceCacheEntry{patch, rate, face});
  return face;
}

ui::Color32 face_glyph_colour(ui::Color32 base, ui::Color32 text, bool highlighted) noexcept {
  constexpr float kTowardText = 0.35f;
  return highlighted ? base.lerp_to(text, kTowardText) : base;
}

// The value affects width, balance and stereo link; the other kinds are drawn entirely from the
// face.
void paint_face_glyph(const ParameterFace& face, const ui::Painter& painter, ui::Rect control,
                      const EditorPalette& palette, ui::Color32 colour, bool highlighted,
                      float value) {
  if (!face) return;
  const ui::Color32 glyph_colour = face_glyph_colour(colour, palette[kPaletteText], highlighted);
  paint_glyph(GlyphCanvas{&painter, glyph_box(control), glyph_colour}, *face, value);
}

}  // namespace nattle::views
