// The component as a host drives it: state kept across instances, parameters
// echoed back by the host, the process road's refusals and its busy lock.

#include <gtest/gtest.h>

#include <vector>

#include "component_fixture.h"
#include "nattle/api/program_editor.h"
#include "nattle/infra/plugin_state.h"
#include "plugin/abi/plugin_component.h"
#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"

namespace nattle::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::MemoryStream;

// Reads ids 0 to 39, the sound's own parameters, into a vector indexed by id, so two instances
// compare with one ==. Id 40, the program change, is left out: its value follows from which
// factory sound was loaded and is tested separately.
std::vector<double> parameters(PluginComponent* c) {
  std::vector<double> out;
  for (ParamID id = 0; id < 40; ++id) out.push_back(c->getParamNormalized(id));
  return out;
}

TEST(Component, StateAndEchoedParametersKeepEveryValue) {
  Component first;
  ASSERT_EQ(first->setParamNormalized(fx::mixbus::kBypass, 1.0), kResultOk);
  // 0.625 is plain 6.0 on the Input scale: the checks below pair 3.0 with 0.5625, which fits plain
  // = 48 * n - 24. Both numbers are exact in binary, so the comparisons need no tolerance.
  ASSERT_EQ(first->setParamNormalized(fx::mixbus::kInput, 0.625), kResultOk);
  const std::vector<double> before = parameters(first.c);
  EXPECT_EQ(before[fx::mixbus::kBypass], 1.0);

  auto* stream = new MemoryStream;
  ASSERT_EQ(first->getState(stream->stream()), kResultOk);
  Component second;
  // The stream has one position for writing and reading, and getState leaves it at the end.
  // Without this rewind, and the one before setComponentState, the reader would start past the
  // data.
  stream->pos = 0;
  ASSERT_EQ(second->setState(stream->stream()), kResultOk);
  stream->pos = 0;
  // Processor and controller are one object here, so the same state arrives twice, once through
  // each face. The second read must leave the values as the first one set them.
  ASSERT_EQ(second->setComponentState(stream->stream()), kResultOk);
  EXPECT_EQ(parameters(second.c), before);
  // A host that sends every value back after a reopen changes nothing.
  for (ParamID id = 0; id < 40; ++id) second->setParamNormalized(id, before[id]);
  EXPECT_EQ(parameters(second.c), before);
  stream->release();

  // The second argument is the length written in front of the payload. Here it agrees with the
  // 16385 bytes that follow, so the refusal does not come from a frame cut short.
  auto* oversize =
      new MemoryStream(MemoryStream::framed(std::vector<std::uint8_t>(16385, ' '), 16385));
  EXPECT_EQ(second->setState(oversize->stream()), kInvalidArgument);
  EXPECT_EQ(parameters(second.c), before) << "a refused state keeps the program";
  oversize->release();
}

