/*
 * Pins the exact wording of host errors. An error variant is built with sample fields, to_string
 * turns it into text, and the whole string is compared. append_message is checked for adding that
 * text to a string already in use, and format_rate for the way sample rates are written. The tests
 * share no state and can run in any order.
 */
#include "vst3host/host_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace vst3host {
namespace {

using E = Vst3HostError;
using Q = ParameterQueueError;

// Fields of one variant get different values where they could be confused, so a swapped pair
// changes the text: ClockOverrun{600, 10, 512} must read 600 frames, offset 10, maximum 512.
TEST(Vst3HostError, FormatsEachVariantWithItsFieldsInOrder) {
  struct Case {
    Vst3HostError error;
    const char* text;
  };
  // Several rows hold formatting edges. The message byte 0xF8 is printed as the decimal number 248
  // and not as a character, a negative status keeps its sign, the spaces in the UID " g " survive,
  // and an empty editor reason leaves the text ending in a colon and a space. A rate that is not a
  // number reads NaN.
  const Case cases[] = {
      {E::BundleNotFound{"/x/A.vst3"}, "VST3 bundle not found at /x/A.vst3"},
      {E::LibraryLoadFailed{"/m.so", "InitDll returned false"},
       "failed to load VST3 library /m.so: InitDll returned false"},
      {E::MissingFactoryEntry{"/m.so"}, "VST3 module does not export GetPluginFactory: /m.so"},
      {E::UnsupportedClassCount{-3}, "VST3 factory reported an unsupported class count of -3"},
      {E::UnsupportedProgramCount{5000},
       "VST3 controller reported an unsupported program count of 5000"},
      {E::ClassNotFound{"Nattle"}, "VST3 class Nattle was not found in module"},
      {E::InvalidUid{" g "}, "invalid VST3 UID string:  g "},
      {E::AbiCallFailed{"setupProcessing", 1},
       "VST3 ABI call `setupProcessing` failed with status 1"},
      {E::AbiCallFailed{"IBStream", -2147024809},
       "VST3 ABI call `IBStream` failed with status -2147024809"},
      {E::InvalidAudioConfiguration{"no buses"}, "invalid audio configuration: no buses"},
      {E::PlanarEntryPointRequired{},
       "use the planar audio bus entry point for this VST3 instance"},
      {E::OutputCaptureReserveFailed{}, "could not reserve VST3 output capture storage"},
      {E::InvalidEvent{2, 77}, "invalid VST3 event for input bus 2 at block offset 77"},
      {E::MidiOutputUnrepresentable{0xF8},
       "VST3 MIDI output message 248 has no processor input representation"},
      {E::EventRoutingRateMismatch{48000.0, 44100.0},
       "VST3 event routing needs matching rates, but the source is 48000 Hz and the destination "
       "is 44100 Hz"},
      {E::EventRoutingRateMismatch{44100.5, std::numeric_limits<double>::quiet_NaN()},
       "VST3 event routing needs matching rates, but the source is 44100.5 Hz and the "
       "destination is NaN Hz"},
      {E::NoteEventReserveFailed{4096}, "could not reserve 4096 VST3 note events"},
      {E::AudioBusUnavailable{BusDirection::Input, 1}, "VST3 Input bus 1 is unavailable for audio"},
      {E::BusChannelMismatch{BusDirection::Input, 0, 1, 2},
       "VST3 Input bus 0 has 1 channels, expected 2"},
      {E::BusFrameMismatch{BusDirection::Output, 0, 1, 256, 512},
       "VST3 Output bus 0, channel 1 has 256 frames, expected 512"},
      {E::ClockOverrun{600, 10, 512},
       "VST3 process clock supplied 600 frames at offset 10, maximum 512"},
      {E::Parameters{Q::PointOutsideBlock{7, 600, 512}},
       "automation parameter 7 has a point at sample 600 outside its 512-frame block"},
      {E::Parameters{Q::LaneReserveFailed{65535}}, "could not reserve 65535 VST3 automation lanes"},
      {E::Parameters{Q::QueueUnavailable{}}, "the prepared VST3 parameter queue is unavailable"},
      {E::SharedProcessorUnavailable{}, "the shared VST3 processor is unavailable"},
      {E::EditorUnavailable{""}, "plugin editor unavailable: "},
      {E::StateClassMismatch{"aa", "bb"}, "VST3 state belongs to class aa, expected bb"},
      {E::ReplacementSourceRetired{}, "the VST3 replacement source has been retired"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(Vst3HostError, IoErrorCarriesTheSystemMessageAndCode) {
  // The system's own text differs between platforms, so the expected string takes it from the same
  // error code. Only the number is fixed: ENOENT is 2.
  const std::error_code ec(ENOENT, std::system_category());
  EXPECT_EQ(to_string(E::Io{ec}), "I/O error: " + ec.message() + " (os error 2)");
}

TEST(Vst3HostError, AppendsToAnExistingSink) {
  // The sink starts with text, including a character of more than one byte, and append_message
  // must leave it in place and add no separator of its own.
  std::string sink = "status · ";
  append_message(sink, E::BounceNeedsOfflineMode{});
  EXPECT_EQ(sink, "status · prepare the VST3 processor in offline mode before bouncing audio");
}

TEST(FormatRate, WritesShortestFixedDecimal) {
  struct Case {
    double hz;
    const char* text;
  };
  // Whole rates carry no decimal point, and fractions use the fewest digits that still identify
  // the double, so 0.1 stays "0.1". Large values never switch to an exponent: 1e21 is written as a
  // 1 with 21 zeros. Infinities become "inf" and "-inf".
  const Case cases[] = {
      {48000.0, "48000"},
      {44100.5, "44100.5"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rate(c.hz), c.text);
}

}  // namespace
}  // namespace vst3host
