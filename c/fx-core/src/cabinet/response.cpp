/*
 * Builds a cabinet impulse response from a table of models. An impulse with a few early
 * reflections is laid out in time, run through the model's filters one after another, and then
 * normalised. The result carries the rate it was really made for, and several responses can be
 * averaged into one impulse.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/saturate.h"
#include "cabinet/models.h"
#include "fx/biquad.h"
#include "fx/cabinet_response.h"

namespace fx {

namespace {

enum class Kind : std::uint8_t { LowPass, HighPass, Peak };

struct Section {
  Kind kind;
  float frequency_hz;
  float gain_db;  // peaks only
  float q;
};

// A scaled copy of the impulse; a negative gain flips its sign.
struct Reflection {
  float delay_ms;
  float gain;
};

// One row of the table: the response length in seconds, the echoes, and the filters in running
// order.
struct Model {
  float duration_s;
  std::vector<Reflection> reflections;
  std::vector<Section> sections;
};

Section lp(float f, float q) {
  return {Kind::LowPass, f, 0.0f, q};
}
Section hp(float f, float q) {
  return {Kind::HighPass, f, 0.0f, q};
}
Section pk(float f, float g, float q) {
  return {Kind::Peak, f, g, q};
}

// The model number is the index into this table, so moving a row changes what a stored number
// selects. The table is built on the first call, which allocates, and is shared read-only
// afterwards.
const std::array<Model, kCabinetModels>& models() {
  static const std::array<Model, kCabinetModels> table = {{
      {0.045f,
       {{0.31f, 0.22f}, {0.83f, -0.14f}, {1.9f, 0.08f}},
       {lp(4600, 0.9f), lp(5400, 0.7f), hp(88, 0.85f), pk(140, 2.5f, 0.9f), pk(800, -2, 1.1f),
        pk(2400, 3, 1.2f), pk(3800, -2.5f, 2.4f)}},
      {0.05f,
       {{0.4f, 0.2f}, {1.1f, -0.12f}, {2.3f, 0.07f}},
       {lp(4200, 1.05f), lp(4900, 0.7f), hp(96, 0.8f), pk(125, 2, 0.9f), pk(480, -1.5f, 1.0f),
        pk(1600, 2.5f, 1.1f), pk(3000, 1.5f, 1.6f), pk(4100, -3, 2.2f)}},
      {0.055f,
       {{0.5f, 0.24f}, {1.4f, -0.16f}, {2.9f, 0.1f}, {4.6f, -0.06f}},
       {lp(5600, 0.8f), hp(112, 0.75f), pk(190, 1.5f, 1.0f), pk(1100, -1.5f, 1.2f),
        pk(2600, 3, 1.25f), pk(4300, 1.5f, 2.0f)}},
      {0.04f,
       {{0.35f, 0.18f}, {0.95f, -0.1f}, {2.0f, 0.06f}},
       {lp(5800, 0.72f), hp(90, 0.85f), pk(420, -1.8f, 1.1f), pk(760, -2, 1.0f),
        pk(3200, 2.8f, 1.35f), pk(4600, 1.5f, 2.0f)}},
      {0.05f,
       {{0.45f, 0.2f}, {1.25f, -0.12f}, {2.5f, 0.08f}},
       {lp(4400, 0.85f), hp(74, 0.8f), pk(110, 2, 0.8f), pk(420, 1, 1.0f), pk(900, 1.5f, 1.05f),
        pk(2700, 1.5f, 1.3f), pk(3700, -2, 2.0f)}},
      {0.06f,
       {{0.6f, 0.22f}, {1.7f, -0.1f}, {3.4f, 0.08f}},
       {lp(3400, 1.0f), lp(4100, 0.7f), hp(62, 0.8f), pk(150, 2.5f, 0.85f), pk(700, -1, 1.0f),
        pk(1800, 1, 1.2f)}},
      {0.025f,
       {{0.22f, 0.3f}, {0.65f, -0.2f}},
       {hp(165, 1.2f), lp(3100, 1.3f), pk(640, 3.5f, 1.4f), pk(1400, 2, 1.5f), pk(2500, -2, 1.8f)}},
      {0.02f, {{0.2f, 0.06f}}, {hp(70, 0.7f), lp(6800, 0.7f), pk(3000, 1, 1.5f)}},
  }};
  return table;
}

Biquad design(const Section& s, float rate) {
  // Keeps the design frequency below half the sample rate. At 8000 Hz the limit is 3600, so a 4600
  // Hz low-pass is designed at 3600 Hz.
  const float f = std::min(s.frequency_hz, 0.45f * rate);
  switch (s.kind) {
    case Kind::LowPass:
      return Biquad::low_pass(f, rate, s.q);
    case Kind::HighPass:
      return Biquad::high_pass(f, rate, s.q);
    case Kind::Peak:
      break;
  }
  return Biquad::peaking(f, s.gain_db, rate, s.q);
}

}  // namespace

namespace cabinet_detail {

// A model number outside the table falls back to model 0, here and in sections, so both steps
// agree on the row.
std::vector<float> excitation(std::uint8_t model, float rate) {
  const Model& m = models()[model < kCabinetModels ? model : 0];
  // A 0.045 s model at 48000 Hz gives 2160 samples. The floor of 64 also guarantees that h[0] and
  // n - 1 below are valid.
  const std::size_t n =
      std::max<std::size_t>(64, base::saturating_round<std::size_t>(m.duration_s * rate));
  std::vector<float> h(n, 0.0f);
  h[0] = 1.0f;
  for (const Reflection& reflection : m.reflections) {
    // 0.31 ms at 48000 Hz is 14.88 samples and lands on index 15. A delay beyond the end is moved
    // to the last sample.
    const std::size_t at =
        std::min(base::saturating_round<std::size_t>(reflection.delay_ms * rate / 1000.0f), n - 1);
    // Added, not assigned: at low rates two reflections can round to the same index, or one to
    // index 0 where the unit impulse sits.
    h[at] += reflection.gain;
  }
  return h;
}

std::vector<Biquad> sections(std::uint8_t model, float rate) {
  std::vector<Biquad> designed;
  for (const Section& s : models()[model < kCabinetModels ? model : 0].sections) {
    designed.push_back(design(s, rate));
  }
  return designed;
}

}  // namespace cabinet_detail

// Rates below 8000 are raised, and the raised rate is the one stored in the result, so a caller
// has to read sample_rate back instead of assuming the rate it asked for.
CabinetResponse synthesize_cabinet(std::uint8_t model, std::uint32_t sample_rate) {
  const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 8000);
  const float r = static_cast<float>(rate);
  std::vector<float> h = cabinet_detail::excitation(model, r);
  // Each section filters the whole impulse before the next one starts. The sections are freshly
  // designed on every call, so no filter memory carries over from an earlier synthesis.
  for (Biquad& section : cabinet_detail::sections(model, r)) {
    for (float& x : h) x = section.process(x);
  }
  normalize_cabinet_impulse(h, rate);
  CabinetResponse response;
  response.responses.push_back(std::move(h));
  response.sample_rate = rate;
  return response;
}

// The first response sets the length. A shorter one counts as zero past its end because the
// divisor is still the number of responses: {1, 1} and {1} average to {1, 0.5}.
std::vector<float> CabinetResponse::mean_impulse() const {
  if (responses.empty() || responses.front().empty()) return {};
  const std::size_t length = responses.front().size();
  std::vector<float> mean(length, 0.0f);
  for (std::size_t k = 0; k < responses.size(); ++k) {
    const auto& response = responses[k];
    // Checked before adding, because mean has room for only length values.
    if (response.size() > length) {
      char what[128];
      std::snprintf(what, sizeof what,
                    "cabinet response %zu holds %zu samples, the first %zu: out-of-range index", k,
                    response.size(), length);
      base::fail_invariant(what);
    }
    for (std::size_t i = 0; i < response.size(); ++i) mean[i] += response[i];
  }
  const float scale = 1.0f / static_cast<float>(responses.size());
  for (float& v : mean) v *= scale;
  return mean;
}

}  // namespace fx