TEST(Component, HostFacingAnswers) {
  Component c;
  // Both ends of the accepted rate range are inclusive: 8000 and 384000 pass here, while 7999 is
  // refused further down.
  for (double rate : {8000.0, 384000.0}) {
    ProcessSetup edge{kRealtime, kSample32, 64, rate};
    EXPECT_EQ(c->setupProcessing(&edge), kResultOk) << rate;
  }
  ProcessSetup setup{kRealtime, kSample32, 131072, 44100.0};
  EXPECT_EQ(c->setupProcessing(&setup), kResultOk);
  // The tail fits half a second at the current rate plus the 384 samples of latency: 44100 / 2 +
  // 384 = 22434. At 48000 the same sum gives 24384.
  EXPECT_EQ(c->getTailSamples(), 22434u);
  ASSERT_EQ(c->setActive(true), kResultOk);
  // The same setup was accepted a few lines earlier, so only the active state can explain this
  // refusal. A host has to deactivate before it changes rate or block size.
  EXPECT_NE(c->setupProcessing(&setup), kResultOk) << "refused while active";
  ASSERT_EQ(c->setActive(false), kResultOk);
  EXPECT_EQ(c->getLatencySamples(), 384u);
  // The first two cases sit just outside the block range: 131072 frames was accepted above, so
  // 131073 is one too many, and 0 is refused too. The third is just under the lowest rate.
  for (ProcessSetup bad : {ProcessSetup{kRealtime, kSample32, 131073, 48000.0},
                           ProcessSetup{kRealtime, kSample32, 0, 48000.0},
                           ProcessSetup{kRealtime, kSample32, 512, 7999.0}})
    EXPECT_NE(c->setupProcessing(&bad), kResultOk)
        << bad.maxSamplesPerBlock << " " << bad.sampleRate;
  ParameterInfo info{};
  ASSERT_EQ(c->getParameterInfo(38, &info), kResultOk);
  // In the VST3 flags this is bit 0, can automate, together with bit 16, which marks the bypass
  // parameter for the host.
  EXPECT_EQ(info.flags, 0x10001);
  // After the 40 of the program comes the program change, then nothing.
  EXPECT_EQ(c->getParameterCount(), 41);
  EXPECT_EQ(c->getParameterInfo(41, &info), kInvalidArgument);
  // Defaults are a new instance's values (its limiter starts off, unlike the table's).
  for (ParamID id = 0; id < 40; ++id) {
    // The loop passes the same number as index and as id, so it also relies on the first 40
    // parameters being listed in id order.
    ASSERT_EQ(c->getParameterInfo(std::int32_t(id), &info), kResultOk);
    EXPECT_EQ(info.defaultNormalizedValue, c->getParamNormalized(id)) << id;
  }
  EXPECT_DOUBLE_EQ(c->plainParamToNormalized(fx::mixbus::kInput, 3.0), 0.5625);
  EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(fx::mixbus::kInput, 0.5625), 3.0);
  // A switch has only two plain values, so 0.7 comes back as exactly 1.0 and not as a fraction.
  EXPECT_EQ(c->normalizedParamToPlain(fx::mixbus::kBypass, 0.7), 1.0);
  SpeakerArrangement mono = kMono, stereo = kStereo;
  // Mono is accepted on the input only. The output must stay stereo, which is why the swapped
  // arrangement below is answered with kResultFalse.
  EXPECT_EQ(c->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
  BusInfo bus{};
  ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 1);
  EXPECT_EQ(string128_to_utf8(bus.name), "Mono");
  EXPECT_EQ(c->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
  char id[16];
  // Filling the buffer first makes the zeros below proof that the call cleared it, even though it
  // reports that there is no separate controller class.
  std::fill(std::begin(id), std::end(id), 'x');
  EXPECT_EQ(c->getControllerClassId(id), kResultFalse);
  for (char b : id) EXPECT_EQ(b, 0);
}

