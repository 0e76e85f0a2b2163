// What a host holds after choosing a program in its preset box, and after handing a
// saved state that cannot be read: every program from its value as the host sends it
// (in double or in single precision), read back by rounding or by truncation; every
// one of the 40 values told to the host at once; a refusal said once and the sound kept.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "nattle/api/program_editor.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"

namespace nattle::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::CountingHandler;
using plugin_fakes::MemoryStream;

constexpr unsigned kPrograms = fx::mixbus::kFactoryCount;
constexpr unsigned kHostValues = fx::mixbus::kParamCount;

std::array<double, kHostValues> host_values(PluginComponent& c) {
  std::array<double, kHostValues> out{};
  for (ParamID id = 0; id < kHostValues; ++id) out[id] = c.getParamNormalized(id);
  return out;
}

// The program a library load of factory sound n gives a new instance.
Program library_program(std::uint64_t n) {
  ProgramEditor library(initial_program());
  EXPECT_TRUE(library.apply(ProgramCommand::load_factory_sound(n)));
  return library.program();
}

TEST(HostPrograms, EveryProgramLoadsFromItsValueInDoubleAndInSinglePrecision) {
  for (unsigned n = 0; n < kPrograms; ++n) {
    // Ardour divides in single precision: float(n) / 71.f.
    for (const double sent : {double(n) / 71.0, double(float(n) / 71.0f)}) {
      SCOPED_TRACE(std::to_string(n) + " sent as " + std::to_string(sent));
      Component c;
      ASSERT_EQ(c->setParamNormalized(kProgramChangeParameter, sent), kResultOk);
      const Program want = library_program(n);
      for (ParamID id = 0; id < kHostValues; ++id)
        ASSERT_EQ(c->getParamNormalized(id), want.normalized_value(id)) << id;
      TChar text[128];
      ASSERT_EQ(c->getParamStringByValue(kProgramChangeParameter, sent, text), kResultOk);
      EXPECT_EQ(string128_to_utf8(text), fx::mixbus::factory_recipes()[n].name);
      EXPECT_EQ(c->normalizedParamToPlain(kProgramChangeParameter, sent), double(n));
    }
  }
}

// A host names the program in its box from the value it reads back: some round it,
// Ardour truncates value × 71 in single precision.
TEST(HostPrograms, TheProgramValueReadsBackAsItsProgramRoundedOrTruncated) {
  Component c;
  for (unsigned n = 0; n < kPrograms; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(c->setParamNormalized(kProgramChangeParameter, double(n) / 71.0), kResultOk);
    const double read = c->getParamNormalized(kProgramChangeParameter);
    const volatile float single = float(read) * 71.0f;  // no wider intermediate
    EXPECT_EQ(std::lround(read * 71.0), long(n));
    EXPECT_EQ(long(read * 71.0), long(n));
    EXPECT_EQ(long(single), long(n));
    EXPECT_EQ(c->plainParamToNormalized(kProgramChangeParameter, double(n)), read);
    TChar text[128];
    copy_to_string128(std::string(fx::mixbus::factory_recipes()[n].name), text);
    ParamValue parsed = -1.0;
    ASSERT_EQ(c->getParamValueByString(kProgramChangeParameter, text, &parsed), kResultOk);
    EXPECT_EQ(parsed, read);
  }
}

// A host that keeps a copy of the values (its controls, lanes and saved session) and
// reads nothing back after a program change holds the sound that plays: each value
// arrives as a gesture of its own, in the host's own call.
TEST(HostPrograms, AChoiceInThePresetBoxTellsTheHostEveryValue) {
  Component c;
  auto* handler = new CountingHandler;
  ASSERT_EQ(c->setComponentHandler(handler->handler()), kResultOk);
  for (const unsigned n : {0u, 1u, 20u, 0u}) {
    SCOPED_TRACE(n);
    handler->edits.clear();
    ASSERT_EQ(c->setParamNormalized(kProgramChangeParameter, double(float(n) / 71.0f)), kResultOk);
    const std::array<double, kHostValues> now = host_values(*c.c);
    std::vector<HostEdit> want;
    for (ParamID id = 0; id < kHostValues; ++id) {
      want.push_back({HostEdit::Kind::Begin, id, 0.0});
      want.push_back({HostEdit::Kind::Perform, id, now[id]});
      want.push_back({HostEdit::Kind::End, id, 0.0});
    }
    EXPECT_EQ(handler->edits, want);
  }
  handler->edits.clear();
  ASSERT_EQ(c->terminate(), kResultOk);
  ASSERT_EQ(c->setParamNormalized(kProgramChangeParameter, 5.0 / 71.0), kResultOk);
  EXPECT_TRUE(handler->edits.empty()) << "nothing reaches a host that terminated the component";
  handler->release();
}

// The state a component saves, with `from` replaced by `to` in its text (same length).
std::vector<std::uint8_t> altered_state(PluginComponent& c, std::string_view from,
                                        std::string_view to) {
  auto* stream = new MemoryStream;
  EXPECT_EQ(c.getState(stream->stream()), kResultOk);
  std::vector<std::uint8_t> bytes = stream->bytes;
  stream->release();
  std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return {text.begin(), text.end()};
}

tresult restore(PluginComponent& c, const std::vector<std::uint8_t>& bytes, bool component_state) {
  auto* stream = new MemoryStream(bytes);
  const tresult r =
      component_state ? c.setComponentState(stream->stream()) : c.setState(stream->stream());
  stream->release();
  return r;
}

// A session whose state cannot be read keeps the sound the parameters show, says so
// once in the host's log however many faces the host hands it to, and leaves the
// editor a notice until a state is restored.
TEST(HostPrograms, ARefusedStateIsSaidOnceAndKeepsTheSound) {
  struct Case {
    const char* what;
    std::string_view from, to;
  };
  const Case cases[] = {
      {"an Amount of 500", R"("values":[100.0)", R"("values":[500.0)"},
      {"an Amount of 1e39", R"("values":[100.0)", R"("values":[1e39 )"},
      {"a broken key", R"("scenes")", R"("scenez")"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Component c;
    ASSERT_EQ(c->setParamNormalized(kProgramChangeParameter, 0.0), kResultOk);
    const std::vector<std::uint8_t> good = altered_state(*c.c, "", "");
    const std::vector<std::uint8_t> bad = altered_state(*c.c, k.from, k.to);
    ASSERT_EQ(c->setParamNormalized(fx::mixbus::kInput, 0.75), kResultOk);
    const std::array<double, kHostValues> before = host_values(*c.c);
    SharedMixState& shared = c->engine()->shared;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(restore(*c.c, bad, false), kInvalidArgument);
    EXPECT_EQ(restore(*c.c, bad, false), kInvalidArgument);  // the controller's copy
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "Nattle: the saved state could not be read; the sound its parameters show "
              "plays on\n");
    EXPECT_EQ(host_values(*c.c), before) << "the sound is kept";
    // A copy of the component's own state into the controller ends nothing.
    EXPECT_EQ(restore(*c.c, good, true), kResultOk);
    EXPECT_TRUE(shared.take_state_refused());
    EXPECT_FALSE(shared.take_state_refused()) << "said once";

    EXPECT_EQ(restore(*c.c, bad, true), kInvalidArgument);
    EXPECT_EQ(restore(*c.c, good, false), kResultOk);
    EXPECT_FALSE(shared.take_state_refused()) << "a restored state ends the notice";
  }
}

}  // namespace
}  // namespace nattle::plugin
