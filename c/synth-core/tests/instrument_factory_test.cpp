/*
 * Builds instruments of the different kinds through the factory and checks what comes out. The
 * first tests pin the rules for sample rate and polyphony and compare them with the voices of
 * built products. Others look through the sustain layer to the model inside, using dynamic casts,
 * and check the default answers of the fixed models. Pools and shared samples are counted before
 * and after, so that a refused build or a dropped product leaves nothing reserved or referenced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "synth/additive.h"
#include "synth/factory_patches.h"
#include "synth/fm.h"
#include "synth/guitar.h"
#include "synth/guitar_string.h"
#include "synth/instrument.h"
#include "synth/modular_instrument.h"
#include "synth/piano.h"
#include "synth/pluck.h"
#include "synth/program.h"
#include "synth/sampler.h"
#include "synth/subtractive.h"

namespace synth {
namespace {

using K = InstrumentKind;

// Left and right are constant and not zero, so a note that plays this sample gives output that a
// test can detect.
std::shared_ptr<const SampleData> short_sample() {
  std::vector<float> l(64, 0.25f), r(64, -0.25f);
  return *SampleData::create(std::move(l), std::move(r), 48000);
}

// A polyphony of 0 asks for the default of the kind. The sampler gets its sample here, but a
// modular spec comes without a program, which a test must add before building.
InstrumentSpec spec_of(K kind, std::uint64_t polyphony = 0) {
  InstrumentSpec spec;
  spec.kind = kind;
  spec.polyphony = polyphony;
  if (kind == K::Sampler) spec.sample = short_sample();
  return spec;
}

std::shared_ptr<const SharedProgram> program_of(const ModularPatch& patch) {
  auto program = compile_patch(patch);
  EXPECT_TRUE(program.has_value());
  return std::make_shared<const SharedProgram>(std::move(*program));
}

// The voices of the pooled model inside a built product.
std::size_t pool_size(Instrument& product) {
  Instrument* model = &product;
  // The sustain layer is peeled off first, because the pool belongs to the model. The piano comes
  // without a layer and goes straight to the casts. A model without a known pool gives 0.
  if (auto* layer = dynamic_cast<SustainHold*>(model)) model = &layer->model();
  if (auto* m = dynamic_cast<SubtractiveModel*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<AdditiveModel*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<FmModel*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<PluckInstrument*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<GuitarInstrument*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<SamplerInstrument*>(model)) return m->pool().size();
  if (auto* m = dynamic_cast<PianoInstrument*>(model)) return m->pool().size();
  return 0;
}

TEST(InstrumentFactory, SampleRateIsClampedAndRounded) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // NaN and both infinities give 48000 and not a limit. Finite rates are rounded to whole numbers
  // and kept within 8000 to 384000: 44100.49 goes down to 44100 and 44100.5 up to 44101.
  const std::pair<float, float> cases[] = {
      {std::nanf(""), 48000.0f}, {kInf, 48000.0f},      {-kInf, 48000.0f},
      {7999.4f, 8000.0f},        {-1.0f, 8000.0f},      {384000.6f, 384000.0f},
      {1.0e9f, 384000.0f},       {44100.49f, 44100.0f}, {44100.5f, 44101.0f},
      {48000.0f, 48000.0f},      {96000.25f, 96000.0f},
  };
  for (auto [given, expected] : cases) EXPECT_EQ(instrument_sample_rate(given), expected) << given;
}

TEST(InstrumentFactory, PolyphonyDefaultsAndLimit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    K kind;
    std::uint64_t requested, expected;
  };
  // Requests above 64 are cut to 64, even the largest 64-bit number. The single string has one
  // voice whatever is asked for.
  const Case cases[] = {
      {K::Subtractive, 0, 16},  {K::Additive, 0, 8},    {K::Fm, 0, 16},
      {K::Pluck, 0, 16},        {K::Guitar, 0, 16},     {K::Sampler, 0, 16},
      {K::Piano, 0, 32},        {K::Subtractive, 1, 1}, {K::Fm, 64, 64},
      {K::Additive, 65, 64},    {K::Piano, kMax, 64},   {K::GuitarString, 0, 1},
      {K::GuitarString, 16, 1}, {K::Modular, 0, 16},    {K::Modular, 65, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instrument_polyphony(spec_of(c.kind, c.requested)), c.expected)
        << int(c.kind) << " " << c.requested;
  }
  // The product has the voices the rule gives.
  for (const Case& c : cases) {
    // The single string has no voice pool to measure, and the modular spec has no program to build
    // from.
    if (c.kind == K::GuitarString || c.kind == K::Modular) continue;
    auto built = Instrument::build(48000.0f, spec_of(c.kind, c.requested), nullptr, false);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(pool_size(**built), c.expected) << int(c.kind) << " " << c.requested;
  }
}

TEST(InstrumentFactory, MonophonicProgramGetsOneVoice) {
  InstrumentSpec spec = spec_of(K::Modular, 16);
  // A monophonic program overrides the request for 16 voices. The unison patch below is not
  // monophonic and keeps them.
  spec.program = program_of(monophonic_stacked_lead_patch());
  EXPECT_EQ(instrument_polyphony(spec), 1u);
  spec.program = program_of(independent_unison_patch());
  EXPECT_EQ(instrument_polyphony(spec), 16u);
}

TEST(InstrumentFactory, ModularKindBuildsTheHostInsideTheSustainLayer) {
  const struct {
    ModularPatch patch;
    std::uint64_t voices;
  } cases[] = {{warm_poly_patch(), 16}, {monophonic_stacked_lead_patch(), 1}};
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  for (const auto& c : cases) {
    InstrumentSpec spec = spec_of(K::Modular, 16);
    spec.program = program_of(c.patch);
    // Both builds must give the same structure, with a pool and without. The cast gives the list
    // one element type, since a bare `nullptr` and a pool pointer have different ones.
    for (const dsp::ResourcePool* limit : {static_cast<const dsp::ResourcePool*>(nullptr), &pool}) {
      auto built = Instrument::build(48000.0f, spec, limit, false);
      ASSERT_TRUE(built.has_value()) << c.voices;
      // Casting to a reference throws when the type is wrong, so a changed nesting ends the test
      // here.
      auto& layer = dynamic_cast<SustainHold&>(**built);
      auto& host = dynamic_cast<ModularInstrument&>(layer.model());
      EXPECT_EQ(host.bank().voice_count(), c.voices);
      // The layer reports the answer of its model: the modular host handles the pedal itself, so
      // note-offs are not held back in the layer.
      EXPECT_TRUE(layer.handles_sustain());
      layer.note_on(60, 0.0f, 0.8f);
      std::vector<float> l(256, 0.0f), r(256, 0.0f);
      layer.render(l, r);
      EXPECT_EQ(layer.active_voice_count(), 1u) << c.voices;
    }
  }
  // The products were destroyed at the end of their loop passes, so all they had reserved from the
  // pool must be back.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
}

TEST(InstrumentFactory, FixedModelsAnswerTheModularOperationsWithTheDefaults) {
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  const ProbeEntry entries[] = {ProbeNodeOutput{NodeId{1}, 0}};
  for (K kind : {K::Subtractive, K::Additive, K::Fm, K::Pluck, K::Guitar, K::Sampler, K::Piano,
                 K::GuitarString}) {
    auto built = Instrument::build(48000.0f, spec_of(kind), nullptr, false);
    ASSERT_TRUE(built.has_value()) << int(kind);
    Instrument& model = **built;
    // A note is sounding while the questions below are asked, so the answers do not depend on an
    // idle model.
    model.note_on(60, 0.0f, 0.8f);
    EXPECT_FALSE(model.enable_staged_rendering(pool)) << int(kind);
    EXPECT_EQ(model.try_enable_staged_rendering(pool), false) << int(kind);
    EXPECT_EQ(model.staged_renderer(), nullptr) << int(kind);
    EXPECT_EQ(model.observe({}, entries, 0.0).error(),
              (ProbeError{.code = HostProbeFailure::NotProbed}))
        << int(kind);
    EXPECT_EQ(model.probe({}, entries, 0.0).error(),
              (ProbeError{.code = HostProbeFailure::NotProbed}))
        << int(kind);
    EXPECT_FALSE(model.program_summary().has_value()) << int(kind);
    // A refused mapping must leave the caller's object as it was, so `installed` is still false
    // after both calls.
    InstrumentMapping m;
    EXPECT_EQ(model.check_mapping(m, {}).code, kMappingNotApplicable) << int(kind);
    EXPECT_EQ(model.apply_mapping(m, {}).code, kMappingNotApplicable) << int(kind);
    EXPECT_FALSE(m.installed) << int(kind);
    EXPECT_FALSE(model.performance_controls().has_value()) << int(kind);
  }
  // Asking for staged rendering was refused, so it must not have reserved anything either.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
}

TEST(InstrumentFactory, ProductsCarryTheSustainLayerButThePiano) {
  for (K kind : {K::Subtractive, K::Additive, K::Fm, K::Pluck, K::Guitar, K::Sampler, K::Piano,
                 K::GuitarString}) {
    auto built = Instrument::build(44100.0f, spec_of(kind), nullptr, false);
    ASSERT_TRUE(built.has_value()) << int(kind);
    auto* layer = dynamic_cast<SustainHold*>(built->get());
    // Exactly the piano comes bare; the other kinds in the list are wrapped.
    EXPECT_EQ(layer == nullptr, kind == K::Piano) << int(kind);
    if (kind == K::Piano) {
      EXPECT_NE(dynamic_cast<PianoInstrument*>(built->get()), nullptr);
    }
    // The single string keeps its own pedal; the layer passes it through.
    if (layer) {
      EXPECT_EQ(layer->handles_sustain(), kind == K::GuitarString) << int(kind);
    }
    EXPECT_TRUE((*built)->is_idle());
  }
  // Straight to the piano: its pedal holds the key.
  auto piano = Instrument::build(48000.0f, spec_of(K::Piano), nullptr, false);
  // The cast works on the product itself and would throw if a layer were put around the piano.
  auto& model = dynamic_cast<PianoInstrument&>(**piano);
  model.set_sustain(true);
  EXPECT_TRUE(model.pedal());
}

TEST(InstrumentFactory, APoolServesOnlyTheModularKind) {
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  for (K kind : {K::Subtractive, K::Additive, K::Fm, K::Pluck, K::Guitar, K::Sampler, K::Piano,
                 K::GuitarString}) {
    const InstrumentSpec spec = spec_of(kind);
    // For kinds without a sample the pointer is null and its count is 0, so the comparison below
    // holds for them as well.
    const long samples = spec.sample.use_count();
    // The pool is what causes the refusal: the same spec with the budget flag but no pool builds
    // at the end of the loop.
    auto built = Instrument::build(48000.0f, spec, &pool, true);
    ASSERT_FALSE(built.has_value()) << int(kind);
    EXPECT_EQ(built.error().kind, InstrumentBuildError::Kind::UnsupportedInstrument);
    EXPECT_EQ(debug_text(built.error()), "UnsupportedInstrument");
    EXPECT_EQ(spec.sample.use_count(), samples);  // nothing was taken
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
    EXPECT_TRUE(Instrument::build(48000.0f, spec, nullptr, true).has_value()) << int(kind);
  }
}

TEST(InstrumentFactory, DroppingAProductReleasesItsSharedData) {
  const InstrumentSpec spec = spec_of(K::Sampler, 4);
  // The count is taken while only the spec holds its reference. It has to rise while the product
  // lives and return to this number once the inner block has destroyed it.
  const long before = spec.sample.use_count();
  {
    auto built = Instrument::build(48000.0f, spec, nullptr, false);
    ASSERT_TRUE(built.has_value());
    EXPECT_GT(spec.sample.use_count(), before);
    // It plays and falls silent again.
    (*built)->note_on(60, 0.0f, 0.8f);
    // The buffers start at zero, so a sample that is not zero must come from the note.
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    (*built)->render(l, r);
    EXPECT_TRUE(std::ranges::any_of(l, [](float x) { return x != 0.0f; }));
  }
  EXPECT_EQ(spec.sample.use_count(), before);
}

}  // namespace
}  // namespace synth