TEST(Component, UnitsProgramListAndProgramData) {
  Component c;
  EXPECT_EQ(c->getUnitCount(), 7);
  UnitInfo unit{};
  ASSERT_EQ(c->getUnitInfo(2, &unit), kResultOk);
  EXPECT_EQ(string128_to_utf8(unit.name), "Dynamic EQ");
  EXPECT_EQ(unit.parentUnitId, 0);
  EXPECT_EQ(c->getUnitInfo(7, &unit), kInvalidArgument);
  EXPECT_EQ(c->getUnitInfo(-1, &unit), kInvalidArgument);
  ParameterInfo info{};
  ASSERT_EQ(c->getParameterInfo(fx::mixbus::kThreshold, &info), kResultOk);
  EXPECT_EQ(info.unitId, 3) << "Dynamics";
  ASSERT_EQ(c->getParameterInfo(fx::mixbus::kCeiling, &info), kResultOk);
  EXPECT_EQ(info.unitId, 6) << "Limiter";
  ASSERT_EQ(c->getParameterInfo(fx::mixbus::kBypass, &info), kResultOk);
  EXPECT_EQ(info.unitId, 0);

  TChar text[128];
  ASSERT_EQ(c->getProgramName(0, 71, text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "Recover Hit");
  // The list holds 72 sounds, numbered 0 to 71, so 72 is the first index past the end.
  EXPECT_EQ(c->getProgramName(0, 72, text), kInvalidArgument);
  struct Case {
    int32 program;
    const char* attribute;
    tresult result;
    const char* value;
  };
  // The active preset attribute answers for the whole component and only on program 0, with -1
  // while the current program matches no factory sound. An unknown attribute gives kResultFalse,
  // but a program outside the list gives kInvalidArgument.
  const Case cases[] = {
      {0, "Category", kResultOk, "Pop"},
      {71, "Category", kResultOk, "Repair"},
      {0, "OrvathActivePreset", kResultOk, "-1"},
      {5, "OrvathActivePreset", kResultFalse, ""},
      {0, "Orvath", kResultFalse, ""},
      {72, "Category", kInvalidArgument, ""},
  };
  for (const Case& k : cases) {
    // Clearing the text before each call keeps the previous row's answer from showing up in a row
    // that expects an empty string.
    std::fill(std::begin(text), std::end(text), TChar{0});
    EXPECT_EQ(c->getProgramInfo(0, k.program, k.attribute, text), k.result) << k.attribute;
    EXPECT_EQ(string128_to_utf8(text), k.value) << k.attribute << " " << k.program;
  }

  // A factory sound's data, applied as a state, makes the program match it.
  auto* stream = new MemoryStream;
  ASSERT_EQ(c->getProgramData(0, 12, stream->stream()), kResultOk);
  EXPECT_EQ(c->getProgramData(0, 72, stream->stream()), kInvalidArgument);
  stream->pos = 0;
  ASSERT_EQ(c->setState(stream->stream()), kResultOk);
  ASSERT_EQ(c->getProgramInfo(0, 0, "OrvathActivePreset", text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "12");
  stream->release();
}

// The host finds the program change as Ardour does, by its flag, and lists program list
// 0 in its preset box; choosing a program there loads that factory sound into the
// selected version as the editor's library does (Input and Bypass kept).
TEST(Component, ProgramChangeParameterLoadsTheFactorySound) {
  Component c;
  constexpr ParamID kNone = 0xFFFFFFFF;
  ParamID program_change = kNone;
  ParameterInfo info{};
  for (int32 i = 0; i < c->getParameterCount(); ++i) {
    ASSERT_EQ(c->getParameterInfo(i, &info), kResultOk);
    if ((info.flags & kIsProgramChange) != 0) {
      // This runs before the assignment, so a second parameter carrying the flag would find an id
      // already stored and fail here.
      EXPECT_EQ(program_change, kNone) << "one program change";
      program_change = info.id;
    }
  }
  ASSERT_EQ(program_change, 40u);
  ASSERT_EQ(c->getParameterInfo(40, &info), kResultOk);
  // The step count is one less than the number of sounds. Sound n therefore sits at n / 71: sound
  // 20 at 20/71, the last one at exactly 1.0.
  EXPECT_EQ(info.stepCount, 71);
  EXPECT_EQ(info.unitId, 0) << "the root unit, whose program list is 0";
  EXPECT_EQ(info.flags & kCanAutomate, 0);
  UnitInfo root{};
  ASSERT_EQ(c->getUnitInfo(0, &root), kResultOk);
  EXPECT_EQ(root.programListId, 0);

  TChar text[128];
  ASSERT_EQ(c->getParamStringByValue(40, 20.0 / 71.0, text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "808 Pocket");
  ParamValue value = -1.0;
  copy_to_string128("Silk Radio", text);
  ASSERT_EQ(c->getParamValueByString(40, text, &value), kResultOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(c->normalizedParamToPlain(40, 20.0 / 71.0), 20.0);

  ASSERT_EQ(c->setParamNormalized(fx::mixbus::kInput, 0.625), kResultOk);
  ProgramEditor library(initial_program());
  // The library gets the same Input as the component, 6.0 plain against 0.625 normalized. Loading
  // a sound keeps Input, so without this line the two programs would differ at that id.
  ASSERT_TRUE(library.apply(ProgramCommand::set_parameter(fx::mixbus::kInput, 6.0f)));
  // One sound from the middle and both ends of the list. Sound 0 follows 20 on purpose of
  // coverage: a value of 0.0 has to load a sound like any other value.
  for (const std::uint64_t program : {std::uint64_t{20}, std::uint64_t{0}, std::uint64_t{71}}) {
    SCOPED_TRACE(program);
    ASSERT_EQ(c->setParamNormalized(40, double(program) / 71.0), kResultOk);
    ASSERT_TRUE(library.apply(ProgramCommand::load_factory_sound(program)));
    for (ParamID id = 0; id < 40; ++id)
      EXPECT_EQ(c->getParamNormalized(id), library.program().normalized_value(id)) << id;
    // Compared as floats, because n / 71 has no exact binary form and need not survive in full
    // double precision.
    EXPECT_FLOAT_EQ(float(c->getParamNormalized(40)), float(double(program) / 71.0));
  }
  // The saved state is the library's program, in the format it always had.
  auto* stream = new MemoryStream;
  ASSERT_EQ(c->getState(stream->stream()), kResultOk);
  // The first four bytes are the length in front of the document, which the decoder does not take.
  const auto saved = decode_state(std::span<const std::uint8_t>(stream->bytes).subspan(4));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, library.program());
  stream->release();
}

// One stereo block of 512 frames. The pointer arrays and bus records point into the same object's
// vectors, so the members must stay in this order and a Block must not be copied. Outputs start at
// 9.0, a value that shows whether process wrote to them.
struct Block {
  std::vector<float> in_left = std::vector<float>(512, 0.25f), in_right = in_left;
  std::vector<float> out_left = std::vector<float>(512, 9.0f), out_right = out_left;
  float* ins[2] = {in_left.data(), in_right.data()};
  float* outs[2] = {out_left.data(), out_right.data()};
  AudioBusBuffers input{2, 0, {ins}};
  AudioBusBuffers output{2, 0, {outs}};
  ProcessData data{kRealtime, kSample32, 512,     1,       1,       &input,
                   &output,   nullptr,   nullptr, nullptr, nullptr, nullptr};
};

// A host sends the program change to the processor too: the block's last point loads the
// sound from the block's start, without allocating, and the program is published.
TEST(Component, ProgramChangeInABlockLoadsTheSound) {
  Component c;
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  ASSERT_EQ(c->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(c->setActive(true), kResultOk);
  ASSERT_EQ(c->setProcessing(true), kResultOk);
  Block b;
  auto* changes = new plugin_fakes::ParameterChanges;
  // Two points in one block: sound 5 at frame 0 and sound 20 at frame 200. The checks below expect
  // sound 20, so the earlier point leaves no trace.
  changes->add(40, {{0, 5.0 / 71.0}, {200, 20.0 / 71.0}});
  b.data.inputParameterChanges = changes->changes();
  {
    // The counter lives only around process, since building the change list and the library may
    // allocate but the audio call may not.
    testing_support::AllocationCounter counter;
    EXPECT_EQ(c->process(&b.data), kResultOk);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  changes->release();
  ProgramEditor library(initial_program());
  ASSERT_TRUE(library.apply(ProgramCommand::load_factory_sound(20)));
  for (ParamID id = 0; id < 40; ++id)
    EXPECT_EQ(c->getParamNormalized(id), library.program().normalized_value(id)) << id;
  EXPECT_FLOAT_EQ(float(c->getParamNormalized(40)), float(20.0 / 71.0));
}

TEST(Component, ProcessRefusesBadBlocksAndABusyLockGivesFlaggedSilence) {
  Component c;
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  ASSERT_EQ(c->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(c->setActive(true), kResultOk);
  ASSERT_EQ(c->setProcessing(true), kResultOk);

  Block b;
  // One frame more than the 512 agreed in setupProcessing. The buffers really hold 512, so the
  // call has to refuse before it reads or writes a sample.
  b.data.numSamples = 513;
  EXPECT_EQ(c->process(&b.data), kInvalidArgument);
  b.data.numSamples = 512;
  b.output.numChannels = 1;
  EXPECT_EQ(c->process(&b.data), kInvalidArgument);
  EXPECT_EQ(b.out_left[0], 9.0f) << "a refused block touches no buffer";
  b.output.numChannels = 2;

  auto* changes = new plugin_fakes::ParameterChanges;
  // Each of the 40 parameters moves twice within the block, the heaviest load this test puts on
  // the no-allocation rule. Four blocks in a row cover later calls as well as the first.
  for (ParamID id = 0; id < 40; ++id) changes->add(id, {{0, 0.3}, {300, 0.6}});
  b.data.inputParameterChanges = changes->changes();
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->process(&b.data), kResultOk);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  changes->release();
  // The block holds a plain pointer to the list just released, so it must be cleared before the
  // next process call.
  b.data.inputParameterChanges = nullptr;

  // An inactive output bus: zeros and flags, and the parameters still land.
  auto* bypass = new plugin_fakes::ParameterChanges;
  bypass->add(fx::mixbus::kBypass, 1.0);
  b.data.inputParameterChanges = bypass->changes();
  ASSERT_EQ(c->activateBus(kAudio, kOutput, 0, 0), kResultOk);
  std::fill(b.out_left.begin(), b.out_left.end(), 9.0f);
  EXPECT_EQ(c->process(&b.data), kResultOk);
  // One bit per channel: 1 for left plus 2 for right makes 3.
  EXPECT_EQ(b.output.silenceFlags, 3u);
  EXPECT_EQ(b.out_left[0], 0.0f);
  EXPECT_EQ(c->getParamNormalized(fx::mixbus::kBypass), 1.0);
  ASSERT_EQ(c->activateBus(kAudio, kOutput, 0, 1), kResultOk);
  bypass->release();
  b.data.inputParameterChanges = nullptr;

  // The lock is held by this very thread, so a process call that waited for it could not return.
  // kResultFalse shows that it gives up at once when the lock is taken.
  c->engine()->lock.with_lock([&] { EXPECT_EQ(c->process(&b.data), kResultFalse); });
  EXPECT_EQ(b.output.silenceFlags, 3u);
  for (float s : b.out_left) ASSERT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace nattle::plugin
