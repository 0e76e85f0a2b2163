/*
 * Holds the factory presets and the operations on a patch: building it from a recipe, setting
 * parameters, testing it, copying a section and blending two patches. A patch keeps continuous
 * values and switches in separate arrays under one run of ids, with the switches following from
 * kValueCount on. Ranges and defaults come from the parameter table, and the setters pass input
 * through its sanitising, the same test that is_clean applies. Blending works on normalised
 * values, with one template serving both the plain and the memoised version.
 */
#include "fx/mixbus/patch.h"

#include <cmath>

#include "base/invariant.h"
#include "mixbus/stage_math.h"

namespace fx::mixbus {

namespace {

// Each factory group of six shares one column of these rows.
struct ProfileRow {
  // One parameter and its setting in the twelve profiles; a recipe's profile number picks the
  // column.
  unsigned id;
  float column[12];
};

// from_recipe stores these numbers without clamping, so an entry must lie within its parameter's
// range; otherwise is_clean turns the patch down and MixChain::set_patch ignores it. Units are
// those of the parameter table: profile 0 means 2 ms hold, 96 ms limiter release and a 22 Hz low
// cut.
constexpr ProfileRow kProfiles[] = {
    {kHold, {2, 4, 3, 4, 2, 1, 6, 4, 1, 3, 1, 2}},
    {kLimiterRelease, {96, 145, 70, 118, 145, 210, 265, 84, 220, 110, 65, 120}},
    {kMonoBass, {78, 84, 124, 110, 72, 45, 30, 105, 0, 90, 90, 0}},
    {kSidechainLowCut, {95, 100, 145, 155, 112, 70, 95, 135, 65, 120, 73, 90}},
    {kPresenceFrequency, {2900, 2300, 3700, 2200, 2700, 3200, 1600, 4100, 2600, 3200, 4600, 3500}},
    {kBodyFrequency, {330, 425, 260, 190, 390, 480, 290, 340, 550, 360, 380, 300}},
    {kBassFrequency, {102, 118, 68, 57, 82, 135, 68, 91, 120, 75, 86, 100}},
    {kLowCut, {22, 25, 23, 20, 21, 28, 0, 29, 0, 22, 24, 0}},
};

// Bass, body, presence, air, ratio and gain are in tenths, the other settings in whole units. Silk
// Radio therefore has 1.7 dB bass, -2.1 dB body, a ratio of 2 and 7.5 dB gain, but a threshold of
// -21 dB and an attack of 28 ms. The fields are positional, so a swapped pair of numbers still
// compiles.
constexpr FactoryRecipe kRecipes[kFactoryCount] = {
    // name, bass, body, presence, air, width, transients, threshold, ratio, attack,
    // release, compression mix, bass / low-mid / harshness control, drive, asymmetry,
    // saturation mix, gain, profile
    {"Silk Radio", 17, -21, 12, 30, 126, 17, -21, 20, 28, 145, 58, 26, 29, 36, 9, 28, 20, 75, 0},
    {"Velvet Hook", 27, 13, -12, -10, 97, -15, -26, 27, 8, 245, 69, 30, 10, 46, 15, 72, 46, 68, 0},
    {"Glass Chorus", -8, -24, 18, 38, 145, 14, -20, 16, 35, 120, 49, 20, 28, 44, 7, 8, 12, 61, 0},
    {"Lead Forward", -14, -11, 32, 13, 87, 8, -24, 24, 16, 190, 69, 26, 32, 42, 10, 34, 25, 72, 0},
    {"Neon Heart", 32, -29, 16, 25, 128, 30, -25, 26, 22, 100, 75, 46, 40, 30, 14, 24, 30, 95, 0},
    {"Bedroom Tape", 10, 25, -12, -32, 80, -35, -26, 28, 9, 310, 72, 12, 10, 20, 19, 80, 60, 64, 0},
    {"Live Wire", 22, -15, 23, 9, 110, 42, -23, 26, 32, 163, 68, 30, 31, 36, 14, 30, 32, 79, 1},
    {"Open Road", 2, -18, 4, 28, 139, 19, -18, 16, 47, 220, 41, 14, 20, 32, 6, 42, 16, 47, 1},
    {"Garage Heat", 14, 29, 24, -20, 88, 8, -25, 35, 8, 105, 78, 24, 8, 30, 18, 65, 53, 82, 1},
    {"Stadium", 32, -26, 16, 22, 146, 44, -24, 28, 35, 240, 72, 44, 28, 46, 14, 20, 32, 87, 1},
    {"Clean Grit", -5, 8, 20, 3, 104, 10, -18, 19, 12, 148, 55, 36, 22, 49, 12, 45, 33, 37, 1},
    {"Faded Denim", 12, 16, -7, -18, 101, -14, -22, 20, 27, 315, 62, 20, 14, 31, 18, 83, 38, 41, 1},
    {"After Hours", 37, -26, 5, 24, 131, 31, -24, 25, 28, 136, 70, 49, 30, 30, 12, 22, 25, 94, 2},
    {"Chrome Kick", 12, -34, 22, 26, 109, 56, -24, 30, 32, 92, 76, 65, 38, 44, 14, 14, 26, 100, 2},
    {"Sunrise", 14, -18, 18, 40, 149, 20, -20, 19, 23, 155, 59, 38, 30, 40, 8, 30, 18, 79, 2},
    {"Basement", 39, 12, -13, -20, 98, 18, -25, 30, 19, 160, 76, 54, 32, 10, 16, 62, 45, 86, 2},
    {"Hard Reset", 18, -27, 24, 19, 121, 43, -27, 38, 12, 66, 82, 72, 35, 48, 18, 13, 39, 115, 2},
    {"Dub Space", 32, -4, -13, 4, 131, -10, -19, 17, 46, 320, 55, 40, 16, 18, 14, 58, 33, 48, 2},
    {"Low Rider", 44, -14, 6, 6, 113, 28, -23, 24, 37, 195, 65, 38, 28, 24, 12, 40, 31, 74, 3},
    {"Dusty Keys", 23, 23, -13, -46, 78, -32, -27, 34, 8, 240, 64, 16, 5, 42, 18, 88, 58, 70, 3},
    {"808 Pocket", 45, -30, 13, 16, 120, 44, -22, 27, 40, 142, 66, 60, 37, 34, 14, 32, 27, 86, 3},
    {"Rim Shot", -5, -13, 22, 21, 100, 48, -24, 35, 20, 95, 73, 35, 38, 38, 12, 25, 34, 44, 3},
    {"Night Cab", 18, 7, -15, -8, 127, -16, -21, 17, 12, 340, 62, 20, 15, 45, 11, 64, 36, 40, 3},
    {"Boom Bap", 8, 16, 14, -4, 87, 37, -27, 42, 19, 118, 68, 19, 20, 22, 16, 42, 42, 62, 3},
    {"Honey", 20, 14, -4, 7, 105, -12, -25, 21, 14, 300, 65, 22, 18, 38, 15, 72, 38, 60, 4},
    {"Satin Top", 6, -12, -12, 31, 134, 9, -20, 17, 34, 210, 51, 18, 28, 50, 8, 43, 21, 51, 4},
    {"Candlelight", 20, 12, -10, -12, 100, -24, -22, 21, 16, 295, 67, 32, 9, 46, 14, 78, 41, 42, 4},
    {"Pocket Brass", 5, -7, 17, 10, 110, 32, -21, 26, 33, 125, 65, 41, 33, 42, 10, 20, 24, 45, 4},
    {"Choir Lift", -8, -2, 14, 17, 135, -5, -25, 23, 27, 245, 52, 16, 18, 52, 8, 59, 20, 41, 4},
    {"Slow Jam", 25, -4, 2, 5, 118, -11, -27, 27, 17, 370, 77, 36, 22, 23, 13, 56, 30, 52, 4},
    {"Cedar", 11, 13, -12, 7, 97, -5, -23, 16, 36, 260, 47, 8, 12, 27, 10, 62, 27, 31, 5},
    {"Daylight", -13, -12, 15, 26, 122, 21, -17, 14, 45, 182, 34, 15, 26, 28, 4, 12, 7, 29, 5},
    {"Fingerstyle", 8, -13, 20, 7, 109, -12, -23, 16, 24, 176, 57, 21, 15, 40, 7, 35, 21, 34, 5},
    {"Room Pair", 1, 0, 0, 4, 134, 5, -16, 13, 57, 350, 22, 5, 10, 8, 3, 15, 4, 14, 5},
    {"Close Mic", -17, -6, 7, 2, 97, -3, -24, 21, 15, 210, 54, 43, 19, 36, 10, 41, 17, 31, 5},
    {"Porch", 7, 15, 5, -10, 102, 13, -22, 17, 32, 280, 50, 11, 16, 42, 14, 76, 27, 28, 5},
    {"Wide Screen", 15, -12, 4, 16, 153, 7, -19, 15, 55, 420, 36, 11, 15, 12, 5, 28, 8, 35, 6},
    {"Quiet Room", 0, 2, -2, 1, 103, -6, -12, 12, 72, 580, 20, 0, 6, 14, 3, 10, 4, 8, 6},
    {"Overture", 18, 4, 7, 6, 118, 23, -19, 19, 48, 335, 51, 22, 20, 22, 7, 46, 21, 29, 6},
    {"Distant Sky", -9, -13, -2, 24, 153, -14, -23, 15, 34, 500, 46, 8, 21, 31, 6, 12, 14, 34, 6},
    {"Deep Impact", 35, -12, 16, 6, 122, 42, -23, 27, 60, 275, 60, 33, 32, 27, 15, 37, 34, 44, 6},
    {"String Bed", 4, 9, -12, 13, 139, -20, -22, 14, 36, 650, 53, 0, 18, 58, 8, 69, 16, 27, 6},
    {"Iron Spine", 22, -27, 12, 18, 119, 39, -23, 28, 25, 120, 76, 59, 46, 53, 12, 18, 29, 79, 7},
    {"Tame Fizz", 8, -8, -31, -15, 114, 14, -18, 19, 34, 140, 49, 30, 32, 81, 9, 43, 26, 45, 7},
    {"Blast Beat", 1, -20, 13, 11, 105, 48, -22, 36, 12, 62, 69, 74, 45, 60, 14, 16, 32, 60, 7},
    {"Twin Guitars", 9, 3, 7, 5, 136, 10, -24, 28, 38, 155, 68, 42, 20, 47, 12, 27, 35, 47, 7},
    {"Sludge", 27, 19, -6, -16, 111, -8, -28, 40, 29, 340, 78, 47, 24, 35, 19, 64, 52, 55, 7},
    {"Fast Chugs", 6, -24, 8, 13, 118, 37, -21, 32, 17, 78, 79, 82, 51, 52, 15, 22, 30, 53, 7},
    {"Blue Hour", 9, 12, -9, -8, 101, -7, -19, 15, 52, 320, 37, 9, 10, 19, 9, 61, 24, 26, 8},
    {"Trio", 0, -8, 8, 10, 112, 14, -19, 16, 40, 215, 40, 16, 17, 14, 5, 34, 10, 24, 8},
    {"Smoky Club", 18, 12, -7, -14, 95, -10, -23, 22, 24, 330, 61, 23, 13, 39, 15, 85, 39, 36, 8},
    {"Big Band", 5, -9, 5, 11, 125, 25, -18, 19, 28, 145, 56, 25, 31, 41, 10, 44, 23, 32, 8},
    {"Ballad", 11, 7, -4, 1, 115, -18, -22, 15, 56, 440, 47, 17, 11, 32, 9, 72, 23, 29, 8},
    {"Upright", -8, 10, 13, 3, 99, 23, -20, 18, 42, 205, 43, 42, 8, 23, 8, 46, 28, 27, 8},
    {"Prism", 16, -23, 11, 34, 148, 21, -21, 19, 29, 138, 55, 37, 27, 34, 9, 17, 21, 72, 9},
    {"Analog", 30, 15, -14, -16, 102, -22, -25, 26, 19, 225, 69, 27, 21, 42, 17, 73, 49, 69, 9},
    {"Orbit", 9, -19, -4, 26, 158, -13, -18, 16, 44, 340, 38, 32, 41, 29, 6, 21, 11, 36, 9},
    {"Redline", 28, -23, 22, 16, 116, 38, -27, 38, 14, 93, 86, 62, 33, 33, 17, 25, 47, 114, 9},
    {"Arcade", -4, 12, 21, 16, 123, 19, -23, 25, 12, 100, 74, 18, 23, 48, 13, 50, 41, 47, 9},
    {"Fog", 20, 8, -17, -20, 143, -29, -26, 23, 31, 410, 59, 29, 17, 48, 14, 87, 51, 42, 9},
    {"Snap", 12, -22, 24, 21, 106, 65, -24, 32, 22, 105, 63, 24, 22, 38, 12, 13, 30, 61, 10},
    {"Parallel", 24, 11, 6, 9, 118, 26, -33, 65, 5, 87, 64, 35, 24, 26, 16, 45, 44, 84, 10},
    {"Breaks", 21, -18, 9, 24, 117, 45, -28, 45, 16, 64, 72, 51, 36, 38, 16, 25, 43, 53, 10},
    {"Fat Room", 16, 18, -7, -9, 141, -21, -34, 80, 4, 200, 81, 30, 19, 52, 20, 75, 63, 83, 10},
    {"Soft Kit", 5, 7, -13, -18, 100, -36, -22, 18, 7, 185, 52, 10, 7, 63, 9, 56, 22, 27, 10},
    {"Tom Weight", 25, 9, 12, 4, 112, 30, -23, 33, 41, 170, 69, 43, 33, 24, 13, 36, 32, 38, 10},
    {"Clean Slate", 0, 0, 0, 0, 100, 0, -18, 20, 25, 180, 0, 0, 0, 0, 6, 20, 0, 0, 11},
    {"Clear Mud", -9, -32, 12, 14, 110, 11, -20, 15, 28, 210, 34, 18, 65, 18, 4, 15, 0, 39, 11},
    {"Soft Edges", 1, 4, -21, -6, 100, -18, -19, 16, 8, 180, 28, 0, 6, 91, 5, 44, 16, 17, 11},
    {"Lean Bass", -23, -8, 2, 3, 100, 9, -15, 14, 35, 180, 32, 79, 18, 9, 3, 15, 0, 14, 11},
    {"Fill Centre", 3, 8, 4, 1, 69, -3, -20, 17, 18, 180, 37, 9, 8, 10, 7, 36, 19, 23, 11},
    {"Recover Hit", 2, -8, 7, 2, 102, 62, -10, 12, 65, 90, 10, 18, 14, 19, 3, 15, 0, -9, 11},
};

// Tenths of dB to dB within ±8 dB; a non-finite quotient gives 0.
float tenths_db(float tenths) noexcept {
  const float db = tenths / 10.0f;
  return std::isfinite(db) ? detail::clamp_to(db, -8.0f, 8.0f) : 0.0f;
}

// The A/B blend, id 39, has a table row but no place in a patch, so it is refused here.
void check_id(unsigned id) noexcept {
  if (id >= kPatchParams) base::fail_invariant("patch parameter id above 38");
}

}  // namespace

Patch Patch::default_patch() noexcept {
  Patch p;
  for (unsigned id = 0; id < kValueCount; ++id) p.values[id] = param_info(id).default_value;
  // Switch ids start at kValueCount in the table but at 0 in the array; a default above 0.5 means
  // on.
  for (unsigned k = 0; k < kSwitchCount; ++k)
    p.switches[k] = param_info(kValueCount + k).default_value > 0.5f;
  return p;
}

// Starts from the defaults, so what neither the recipe nor its profile sets stays there: amount,
// input, balance, ceiling, stereo link and the switches. The clamps repeat the table's ranges, so
// a range narrowed there has to be narrowed here as well, or the result may no longer be clean.
Patch Patch::from_recipe(const FactoryRecipe& r) noexcept {
  Patch p = default_patch();
  auto& v = p.values;
  v[kBass] = tenths_db(r.bass);
  v[kBody] = tenths_db(r.body);
  v[kPresence] = tenths_db(r.presence);
  v[kAir] = tenths_db(r.air);
  // Side air follows the recipe's air before that one is clamped.
  v[kSideAir] = detail::clamp_to(r.air / 10.0f * 0.35f, -8.0f, 8.0f);
  v[kGain] = detail::clamp_to(r.gain / 10.0f, -12.0f, 18.0f);
  v[kRatio] = detail::clamp_to(r.ratio / 10.0f, 1.0f, 10.0f);
  v[kThreshold] = detail::clamp_to(r.threshold, -48.0f, 0.0f);
  v[kAttack] = detail::clamp_to(r.attack, 0.2f, 100.0f);
  v[kRelease] = detail::clamp_to(r.release, 20.0f, 1200.0f);
  v[kCompressionMix] = detail::clamp_to(r.compression_mix, 0.0f, 100.0f);
  v[kTransients] = detail::clamp_to(r.transients, -100.0f, 100.0f);
  v[kWidth] = detail::clamp_to(r.width, 0.0f, 200.0f);
  auto percent = [](std::uint8_t byte) { return byte > 100 ? 100.0f : float(byte); };
  v[kBassControl] = percent(r.bass_control);
  v[kLowMidControl] = percent(r.low_mid_control);
  v[kHarshnessControl] = percent(r.harshness_control);
  v[kAsymmetry] = percent(r.asymmetry);
  v[kSaturationMix] = percent(r.saturation_mix);
  v[kDrive] = r.drive > 24 ? 24.0f : float(r.drive);
  // A profile past the last column uses column 11, which keeps the index inside the array.
  const unsigned column = r.profile < 12 ? r.profile : 11;
  for (const ProfileRow& row : kProfiles) v[row.id] = row.column[column];
  return p;
}

void Patch::set_param(unsigned id, float value) noexcept {
  check_id(id);
  const float v = param_info(id).sanitize(value);
  if (id < kValueCount) {
    values[id] = v;
  } else {
    switches[id - kValueCount] = v > 0.5f;
  }
}

void Patch::set_normalized(unsigned id, float x) noexcept {
  // A non-finite position leaves the stored value as it was, so a bad automation point changes
  // nothing.
  if (!std::isfinite(x)) return;
  set_param(id, param_info(id).from_normalized(x));
}

// Puts the switches in line with the values as 0 or 1, the flat form that MixChain's smoother can
// glide.
ParamValues Patch::to_values() const noexcept {
  ParamValues out;
  for (unsigned id = 0; id < kPatchParams; ++id) out[id] = param(id);
  return out;
}

// Clean means that sanitising would change no value. MixChain::set_patch ignores a patch that
// fails this, and the MixChain constructor falls back to the defaults.
bool Patch::is_clean() const noexcept {
  // A switch reads 0 or 1, which sanitising keeps: only values can be unclean.
  for (unsigned id = 0; id < kValueCount; ++id) {
    const float v = values[id];
    // A NaN compares unequal to whatever sanitising makes of it.
    if (!(detail::kParamRows[id].sanitize(v) == v)) return false;
  }
  return true;
}

void Patch::copy_section(const Patch& src, MixSection section) noexcept {
  // Amount and Input belong to the Global section too, but stay as they are; the loop below would
  // have copied them along with Bypass.
  if (section == MixSection::Global) {
    set_param(kBypass, src.param(kBypass));
    return;
  }
  for (unsigned id = 0; id < kPatchParams; ++id)
    if (param_info(id).section == section) set_param(id, src.param(id));
}

namespace {

// One differing parameter moved through its normalised value (na, nb: those of
// a and b), stored as set_normalized stores it: sanitised, a switch as 0 or 1.
float blend_differing(const ParamInfo& info, bool is_value, float a, float na, float nb,
                      float t) noexcept {
  // Positions 0.2 and 0.6 at t = 0.25 give 0.3. The blend runs along the normalised scale, so for
  // a logarithmic parameter the result is not the average of the two plain values.
  const float x = na + (nb - na) * t;
  // If either position is NaN the whole sum is, and the parameter stays at a's value, unsanitised.
  if (!std::isfinite(x)) return a;
  const float v = info.sanitize(info.from_normalized(x));
  return is_value ? v : (v > 0.5f ? 1.0f : 0.0f);
}

// Where a blend's value of one parameter comes from.
enum class Source { A, B, Between };

Source blend_source(float t) noexcept {
  // The finite test comes first, so NaN and plus infinity both choose A; infinity does not reach
  // the test for B.
  if (!std::isfinite(t) || t <= 0.0f) return Source::A;
  if (t >= 1.0f) return Source::B;
  return Source::Between;
}

// The blend with each side's values mapped by its own `map(info, id, value)`.
template <class MapA, class MapB>
Patch blend_mapped(const Patch& a, const Patch& b, float t, MapA&& map_a, MapB&& map_b) noexcept {
  const Source source = blend_source(t);
  // At the ends the patch is returned as it is, without a round trip through normalised values
  // that could shift its numbers.
  if (source != Source::Between) return source == Source::A ? a : b;
  Patch out = a;
  // Values and switches apart, read straight from the rows: this runs once
  // per frame while automation moves the blend.
  for (unsigned id = 0; id < kValueCount; ++id) {
    const float pa = a.values[id], pb = b.values[id];
    // Equal values keep a's exact number from the copy above and skip both mappings, which matters
    // at one call per frame.
    if (pa == pb) continue;
    const ParamInfo& info = detail::kParamRows[id];
    // The outer sanitize looks redundant but covers the early exit of blend_differing, which hands
    // back a's raw value.
    out.values[id] =
        info.sanitize(blend_differing(info, true, pa, map_a(info, id, pa), map_b(info, id, pb), t));
  }
  // Switches are turned into 0 and 1 so that they take the same path as the values, then back into
  // a bool by the 0.5 test.
  for (unsigned k = 0; k < kSwitchCount; ++k) {
    if (a.switches[k] == b.switches[k]) continue;
    const unsigned id = kValueCount + k;
    const float pa = a.switches[k] ? 1.0f : 0.0f, pb = b.switches[k] ? 1.0f : 0.0f;
    const ParamInfo& info = detail::kParamRows[id];
    out.switches[k] = info.sanitize(blend_differing(info, false, pa, map_a(info, id, pa),
                                                    map_b(info, id, pb), t)) > 0.5f;
  }
  return out;
}

// Ignores the id, which is there to give it the same call shape as the memo version.
float plain_mapping(const ParamInfo& info, unsigned, float value) noexcept {
  return info.to_normalized(value);
}

}  // namespace

// Follows the steps of blend for one id, without building a whole patch. A non-finite position
// gives back a's value unsanitised here, whereas blend sanitises it.
float Patch::blended_param(const Patch& a, const Patch& b, float t, unsigned id) noexcept {
  const Source source = blend_source(t);
  if (source != Source::Between) return source == Source::A ? a.param(id) : b.param(id);
  const float pa = a.param(id), pb = b.param(id);
  if (pa == pb) return pa;
  const ParamInfo info = param_info(id);
  return blend_differing(info, id < kValueCount, pa, info.to_normalized(pa), info.to_normalized(pb),
                         t);
}

Patch Patch::blend(const Patch& a, const Patch& b, float t) noexcept {
  return blend_mapped(a, b, t, plain_mapping, plain_mapping);
}

// The memos belong to the caller and take the place of the table row's to_normalized: memo_a is
// asked about a's values, memo_b about b's. Keep them the same way round from call to call, so
// that each goes on seeing the same side.
Patch Patch::blend(const Patch& a, const Patch& b, float t, NormalizedMemo& memo_a,
                   NormalizedMemo& memo_b) noexcept {
  auto through = [](NormalizedMemo& memo) {
    // memo is a reference parameter, so the capture refers to the caller's object and stays valid
    // after through returns.
    return [&memo](const ParamInfo&, unsigned id, float value) {
      return memo.to_normalized(id, value);
    };
  };
  return blend_mapped(a, b, t, through(memo_a), through(memo_b));
}

// The span points at a constant array with static lifetime, so callers may keep it.
std::span<const FactoryRecipe, kFactoryCount> factory_recipes() noexcept {
  return kRecipes;
}

const std::array<Patch, kFactoryCount>& factory_patches() noexcept {
  // Built on the first call and shared from then on; C++ guards the initialisation of a local
  // static, so concurrent first calls wait for one another. That first call converts the whole
  // list, so make it away from time-critical code. Entry n belongs to recipe n.
  static const std::array<Patch, kFactoryCount> patches = [] {
    std::array<Patch, kFactoryCount> out;
    for (unsigned n = 0; n < kFactoryCount; ++n) out[n] = Patch::from_recipe(kRecipes[n]);
    return out;
  }();
  return patches;
}

}  // namespace fx::mixbus
