/*
 * Checks the parameter table and Patch: sanitising of stored values, the mapping to and from the 0
 * to 1 range, blending, section copies and the expansion of factory recipes. The functions reached
 * through param_info serve as the reference for what Patch and NormalizedMemo return. Tests that
 * need unsanitised values write to the values array directly, because set_param would correct them
 * on the way in. Comparisons are by bits where -0 or NaN matters and by float equality elsewhere.
 */
#include "fx/mixbus/patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fx::mixbus {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Finite values outside the range go to the nearest bound, so a width of 250 reads 200. Values
// that are not finite do not: a width of minus infinity reads 100, the default. Switches turn on
// from 0.5 upwards, so 0.49 reads 0.
TEST(MixPatch, StoringSanitisesEveryKindOfValue) {
  struct Case {
    unsigned id;
    float stored, reads;
  } cases[] = {
      {kThreshold, kNaN, -18},  {kAttack, 0, 0.2f}, {kBypass, 0.5f, 1},
      {kToneEnabled, 0.49f, 0}, {kWidth, 250, 200}, {kWidth, -kInf, 100},
      {kBalance, -101, -100},   {kBypass, kNaN, 0}, {kColourEnabled, kInf, 1},
      {kLowCut, -0.0f, 0},      {kRatio, 0.5f, 1},  {kPresenceFrequency, 2800, 2800},
  };
  for (const Case& c : cases) {
    Patch p = Patch::default_patch();
    p.set_param(c.id, c.stored);
    EXPECT_EQ(p.param(c.id), c.reads) << param_info(c.id).name << " " << c.stored;
    // The table's own sanitize must agree with what set_param stored.
    EXPECT_EQ(param_info(c.id).sanitize(c.stored), c.reads) << param_info(c.id).name;
    EXPECT_TRUE(p.is_clean());
  }
}

TEST(MixPatch, NormalisedMappingFollowsEachParametersLaw) {
  const Patch d = Patch::default_patch();
  // Bass frequency runs from 40 to 250 on a logarithmic law, so the default of 95 maps to
  // log(2.375) / log(6.25), about 0.472.
  EXPECT_NEAR(d.normalized_param(kBassFrequency), std::log(95.0 / 40.0) / std::log(250.0 / 40.0),
              1e-6);
  struct Case {
    unsigned id;
    float plain, normalized;
  } to_cases[] = {
      {kLowCut, 50, 0.5f},        {kAttack, 0.2f, 0}, {kAttack, 100, 1},   {kBalance, 0, 0.5f},
      {kThreshold, kNaN, 0.625f}, {kBypass, 0.7f, 1}, {kBlend, 25, 0.25f}, {kRatio, 20, 1}};
  for (const Case& c : to_cases)
    EXPECT_FLOAT_EQ(param_info(c.id).to_normalized(c.plain), c.normalized)
        << param_info(c.id).name << " " << c.plain;

  // On a logarithmic law the middle is the geometric mean: bass gives 40 * sqrt(250 / 40) = 100,
  // and ratio, from 1 to 10, gives sqrt(10). Positions beyond 0 and 1 land on the ends, and a
  // switch takes 0.5 as on.
  struct Back {
    unsigned id;
    float x, plain;
  } from_cases[] = {{kRatio, 0.5f, std::sqrt(10.0f)},
                    {kBassFrequency, 0.5f, 100},
                    {kLowCut, 0.5f, 50},
                    {kRelease, 2, 1200},
                    {kRelease, -1, 20},
                    {kAmount, kNaN, 100},
                    {kLimiterEnabled, 0.5f, 1},
                    {kBypass, 0.49f, 0}};
  for (const Back& c : from_cases)
    EXPECT_FLOAT_EQ(param_info(c.id).from_normalized(c.x), c.plain)
        << param_info(c.id).name << " " << c.x;

  Patch p = d;
  // Positions that are not finite must leave the default patch as it was. Clamping kInf to 1 would
  // have set the attack to 100.
  p.set_normalized(kThreshold, kNaN);
  p.set_normalized(kAttack, kInf);
  EXPECT_EQ(p, d);
  p.set_normalized(kRatio, 0.5f);
  EXPECT_FLOAT_EQ(p.param(kRatio), std::sqrt(10.0f));
}

