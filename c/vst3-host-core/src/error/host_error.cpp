/*
 * Turns the host's error values into readable English text. Two visitors, one for host errors and
 * one for parameter queue errors, hold a reference to the caller's string and append to it, with
 * std::visit choosing the overload for the alternative an error holds. A queue error wrapped in a
 * host error goes on to the queue visitor with the same string, so it reads the same by either
 * route. append_message does the work, to_string runs it on an empty string, and the stream
 * operators for errors print what to_string returns. Nothing is kept between calls.
 */
#include "vst3host/host_error.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>

namespace vst3host {

// These five are defaulted here rather than in the class, so the code that copies, moves and
// destroys the variant is generated in this file. They work member by member and need no change
// when an alternative is added.
Vst3HostError::Vst3HostError(const Vst3HostError& other) = default;
Vst3HostError::Vst3HostError(Vst3HostError&& other) noexcept = default;
Vst3HostError& Vst3HostError::operator=(const Vst3HostError& other) = default;
Vst3HostError& Vst3HostError::operator=(Vst3HostError&& other) noexcept = default;
Vst3HostError::~Vst3HostError() = default;

namespace {

// Called through std::visit, which needs an overload for each alternative of ParameterQueueError:
// a new kind of error without one here does not compile. `out` must outlive the visitor, which is
// made for a single visit.
struct QueueWriter {
  std::string& out;
  using E = ParameterQueueError;

  template <class... A>
  void put(fmt::format_string<A...> f, A&&... a) {
    // Writes at the end of `out`, keeping what is already there. The format string is checked
    // against the argument types at compile time.
    fmt::format_to(std::back_inserter(out), f, std::forward<A>(a)...);
  }

  // For 300 lanes against a limit of 256 the text is "300 parameter lanes exceed the prepared
  // limit of 256".
  void operator()(const E::LanesExceedLimit& e) {
    put("{} parameter lanes exceed the prepared limit of {}", e.requested, e.limit);
  }
  void operator()(const E::LaneReserveFailed& e) {
    put("could not reserve {} VST3 automation lanes", e.count);
  }
  void operator()(const E::ParameterOutOfOrder& e) {
    put("automation parameter {} must follow the preceding parameter ID", e.id);
  }
  void operator()(const E::MissingInitialPoint& e) {
    put("automation parameter {} needs an initial point at sample zero", e.id);
  }
  void operator()(const E::PointRangeOutsideBuffer& e) {
    put("automation parameter {} has a point range outside the supplied buffer", e.id);
  }
  // The arguments fill the braces in order: parameter, sample, frames. Sample 512 in a block of
  // 512 frames reads "at sample 512 outside its 512-frame block", the last valid sample being 511.
  void operator()(const E::PointOutsideBlock& e) {
    put("automation parameter {} has a point at sample {} outside its {}-frame block", e.id,
        e.sample, e.frames);
  }
  // Covers an equal sample as well as an earlier one, since points must strictly increase.
  void operator()(const E::SampleNotIncreasing& e) {
    put("automation parameter {} repeats or reverses sample {}", e.id, e.sample);
  }
  void operator()(const E::NonFiniteValue& e) {
    put("automation parameter {} needs a finite normalized value at sample {}", e.id, e.sample);
  }
  // Carries no values, so the text is appended without the formatter.
  void operator()(const E::QueueUnavailable&) {
    out += "the prepared VST3 parameter queue is unavailable";
  }
};

// The counterpart for Vst3HostError, bound by the same rule: each alternative of its variant needs
// an overload. Alternatives with fields go through put, those without through text.
struct Writer {
  std::string& out;
  using E = Vst3HostError;

  template <class... A>
  void put(fmt::format_string<A...> f, A&&... a) {
    fmt::format_to(std::back_inserter(out), f, std::forward<A>(a)...);
  }
  // Skips the formatter, so braces in such a text would appear as they stand.
  void text(std::string_view s) { out.append(s); }

