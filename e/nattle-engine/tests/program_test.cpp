/*
 * Pins down how a two-scene program behaves when it is edited, blended, loaded and checked. Morph
 * 0 hears scene A and morph 1 scene B; between them a parameter edit first writes the heard blend
 * into the selected scene and moves morph to that side, except for Input and Bypass, which go to
 * both scenes. The last tests replay long edit sequences against a simple reference version,
 * comparing bits after each step, and check that the calls made on the audio thread allocate no
 * memory.
 */
#include "nattle/model/program.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"

namespace nattle {
namespace {

namespace id = fx::mixbus;
using fx::mixbus::factory_patches;

// A at the default scene, B factory sound 9, morph 0.5, A selected.
Program halfway() {
  // from_factory returns an optional that is empty from index 72 on, so the dereference relies on
  // 9 being a valid index.
  Program p = initial_program();
  p.scenes[1] = *Scene::from_factory(9);
  p.morph = 0.5f;
  return p;
}

TEST(MixProgram, StartsFromTheDefaultSceneAndTheFirstFactorySound) {
  const Program p = initial_program();
  EXPECT_TRUE(p.is_valid());
  EXPECT_EQ(p.selected, Version::A);
  EXPECT_EQ(p.morph, 0.0f);
  EXPECT_EQ(p.scenes[1], *Scene::from_factory(0));
  // The start-up sound is the default patch with the limiter switched off, so the two are not
  // interchangeable as expected values.
  Patch expected = Patch::default_patch();
  expected.set_param(id::kLimiterEnabled, 0);
  EXPECT_EQ(p.heard_patch(), expected);
  EXPECT_EQ(p.normalized_value(id::kLimiterEnabled), 0.0f);
  EXPECT_FALSE(Scene::from_factory(72));
}

TEST(MixProgram, NormalisedValuesAndPlainSettings) {
  Program p = initial_program();
  p.scenes[1] = p.scenes[0];
  struct Case {
    unsigned id;
    float normalized, plain;
  } cases[] = {
      {id::kBassFrequency, 0.5f, 100}, {id::kRatio, 0.5f, 3.1623f}, {id::kLowCut, 0.5f, 50}};
  for (const Case& c : cases)
    EXPECT_NEAR(id::param_info(c.id).from_normalized(c.normalized), c.plain, 1e-4) << c.id;
  // 0.2 is the lower end of the attack range, so it must normalise to exactly 0 and not to a tiny
  // value beside it.
  EXPECT_EQ(id::param_info(id::kAttack).to_normalized(0.2f), 0.0f);
  EXPECT_EQ(id::param_info(id::kAttack).min, 0.2f);

  // The rows run in order on one program: 100 selects B, 50 leaves B selected, and 0 goes back to
  // A. The middle row would expect A if it ran first.
  struct Blend {
    float plain;
    float morph;
    Version selected;
  } blends[] = {{100, 1, Version::B}, {50, 0.5f, Version::B}, {0, 0, Version::A}};
  for (const Blend& b : blends) {
    p.set_plain_value(id::kBlend, b.plain);
    EXPECT_EQ(p.morph, b.morph) << b.plain;
    EXPECT_EQ(p.selected, b.selected) << b.plain;
  }
}

TEST(MixProgram, SettingTheHeardValueLeavesABlendUntouched) {
  const Program start = halfway();
  Program p = start;
  // These three edits must change nothing: the width already heard, a NaN, and blend 50 while
  // morph is already 0.5. Taking any of them as a real edit could bake the blend and lose the
  // user's position between the scenes.
  p.set_plain_value(id::kWidth, p.heard_patch().param(id::kWidth));
  p.set_plain_value(id::kAttack, std::numeric_limits<float>::quiet_NaN());
  p.set_plain_value(id::kBlend, 50);
  EXPECT_EQ(p, start);
  // A width that differs from the heard one is a real edit. As A is selected, the blend is baked
  // into scenes[0] and morph goes to 0.
  p.set_plain_value(id::kWidth, 180);
  EXPECT_EQ(p.morph, 0.0f);
  EXPECT_EQ(p.scenes[0].patch.param(id::kWidth), 180.0f);
}

TEST(MixProgram, EditsBakeTheBlendExceptInputAndBypass) {
  Program p = halfway();
  p.scenes[0] = *Scene::from_factory(3);
  // Taken before any edit, while morph is 0.5, because the baked scene must equal this blend plus
  // the three edits and not scene A's own patch.
  const Patch heard = p.heard_patch();
  ASSERT_TRUE(p.edit_param(id::kInput, 3));
  ASSERT_TRUE(p.edit_param(id::kBypass, 1));
  EXPECT_EQ(p.morph, 0.5f);
  for (const Scene& s : p.scenes) {
    EXPECT_EQ(s.patch.param(id::kInput), 3.0f);
    EXPECT_EQ(s.patch.param(id::kBypass), 1.0f);
  }
  // Writing Input and Bypass keeps the scene's link to its preset, whereas the Air edit below
  // clears it.
  EXPECT_EQ(p.scenes[0].preset, 3);

  ASSERT_TRUE(p.edit_param(id::kAir, 1));
  EXPECT_EQ(p.morph, 0.0f);
  EXPECT_FALSE(p.scenes[0].preset);
  Patch expected = heard;
  expected.set_param(id::kInput, 3);
  expected.set_param(id::kBypass, 1);
  expected.set_param(id::kAir, 1);
  EXPECT_EQ(p.scenes[0].patch, expected);
  // The unselected scene takes Input and Bypass but not the Air edit or the baked blend, and its
  // preset stays 9.
  Scene b = *Scene::from_factory(9);
  b.patch.set_param(id::kInput, 3);
  b.patch.set_param(id::kBypass, 1);
  EXPECT_EQ(p.scenes[1], b);
}

TEST(MixProgram, EditsSwitchTheirSectionOnAndMakeMixesAudible) {
  Program p = initial_program();
  p.scenes[0].patch.set_param(id::kDynamicsEnabled, 0);
  ASSERT_EQ(p.heard_patch().param(id::kCompressionMix), 0.0f);
  // A threshold change could not be heard with the section off and its mix at 0, so the edit also
  // turns the section on and raises the mix to 75.
  ASSERT_TRUE(p.edit_param(id::kThreshold, -24));
  EXPECT_EQ(p.scenes[0].patch.param(id::kCompressionMix), 75.0f);
  EXPECT_EQ(p.scenes[0].patch.param(id::kDynamicsEnabled), 1.0f);

  const Program same = p;
  // Setting the value already stored returns false and must leave the whole program alone, linked
  // switch and mix included.
  EXPECT_FALSE(p.edit_param(id::kThreshold, -24));
  EXPECT_EQ(p, same);

  struct Case {
    unsigned edited, switched;  // the switch the edit must leave on or off
    float edit;
    bool on;
  } cases[] = {
      {id::kDynamicsEnabled, id::kDynamicsEnabled, 0, false},  // the switch itself never links
      {id::kDrive, id::kColourEnabled, 12, true},
      {id::kWidth, id::kStereoEnabled, 50, true},
      {id::kAmount, id::kToneEnabled, 80, false},  // no section
  };
  for (const Case& c : cases) {
    Program q = initial_program();
    // Walks the switches by number, so it relies on the ids from kToneEnabled to kLimiterEnabled
    // being consecutive.
    for (unsigned s = id::kToneEnabled; s <= id::kLimiterEnabled; ++s)
      q.scenes[0].patch.set_param(s, 0);
    // Dynamics goes back on so that the first case, which sets it to 0, is a real change;
    // otherwise edit_param would return false and the assertion would fail.
    q.scenes[0].patch.set_param(id::kDynamicsEnabled, 1);
    ASSERT_TRUE(q.edit_param(c.edited, c.edit)) << c.edited;
    EXPECT_EQ(q.scenes[0].patch.param(c.switched), c.on ? 1.0f : 0.0f) << c.edited;
  }
  Program colour = initial_program();
  colour.edit_param(id::kAsymmetry, 70);
  EXPECT_EQ(colour.scenes[0].patch.param(id::kSaturationMix), 50.0f);
  // Transients does not raise the compression mix, unlike the threshold edit above, although that
  // mix also starts at 0.
  Program transients = initial_program();
  transients.edit_param(id::kTransients, 40);
  EXPECT_EQ(transients.scenes[0].patch.param(id::kCompressionMix), 0.0f);
}

TEST(MixProgram, PresetsAreMatchedIgnoringBypass) {
  Scene s = *Scene::from_factory(5);
  s.patch.set_param(id::kBypass, 1);
  EXPECT_FALSE(s.differs_from_preset());
  s.patch.set_param(id::kInput, 0.5f);
  EXPECT_TRUE(s.differs_from_preset());
  // A scene without a preset counts as differing, and so does one whose index is past the factory
  // list, such as 72 below.
  EXPECT_TRUE(Scene::default_scene().differs_from_preset());
  Scene beyond = *Scene::from_factory(5);
  beyond.preset = 72;
  EXPECT_TRUE(beyond.differs_from_preset());

  // Blending a sound with itself gives that sound, so a morph of 0.4 still matches preset 20. The
  // match is made on what is heard, not on which scene is selected.
  Program same{0.4f, {*Scene::from_factory(20), *Scene::from_factory(20)}, Version::B};
  EXPECT_EQ(same.matching_factory_preset(), 20);
  EXPECT_FALSE(halfway().matching_factory_preset());
  Program bypassed = initial_program();
  bypassed.selected = Version::B;
  bypassed.morph = 1;
  bypassed.edit_param(id::kBypass, 1);
  EXPECT_EQ(bypassed.matching_factory_preset(), 0);
}

TEST(MixProgram, LoadingASceneKeepsTheHeardInputAndBypass) {
  Program p = halfway();
  p.selected = Version::B;
  p.edit_param(id::kInput, 3);
  p.edit_param(id::kBypass, 1);
  // Factory sound 30 replaces scene B, but the Input of 3 and the Bypass heard just before are
  // kept, so loading a sound does not change the level or the bypass state.
  EXPECT_EQ(p.apply_to_selected(*Scene::from_factory(30)), 1.0f);
  EXPECT_EQ(p.scenes[1].preset, 30);
  EXPECT_EQ(p.scenes[1].patch.param(id::kInput), 3.0f);
  EXPECT_EQ(p.scenes[1].patch.param(id::kBypass), 1.0f);
  EXPECT_TRUE(p.scenes[1].differs_from_preset());  // Input is compared
}

TEST(MixProgram, MorphAndValidity) {
  Program p = initial_program();
  p.set_morph(1.5f);
  EXPECT_EQ(p.morph, 1.0f);
  EXPECT_EQ(p.selected, Version::B);
  // The selected side changes at the ends of the range; a value between them leaves it as it was,
  // here B.
  p.set_morph(0.3f);
  EXPECT_EQ(p.selected, Version::B);
  EXPECT_TRUE(p.is_valid());

  Program far = initial_program();
  // Rounds to the next float above 1, so the upper limit is checked without any tolerance.
  far.morph = 1.0000001f;
  Program preset = initial_program();
  preset.scenes[1].preset = 72;
  Program unclean = initial_program();
  unclean.scenes[0].patch.values[id::kWidth] = 250;
  Program nan = initial_program();
  // Ordered comparisons with NaN are false, so a check that only looked for values below 0 or
  // above 1 would let it through.
  nan.morph = std::numeric_limits<float>::quiet_NaN();
  for (const Program& bad : {far, preset, unclean, nan}) EXPECT_FALSE(bad.is_valid());
}

// Everything a patch or program stores, as bits: -0 and NaN payloads count.
std::vector<std::uint32_t> patch_bits(const Patch& p) {
  std::vector<std::uint32_t> out;
  for (float v : p.values) out.push_back(std::bit_cast<std::uint32_t>(v));
  for (bool on : p.switches) out.push_back(on ? 1u : 0u);
  return out;
}

std::vector<std::uint32_t> program_bits(const Program& p) {
  std::vector<std::uint32_t> out{std::bit_cast<std::uint32_t>(p.morph),
                                 static_cast<std::uint32_t>(p.selected)};
  for (const Scene& s : p.scenes) {
    const std::vector<std::uint32_t> patch = patch_bits(s.patch);
    out.insert(out.end(), patch.begin(), patch.end());
    // 0xFFFF marks the absence of a preset. It lies above the 255 that the JSON reader takes as
    // the largest preset, so it cannot collide with a real one.
    out.push_back(s.preset ? *s.preset : 0xFFFFu);
  }
  return out;
}

// The edit as the plain rule states it: the full comparison of normalised values.
bool reference_set_plain_value(Program& p, unsigned param, float plain) {
  if (!std::isfinite(plain)) return false;
  const fx::mixbus::ParamInfo info = id::param_info(param);
  const float v = info.sanitize(plain);
  // Compares with the value heard, not the one stored in a scene. With morph 0.5, setting blend to
  // 50 gives a difference of 0 and returns false, and so would any parameter set to its blended
  // value.
  if (std::fabs(p.normalized_value(param) - info.to_normalized(v)) < 2e-7f) return false;
  // The blend belongs to the program and not to a patch. Its plain value is a percentage, so 40
  // becomes a morph of 0.4.
  if (param == id::kBlend)
    p.set_morph(v * 0.01f);
  else
    p.set_param(param, v);
  return true;
}

struct PlainEdit {
  unsigned id;
  float plain;
};

// Host automation as the audio thread sees it: ramps while the blend moves,
// edits of Input and Bypass (both scenes), values within the no-change margin,
// non-finite points, a switch of side by the blend's ends.
std::vector<PlainEdit> automation_edits() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Each edit starts from the state left by the ones before, so their order matters. The second
  // ratio of 6.5, for example, is a no-change case because Input and Bypass did not alter the
  // ratio between the two.
  return {{id::kBlend, 40},        {id::kBass, 3},
          {id::kRatio, 6},         {id::kBlend, 70},
          {id::kRatio, 6.5f},      {id::kAttack, 0.2f},
          {id::kInput, -2},        {id::kBypass, 1},
          {id::kRatio, 6.5f},      {id::kThreshold, kNaN},
          {id::kBlend, 100},       {id::kPresence, -0.0f},
          {id::kBlend, 35},        {id::kBodyFrequency, 700},
          {id::kBlend, 0},         {id::kRelease, 1e9f},
          {id::kStereoEnabled, 0}, {id::kBlend, 60},
          {id::kWidth, 150},       {id::kBlend, 61},
          {id::kMonoBass, 120}};
}

// Every parameter moved from points across its range by normalised steps on
// both sides of the no-change margin (2e-7) and of the distance the edit tells
// without a logarithm (1e-5), plus the plain neighbours of each point.
std::vector<PlainEdit> margin_edits() {
  constexpr float kSteps[] = {0.0f,  1e-7f, 1.9e-7f, 2.1e-7f, 1e-6f,
                              9e-6f, 1e-5f, 1.1e-5f, 2e-5f,   1e-3f};
  constexpr float kPoints[] = {0.0f, 0.001f, 0.3f, 0.77f, 0.999f, 1.0f};
  // Going back to the starting point after each step keeps the steps from adding up. That makes 50
  // edits for each point (1, then 10 times 4, then 3 times 3) and 300 for each parameter.
  std::vector<PlainEdit> out;
  for (unsigned param = 0; param < id::kParamCount; ++param) {
    const fx::mixbus::ParamInfo info = id::param_info(param);
    for (float x : kPoints) {
      const float at = info.from_normalized(x);
      out.push_back({param, at});
      for (float step : kSteps) {
        out.push_back({param, info.from_normalized(x + step)});
        out.push_back({param, at});
        out.push_back({param, info.from_normalized(x - step)});
        out.push_back({param, at});
      }
      for (float relative : {1e-6f, 1e-5f, 2e-5f}) {
        // The plain distance that matches a small normalised step: the full range on a linear
        // scale, but log_span times the current value on a logarithmic one, where the same step
        // moves a larger value further.
        const float span = info.is_logarithmic() ? info.log_span * at : info.max - info.min;
        out.push_back({param, at + relative * span});
        out.push_back({param, at});
        out.push_back({param, std::nextafter(at, info.max)});
      }
    }
  }
  return out;
}

// The edit must decide and store exactly as the full comparison does, step by
// step, and the audio thread's memoised blend must hear what the plain blend
// hears.
TEST(MixProgram, PlainValueEditsMatchTheFullComparisonBitForBit) {
  for (const auto& sequence : {automation_edits(), margin_edits()}) {
    Program program = halfway();
    Program reference = program;
    // Kept for the whole sequence, so a cached blend that is not renewed after an edit shows up as
    // a difference in the heard bits.
    SceneMemos memos;
    for (const PlainEdit& e : sequence) {
      SCOPED_TRACE(testing::Message() << id::param_info(e.id).name << " = " << e.plain);
      // Read again before each edit, because set_plain_value is given this patch as the one now
      // heard and the previous edit may have changed it.
      const Patch heard = program.heard_patch();
      ASSERT_EQ(program.set_plain_value(e.id, e.plain, &heard),
                reference_set_plain_value(reference, e.id, e.plain));
      ASSERT_EQ(program_bits(program), program_bits(reference));
      ASSERT_EQ(patch_bits(program.heard_patch(memos)), patch_bits(reference.heard_patch()));
    }
  }
}

// The host's automation reaches these on the audio thread.
TEST(MixProgram, PlainValuesAndTheHeardPatchAllocateNothing) {
  Program p = halfway();
  (void)id::factory_patches();
  // Counting begins after the program is built and factory_patches() has been called once, so
  // anything they allocate is left out.
  testing_support::AllocationCounter counter;
  // Summing a heard value puts each blend to use, and the final check shows that the patches held
  // real widths.
  float heard_sum = 0.0f;
  for (unsigned param = 0; param < id::kParamCount; ++param) {
    p.set_plain_value(param, id::param_info(param).from_normalized(0.3f));
    heard_sum += p.heard_patch().param(id::kWidth);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(heard_sum, 0.0f);
}

}  // namespace
}  // namespace nattle