// The table keeps log(max / min) and max / min of each logarithmic parameter;
// the mappings must give the very bits of taking them at run time, so stored
// and automated values stay where they were.
TEST(MixPatch, TheTablesLogarithmicRangeIsTheRunTimeOne) {
  for (unsigned id = 0; id < kParamCount; ++id) {
    const ParamInfo info = param_info(id);
    if (!info.is_logarithmic()) continue;
    volatile float min = info.min, max = info.max;  // keeps the compiler from folding it
    // Both the division and the logarithm are done in float here; working in double could round to
    // other bits.
    const float span = std::log(max / min);
    EXPECT_EQ(info.log_span, span) << info.name;
    for (int k = 0; k <= 64; ++k) {
      volatile float v = info.min + (info.max - info.min) * static_cast<float>(k) / 64.0f;
      // Exact equality ties the mapping to this form. Writing it as log(v) - log(min) is equal on
      // paper but rounds differently.
      EXPECT_EQ(info.to_normalized(v), std::log(v / min) / span) << info.name << " " << v;
      volatile float x = static_cast<float>(k) / 64.0f;
      // The clamp belongs to the expected result, since rounding in pow can carry x = 1 slightly
      // past max.
      EXPECT_EQ(info.from_normalized(x),
                std::clamp(min * std::pow(max / min, x), float(min), float(max)))
          << info.name << " at " << x;
    }
  }
}

// Whenever the quick test says two values map far apart, their computed
// normalised values must differ by far more than any margin the callers
// compare with (2e-7); pairs straddle the test's border.
TEST(MixPatch, NormalizedApartOnlyForFarApartMappings) {
  constexpr float kRelative[] = {0.0f, 1e-7f, 1e-6f, 9e-6f, 1e-5f, 1.1e-5f, 3e-5f, 1e-3f};
  for (unsigned id = 0; id < kParamCount; ++id) {
    const ParamInfo info = param_info(id);
    for (int k = 0; k <= 32; ++k) {
      const float a = info.from_normalized(static_cast<float>(k) / 32.0f);
      // Scales the offset so that r is roughly the distance in normalised terms. On a logarithmic
      // law a change dv moves the result by dv / (a * log_span), so dv = r * log_span * a moves it
      // by about r; on a linear law dv = r * (max - min) does the same.
      const float span = info.is_logarithmic() ? info.log_span * a : info.max - info.min;
      for (float r : kRelative) {
        for (float b : {a + r * span, a - r * span, std::nextafter(a, info.max)}) {
          // An offset from a value near an end can leave the range, so b is brought back before it
          // is compared.
          const float bs = info.sanitize(b);
          // Only a "far apart" answer is a promise. A pair that is far apart but not reported as
          // such is accepted here.
          if (!info.normalized_apart(a, bs)) continue;
          // 5e-6 is 25 times the callers' margin of 2e-7.
          EXPECT_GT(std::fabs(info.to_normalized(a) - info.to_normalized(bs)), 5e-6f)
              << info.name << " " << a << " " << bs;
        }
      }
    }
  }
}