  void operator()(const E::BundleNotFound& e) { put("VST3 bundle not found at {}", e.path); }
  // The path comes first and the loader's reason second. Both are inserted as arguments, so braces
  // inside them are not read as placeholders.
  void operator()(const E::LibraryLoadFailed& e) {
    put("failed to load VST3 library {}: {}", e.path, e.reason);
  }
  void operator()(const E::MissingFactoryEntry& e) {
    put("VST3 module does not export GetPluginFactory: {}", e.module);
  }
  void operator()(const E::UnsupportedClassCount& e) {
    put("VST3 factory reported an unsupported class count of {}", e.count);
  }
  void operator()(const E::UnsupportedProgramCount& e) {
    put("VST3 controller reported an unsupported program count of {}", e.count);
  }
  void operator()(const E::ClassNotFound& e) {
    put("VST3 class {} was not found in module", e.class_name);
  }
  void operator()(const E::InvalidUid& e) { put("invalid VST3 UID string: {}", e.text); }
  void operator()(const E::AbiCallFailed& e) {
    put("VST3 ABI call `{}` failed with status {}", e.call, e.status);
  }
  void operator()(const E::InvalidAudioConfiguration& e) {
    put("invalid audio configuration: {}", e.detail);
  }
  void operator()(const E::PlanarEntryPointRequired&) {
    text("use the planar audio bus entry point for this VST3 instance");
  }
  void operator()(const E::PreparedForStereo&) {
    text("the VST3 instance was prepared for stereo audio");
  }
  void operator()(const E::BounceNeedsOfflineMode&) {
    text("prepare the VST3 processor in offline mode before bouncing audio");
  }
  void operator()(const E::BounceLayoutChanged&) {
    text("the VST3 processor changed its latency or audio layout during the bounce");
  }
  void operator()(const E::BounceExceedsCapacity&) {
    text("the requested VST3 bounce exceeds the audio buffer capacity");
  }
  void operator()(const E::InvalidOutputCapture&) {
    text("invalid VST3 output capture configuration");
  }
  void operator()(const E::OutputCaptureReserveFailed&) {
    text("could not reserve VST3 output capture storage");
  }
  void operator()(const E::EventOutputBusUnavailable& e) {
    put("VST3 event output bus {} is unavailable", e.bus);
  }
  void operator()(const E::EventOutputsNeedPreparation&) {
    text("the VST3 event outputs need preparation after an I/O change");
  }
  void operator()(const E::NoCompletedEventOutput&) {
    text("there is no completed VST3 event output block");
  }
  void operator()(const E::EventInputBusUnavailable& e) {
    put("VST3 event input bus {} is unavailable", e.bus);
  }
  void operator()(const E::EventInputsNeedPreparation&) {
    text("the VST3 event inputs need preparation");
  }
  void operator()(const E::EventInputBusRepeated& e) {
    put("VST3 event input bus {} is selected more than once", e.bus);
  }
  void operator()(const E::EventInputStorageExceeded&) {
    text("VST3 event input exceeds its prepared storage");
  }
  void operator()(const E::InvalidEvent& e) {
    put("invalid VST3 event for input bus {} at block offset {}", e.bus, e.offset);
  }
  // The cast makes the message appear as a plain decimal number, for example 144 for 0x90.
  void operator()(const E::MidiOutputUnrepresentable& e) {
    put("VST3 MIDI output message {} has no processor input representation",
        static_cast<unsigned>(e.message));
  }
  void operator()(const E::SourceRejectedEventWrites&) {
    text("the VST3 source processor rejected one or more event writes");
  }
  // The rates go through format_rate, so two rates that differ only slightly still show different
  // digits. 44100.0 and 48000.0 read "the source is 44100 Hz and the destination is 48000 Hz".
  void operator()(const E::EventRoutingRateMismatch& e) {
    put("VST3 event routing needs matching rates, but the source is {} Hz and the destination "
        "is {} Hz",
        format_rate(e.source_rate), format_rate(e.destination_rate));
  }
  // Here the expected count comes first, unlike the mismatch messages for buses and sidechains
  // below, which begin with the actual one.
  void operator()(const E::EventRoutingFrameMismatch& e) {
    put("VST3 event routing expected {} frames for the destination block, found {}", e.expected,
        e.found);
  }
  void operator()(const E::MidiMappingNotPrepared&) {
    text("prepare the VST3 MIDI controller mapping before delivering controllers");
  }
  void operator()(const E::MidiMappingChanged&) {
    text("the VST3 MIDI controller mapping changed and needs preparation");
  }
  void operator()(const E::MidiMappingInvalid&) {
    text("the VST3 MIDI controller mapping configuration or assignment is invalid");
  }
  void operator()(const E::MidiMappingLimitExceeded& e) {
    put("VST3 MIDI controller mappings exceed the configured limit of {}", e.limit);
  }
  void operator()(const E::InvalidControllerEvent& e) {
    put("VST3 controller event {} has an invalid address, value or block offset", e.index);
  }
  void operator()(const E::ControllerBlockLimitExceeded& e) {
    put("the VST3 MIDI controller block exceeds its limit of {} mapped changes", e.limit);
  }
  void operator()(const E::AudioLayoutNeedsPreparation&) {
    text("the VST3 audio layout needs preparation after an I/O change");
  }
  void operator()(const E::RestoreNeedsReplacement&) {
    text("restore state for this VST3 layout through a replacement instance");
  }
  // The direction is printed capitalised in mid-sentence, as to_text spells it: "VST3 Input bus 1
  // is unavailable for audio".
  void operator()(const E::AudioBusUnavailable& e) {
    put("VST3 {} bus {} is unavailable for audio", to_text(e.direction), e.bus);
  }
  void operator()(const E::AudioBusBoundTwice& e) {
    put("VST3 {} bus {} is bound more than once", to_text(e.direction), e.bus);
  }
  // fmt checks the types of the arguments but not their meaning, so swapping two numbers would
  // compile and mislead. Two channels where six are wanted read "has 2 channels, expected 6".
  void operator()(const E::BusChannelMismatch& e) {
    put("VST3 {} bus {} has {} channels, expected {}", to_text(e.direction), e.bus, e.actual,
        e.expected);
  }
  void operator()(const E::BusFrameMismatch& e) {
    put("VST3 {} bus {}, channel {} has {} frames, expected {}", to_text(e.direction), e.bus,
        e.channel, e.actual, e.expected);
  }
  void operator()(const E::NoMainPair&) {
    text("the plugin has no mono or stereo main input and output pair");
  }
  void operator()(const E::StereoInputFrameMismatch& e) {
    put("stereo insert input has {} left frames and {} right frames", e.left, e.right);
  }
  void operator()(const E::SidechainChannelMismatch& e) {
    put("sidechain has {} channels, expected {}", e.actual, e.expected);
  }
  void operator()(const E::SidechainFrameMismatch& e) {
    put("sidechain channel {} has {} frames, expected {}", e.channel, e.actual, e.expected);
  }
  void operator()(const E::InvalidClockPosition& e) {
    put("invalid VST3 process clock position at block offset {}", e.offset);
  }
  void operator()(const E::ClockOverrun& e) {
    put("VST3 process clock supplied {} frames at offset {}, maximum {}", e.frames, e.offset,
        e.maximum);
  }
  // Hands the inner variant to the queue visitor on the same string. No prefix is added, so a
  // reader cannot tell a wrapped queue error from a bare one.
  void operator()(const E::Parameters& e) { std::visit(QueueWriter{out}, e.error.value); }
  void operator()(const E::SharedProcessorUnavailable&) {
    text("the shared VST3 processor is unavailable");
  }
  void operator()(const E::NoteEventReserveFailed& e) {
    put("could not reserve {} VST3 note events", e.count);
  }
  void operator()(const E::EditorUnavailable& e) { put("plugin editor unavailable: {}", e.detail); }
  void operator()(const E::StateEncoding& e) { put("state encoding error: {}", e.detail); }
  // The class found in the state comes first, the one wanted second.
  void operator()(const E::StateClassMismatch& e) {
    put("VST3 state belongs to class {}, expected {}", e.found, e.expected);
  }
  void operator()(const E::StateCapacityExceeded&) {
    text("VST3 state exceeds the state stream capacity");
  }
  void operator()(const E::ReplacementSourceRetired&) {
    text("the VST3 replacement source has been retired");
  }
  // The error is a std::error_code, put into words by system_error_text.
  void operator()(const E::Io& e) { put("I/O error: {}", system_error_text(e.error)); }
};

}  // namespace

// The number is added only for the system and generic categories, where it is an operating system
// or errno value. On Linux, code 2 gives "No such file or directory (os error 2)". In other
// categories the number has a private meaning, so the message stands alone.
std::string system_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return fmt::format("{} (os error {})", ec.message(), ec.value());
  return ec.message();
}

