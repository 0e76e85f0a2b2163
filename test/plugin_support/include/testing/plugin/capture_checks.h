#pragma once
// The block road every capture shell shares (vst3/capture_shell.h), driven in process
// with the host fakes, one parameterised suite: refused, stopped and held blocks and
// buffers the host hands as input and output at once, a parameter point that meets
// the editor's lock, the host's stem hand-over, and a block that allocates nothing.
//
// A shell instantiates the suite with its component and its probes:
//   INSTANTIATE_TEST_SUITE_P(Dovrel, CaptureRoad,
//       plugin_testing::capture_cases({...}), plugin_testing::capture_case_name);

#include <gtest/gtest.h>

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "base/poison_mutex.h"
#include "testing/plugin/component_checks.h"

namespace plugin_testing {

struct CaptureCase {
  ComponentCase component;
  // The engine's lock, held by the checks as the editor holds it.
  std::function<base::PoisonMutex&(vst3::abi::IComponent*)> engine_lock;
  // A parameter point given while the lock is busy, acted on by the next block.
  vst3::abi::ParamID held_id = 1;
  vst3::abi::ParamValue held_value = 1.0;
  // The engine renders the input unchanged at its default parameters, so buffers
  // shared by input and output are checked with the lock free as well as held.
  bool renders_input_through = false;
  // The host's stem hand-over ("/nonexistent/<file>", 98 BPM, the label) and whether
  // the engine took it up (started an import of it).
  std::string stem_file;
  std::string stem_label;
  std::function<bool(vst3::abi::IComponent*)> stem_taken;
  // The block that must allocate nothing: a queue of two points for each of
  // `automated`, 32 notes from `first_pitch` 8 frames apart (every other one a
  // note-off of the one before when `note_offs`), a 512-frame input, playing at 100 BPM.
  std::vector<vst3::abi::ParamID> automated;
  std::int16_t first_pitch = 48;
  bool note_offs = true;
};

// The suite's values for INSTANTIATE_TEST_SUITE_P; calling it also links the suite in.
::testing::internal::ParamGenerator<CaptureCase> capture_cases(const CaptureCase& c);
std::string capture_case_name(const ::testing::TestParamInfo<CaptureCase>& info);
void PrintTo(const CaptureCase& c, std::ostream* out);

// A state payload framed as the host's stream carries it, given through the
// controller (setComponentState) or the component (setState).
vst3::abi::tresult set_framed_state(ComponentInstance& in, const std::vector<std::uint8_t>& payload,
                                    bool component_state);

// One typed parameter text and what getParamValueByString answers for it: the
// normalized value when taken; a refused text leaves the value as it was.
struct ParameterParse {
  vst3::abi::ParamID id;
  const char* text;
  vst3::abi::tresult result;
  double value = 0.0;  // normalized, when taken
};
void expect_parameter_parsing(vst3::abi::IEditController* controller,
                              std::span<const ParameterParse> cases);

}  // namespace plugin_testing

// The suite's fixture, named without a namespace as INSTANTIATE_TEST_SUITE_P needs it.
class CaptureRoad : public ::testing::TestWithParam<plugin_testing::CaptureCase> {};