TEST(MixPatch, BlendMovesDifferingValuesThroughTheirMapping) {
  Patch a = Patch::default_patch(), b = a;
  a.set_param(kAttack, 1);
  b.set_param(kAttack, 100);
  a.set_param(kBassFrequency, 97.3f);  // equal in both: must stay bit for bit
  b.set_param(kBassFrequency, 97.3f);
  b.set_param(kWidth, 200);
  // Attack runs from 0.2 to 100, a factor of 500. The value 1 sits at log(5) / log(500) = 0.259
  // and 100 sits at 1, so a quarter of the way is 0.75 * 0.259 + 0.25 = 0.444, which maps back to
  // 3.162. Mixing the plain values would give 25.75.
  const double expected_attack =
      0.2 * std::pow(500.0, 0.75 * std::log(5.0) / std::log(500.0) + 0.25);
  const Patch quarter = Patch::blend(a, b, 0.25f);
  EXPECT_NEAR(quarter.param(kAttack), expected_attack, 1e-4);
  EXPECT_NEAR(quarter.param(kAttack), 3.162, 1e-3);
  EXPECT_FLOAT_EQ(quarter.param(kWidth), 125);
  EXPECT_EQ(quarter.param(kBassFrequency), 97.3f);
  // A position of NaN or minus infinity yields the first patch, and positions from 1 upwards yield
  // the second exactly.
  EXPECT_EQ(Patch::blend(a, b, kNaN), a);
  EXPECT_EQ(Patch::blend(a, b, -kInf), a);
  EXPECT_EQ(Patch::blend(a, b, 1.0f), b);
  EXPECT_EQ(Patch::blend(a, b, 7.0f), b);

  // A switch reads on while its mixed value is at least 0.5. At exactly halfway it is therefore on
  // in both directions, and one that is turning off goes off only beyond 0.5.
  struct Case {
    bool a_on, b_on;
    float t;
    bool on;
  } switches[] = {{false, true, 0.49f, false},
                  {false, true, 0.5f, true},
                  {true, false, 0.5f, true},
                  {true, false, 0.51f, false}};
  for (const Case& c : switches) {
    Patch sa = Patch::default_patch(), sb = sa;
    sa.set_param(kBypass, c.a_on);
    sb.set_param(kBypass, c.b_on);
    EXPECT_EQ(Patch::blend(sa, sb, c.t).param(kBypass), c.on ? 1.0f : 0.0f)
        << c.a_on << "->" << c.b_on << " at " << c.t;
  }
}

// The patch's stored bits, so that -0, 0 and NaN payloads count as different.
std::vector<std::uint32_t> patch_bits(const Patch& p) {
  std::vector<std::uint32_t> out;
  for (float v : p.values) out.push_back(std::bit_cast<std::uint32_t>(v));
  for (bool s : p.switches) out.push_back(s ? 1u : 0u);
  return out;
}

// Pairs a memoised blend meets: scenes nobody edits, one scene edited between
// calls, the ends, and values that need sanitising (NaN, infinity, -0, out of
// range), each stored raw as a loaded state could hold them.
struct BlendPair {
  std::string name;
  Patch a, b;
};

std::vector<BlendPair> blend_pairs() {
  const auto& factory = factory_patches();
  // A copy, so the raw writes below do not reach the shared factory table. Writing to values skips
  // the sanitising in set_param.
  Patch raw = factory[3];
  raw.values[kAttack] = kNaN;
  raw.values[kRatio] = kInf;
  raw.values[kBassFrequency] = -0.0f;
  raw.values[kWidth] = 900.0f;
  Patch zeroes = Patch::default_patch();
  zeroes.values[kLowCut] = -0.0f;
  zeroes.values[kBalance] = -0.0f;
  Patch edited = factory[20];
  edited.set_param(kRelease, 333.0f);
  // The order matters because the caller's memos last across pairs: the repeated pair brings
  // nothing new, and the next one keeps side a while side b changes.
  return {{"default and factory", Patch::default_patch(), factory[20]},
          {"factory and factory", factory[7], factory[41]},
          {"the same again", factory[7], factory[41]},
          {"one side edited", factory[7], edited},
          {"raw values", raw, factory[0]},
          {"raw values reversed", factory[0], raw},
          {"zero and minus zero", Patch::default_patch(), zeroes},
          {"equal patches", factory[5], factory[5]}};
}

// 1e-30 is not equal to 0, yet 1 - t rounds to 1, so it tests a position next to the end that a
// comparison with 0 does not catch.
constexpr float kBlendPositions[] = {0.0f, 0.25f, 0.5f, 0.7f, 1.0f, -1.0f, 2.0f, kNaN, 1e-30f};

TEST(MixPatch, MemoisedBlendGivesThePlainBlendsBits) {
  NormalizedMemo memo_a, memo_b;  // kept across every case, as the audio thread keeps them
  for (const BlendPair& pair : blend_pairs()) {
    for (float t : kBlendPositions) {
      SCOPED_TRACE(pair.name + " at " + std::to_string(t));
      // Patch equality would treat 0 and -0 as the same and NaN as different from itself, so the
      // stored bits are compared.
      EXPECT_EQ(patch_bits(Patch::blend(pair.a, pair.b, t, memo_a, memo_b)),
                patch_bits(Patch::blend(pair.a, pair.b, t)));
    }
  }
}