// The view refers to a string literal and stays valid for the whole run. Values other than Input
// read as "Output".
std::string_view to_text(BusDirection direction) {
  return direction == BusDirection::Input ? "Input" : "Output";
}

std::string format_rate(double hz) {
  // NaN and the infinities are spelled out here, so their text does not depend on to_chars and the
  // digits below are always those of a finite number.
  if (std::isnan(hz)) return "NaN";
  if (std::isinf(hz)) return hz < 0 ? "-inf" : "inf";
  // Fixed notation with no precision is the shortest text that reads back the same.
  char buf[400];
  // 44100.0 gives "44100" and 44100.5 gives "44100.5". The longest results, for the tiniest
  // negative doubles, take about 330 characters, so the 400 suffice and r.ec need not be looked
  // at. to_chars writes no terminator, hence the end taken from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, hz, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Appends without clearing, so a caller can put its own words in front. With "load: " in the sink,
// the result is "load: " followed by the message.
void append_message(std::string& sink, const Vst3HostError& error) {
  std::visit(Writer{sink}, error.value);
}

void append_message(std::string& sink, const ParameterQueueError& error) {
  std::visit(QueueWriter{sink}, error.value);
}

std::string to_string(const Vst3HostError& error) {
  std::string s;
  append_message(s, error);
  return s;
}

std::string to_string(const ParameterQueueError& error) {
  std::string s;
  append_message(s, error);
  return s;
}

// Builds the whole text first, so a field width set on the stream applies to the complete message,
// not to a piece of it.
std::ostream& operator<<(std::ostream& os, const Vst3HostError& error) {
  return os << to_string(error);
}
std::ostream& operator<<(std::ostream& os, const ParameterQueueError& error) {
  return os << to_string(error);
}
std::ostream& operator<<(std::ostream& os, BusDirection direction) {
  return os << to_text(direction);
}

}  // namespace vst3host