// A value is remembered by its bits: values that compare equal (0 and -0) or
// never do (NaN) and a value met again after another must all map as the table
// maps them.
TEST(MixPatch, NormalizedMemoAnswersAsTheTable) {
  // Holds immediate repeats (3.5, 3.5), a value that returns after another (40, 250, 40), both
  // signs of zero, NaN and infinity, and a subnormal.
  const float sequence[] = {0.0f, -0.0f, 0.0f,   3.5f, 3.5f,  kNaN,   -kNaN,
                            kInf, -kInf, 1e-40f, 3.5f, 40.0f, 250.0f, 40.0f};
  // One memo serves all ids, so an answer remembered for one parameter must not be given for the
  // next, which is asked about the same values.
  NormalizedMemo memo;
  for (unsigned id = 0; id < kParamCount; ++id) {
    for (float v : sequence) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(memo.to_normalized(id, v)),
                std::bit_cast<std::uint32_t>(param_info(id).to_normalized(v)))
          << param_info(id).name << " " << v;
    }
  }
}

TEST(MixPatch, CleanTestFindsAnyValueThatNeedsSanitising) {
  EXPECT_TRUE(Patch::default_patch().is_clean());
  for (float bad : {250.0f, kNaN, -kInf}) {
    Patch p = Patch::default_patch();
    // Written directly, as set_param would have stored a corrected value and left the patch clean.
    p.values[kWidth] = bad;
    EXPECT_FALSE(p.is_clean()) << bad;
  }
  Patch last = Patch::default_patch();
  // 100.5 would be in range for kWidth, so the check has to use each parameter's own limits.
  last.values[kStereoLink] = 100.5f;
  EXPECT_FALSE(last.is_clean());
}

TEST(MixPatch, EqualityIsFloatEquality) {
  Patch a = Patch::default_patch(), b = a;
  a.values[kLowCut] = 0.0f;
  b.values[kLowCut] = -0.0f;
  EXPECT_EQ(a, b);
  // Switches are held in their own array, which equality must cover as well as the values.
  b.switches[6] = true;
  EXPECT_NE(a, b);
  a.values[kInput] = kNaN;
  // A patch holding a raw NaN is unequal even to itself, so code that detects changes with ==
  // would see one every time.
  EXPECT_NE(a, a);
}

TEST(MixPatch, SectionCopyTakesOnlyThatSectionAndItsSwitch) {
  Patch src = Patch::default_patch();
  // Moves the source away from the defaults by flipping each switch and setting the other
  // parameters to their maximum, so that copied ids can be told from untouched ones.
  for (unsigned id = 0; id < kPatchParams; ++id)
    src.set_param(id, param_info(id).is_switch() ? 1.0f - src.param(id) : param_info(id).max);
  // Ids are spelled out as numbers, so renumbering parameters means updating these lists. Each
  // section from Tone to Limit has a run of values plus one id from 32 to 37. Ids 0 and 1 are in
  // no list and must stay at their defaults whichever section is copied.
  struct Case {
    MixSection section;
    std::vector<unsigned> copied;
  } cases[] = {
      {MixSection::Tone, {2, 3, 4, 5, 6, 7, 8, 9, 32}},
      {MixSection::Contour, {10, 11, 12, 33}},
      {MixSection::Dynamics, {13, 14, 15, 16, 17, 18, 19, 34}},
      {MixSection::Colour, {20, 21, 22, 35}},
      {MixSection::Image, {23, 24, 25, 26, 36}},
      {MixSection::Limit, {27, 28, 29, 30, 31, 37}},
      {MixSection::Global, {38}},
  };
  for (const Case& c : cases) {
    Patch dst = Patch::default_patch();
    dst.copy_section(src, c.section);
    for (unsigned id = 0; id < kPatchParams; ++id) {
      const bool copied = std::find(c.copied.begin(), c.copied.end(), id) != c.copied.end();
      EXPECT_EQ(dst.param(id), (copied ? src : Patch::default_patch()).param(id))
          << "section " << int(c.section) << " id " << id;
    }
  }
}

TEST(MixFactory, EveryRecipeExpandsToACleanNamedPatch) {
  const auto& patches = factory_patches();
  // Repeated calls must return the same object, so references into the table can be kept.
  ASSERT_EQ(&patches, &factory_patches());
  for (unsigned n = 0; n < kFactoryCount; ++n) {
    EXPECT_TRUE(patches[n].is_clean()) << factory_recipes()[n].name;
    // Recipes are grouped by profile in runs of six: 66 to 71 belong to profile 11.
    EXPECT_EQ(factory_recipes()[n].profile, n / 6) << factory_recipes()[n].name;
  }
  EXPECT_EQ(factory_recipes()[0].name, "Silk Radio");
  EXPECT_EQ(factory_recipes()[66].name, "Clean Slate");
  EXPECT_EQ(factory_recipes()[71].name, "Recover Hit");
  // Silk Radio's air is +3.0 dB.
  EXPECT_FLOAT_EQ(patches[0].values[kAir], 3.0f);
  // Side air is 0.35 times the air value, here 0.35 * 3.0.
  EXPECT_FLOAT_EQ(patches[0].values[kSideAir], 1.05f);
  EXPECT_FLOAT_EQ(patches[0].values[kRatio], 2.0f);
  EXPECT_FLOAT_EQ(patches[0].values[kGain], 7.5f);
}

TEST(MixFactory, CleanSlateIsTheDefaultBesideItsProfileColumn) {
  Patch expected = Patch::default_patch();
  // Clean Slate differs from the default only in what its profile sets. The whole patch is
  // compared below, so a change to any other default-valued parameter fails too.
  const struct {
    unsigned id;
    float value;
  } column[] = {{kLowCut, 0},           {kBassFrequency, 100},
                {kBodyFrequency, 300},  {kPresenceFrequency, 3500},
                {kSidechainLowCut, 90}, {kMonoBass, 0},
                {kLimiterRelease, 120}, {kHold, 2}};
  for (const auto& c : column) expected.set_param(c.id, c.value);
  EXPECT_EQ(factory_patches()[66], expected);
}

TEST(MixFactory, ExpansionClampsOutOfRangeRecipes) {
  // Some recipe fields are in tenths: 127 gives a gain of 12.7, and side air becomes 12.7 * 0.35.
  // Most of the others are far enough out of range to end on a bound, such as 120 for bass, which
  // stops at 8.
  FactoryRecipe wild{"Wild", 120, -120, 0,   127, 300, -400, 20,  200, 0,
                     5000,   150, 200,  200, 200, 200, 200,  200, 127, 3};
  const Patch p = Patch::from_recipe(wild);
  EXPECT_TRUE(p.is_clean());
  EXPECT_EQ(p.values[kBass], 8);
  EXPECT_EQ(p.values[kBody], -8);
  EXPECT_FLOAT_EQ(p.values[kSideAir], 12.7f * 0.35f);
  EXPECT_EQ(p.values[kWidth], 200);
  EXPECT_EQ(p.values[kTransients], -100);
  EXPECT_EQ(p.values[kThreshold], 0);
  EXPECT_EQ(p.values[kRatio], 10);
  EXPECT_EQ(p.values[kAttack], 0.2f);
  EXPECT_EQ(p.values[kRelease], 1200);
  EXPECT_EQ(p.values[kCompressionMix], 100);
  EXPECT_EQ(p.values[kDrive], 24);
  EXPECT_EQ(p.values[kSaturationMix], 100);
  EXPECT_EQ(p.values[kGain], 12.7f);
  EXPECT_EQ(p.values[kMonoBass], 110);
}

TEST(MixParamTableDeathTest, IdsOutsideTheTableAreBrokenInvariants) {
  // The patch's limit is one lower than the table's: param already refuses 39, while param_info
  // and the memo are tried with 40. EXPECT_DEATH runs each call in a child process and matches the
  // message it prints.
  EXPECT_DEATH(param_info(40), "broken invariant");
  EXPECT_DEATH(Patch::default_patch().param(39), "broken invariant");
  NormalizedMemo memo;
  EXPECT_DEATH(memo.to_normalized(40, 0.0f), "broken invariant");
}

}  // namespace
}  // namespace fx::mixbus
