#pragma once
// Vst3HostError: the one error type of the VST3 host. A plain value whose variant
// carries the data of the failure; its text is produced only when it is formatted.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

namespace vst3host {

enum class BusDirection : std::uint8_t { Input = 0, Output = 1 };

// "Input" or "Output".
std::string_view to_text(BusDirection direction);

// The nested error of automation lanes and parameter queues.
struct ParameterQueueError {
  struct LanesExceedLimit {
    std::uint64_t requested;
    std::uint64_t limit;
  };
  struct LaneReserveFailed {
    std::uint16_t count;
  };
  struct ParameterOutOfOrder {
    std::uint32_t id;
  };
  struct MissingInitialPoint {
    std::uint32_t id;
  };
  struct PointRangeOutsideBuffer {
    std::uint32_t id;
  };
  struct PointOutsideBlock {
    std::uint32_t id;
    std::uint64_t sample;
    std::uint64_t frames;  // block length
  };
  struct SampleNotIncreasing {
    std::uint32_t id;
    std::uint64_t sample;
  };
  struct NonFiniteValue {
    std::uint32_t id;
    std::uint64_t sample;
  };
  struct QueueUnavailable {};

  using Variant = std::variant<LanesExceedLimit, LaneReserveFailed, ParameterOutOfOrder,
                               MissingInitialPoint, PointRangeOutsideBuffer, PointOutsideBlock,
                               SampleNotIncreasing, NonFiniteValue, QueueUnavailable>;
  Variant value;

  template <class V>
  requires std::is_constructible_v<Variant, V> &&
      (!std::is_same_v<std::remove_cvref_t<V>, ParameterQueueError>)ParameterQueueError(V&& v)
      : value(std::forward<V>(v)) {}
};

struct Vst3HostError {
  // Module loading and classes.
  struct BundleNotFound {
    std::string path;
  };
  struct LibraryLoadFailed {
    std::string path;
    std::string reason;  // the loader's text, or "InitDll returned false"
  };
  struct MissingFactoryEntry {
    std::string module;
  };
  struct UnsupportedClassCount {
    std::int32_t count;
  };
  struct UnsupportedProgramCount {
    std::int32_t count;
  };
  struct ClassNotFound {
    std::string class_name;  // id text or display name looked for
  };
  struct InvalidUid {
    std::string text;
  };
  struct AbiCallFailed {
    std::string_view call;  // a fixed text of the program, never owned
    std::int32_t status;    // the VST3 result
  };
  struct InvalidAudioConfiguration {
    std::string detail;
  };
  // Stereo entry, bounce and output capture.
  struct PlanarEntryPointRequired {};
  struct PreparedForStereo {};
  struct BounceNeedsOfflineMode {};
  struct BounceLayoutChanged {};
  struct BounceExceedsCapacity {};
  struct InvalidOutputCapture {};
  struct OutputCaptureReserveFailed {};
  // Events and event routing.
  struct EventOutputBusUnavailable {
    std::uint32_t bus;
  };
  struct EventOutputsNeedPreparation {};
  struct NoCompletedEventOutput {};
  struct EventInputBusUnavailable {
    std::uint32_t bus;
  };
  struct EventInputsNeedPreparation {};
  struct EventInputBusRepeated {
    std::uint32_t bus;
  };
  struct EventInputStorageExceeded {};
  struct InvalidEvent {
    std::uint32_t bus;
    std::uint64_t offset;  // block offset
  };
  struct MidiOutputUnrepresentable {
    std::uint8_t message;  // MIDI status
  };
  struct SourceRejectedEventWrites {};
  struct EventRoutingRateMismatch {
    double source_rate;  // Hz
    double destination_rate;
  };
  struct EventRoutingFrameMismatch {
    std::uint64_t expected;
    std::uint64_t found;
  };
  // MIDI controller mapping.
  struct MidiMappingNotPrepared {};
  struct MidiMappingChanged {};
  struct MidiMappingInvalid {};
  struct MidiMappingLimitExceeded {
    std::uint64_t limit;
  };
  struct InvalidControllerEvent {
    std::uint64_t index;
  };
  struct ControllerBlockLimitExceeded {
    std::uint64_t limit;
  };
  // Audio layout, buses and the stereo insert.
  struct AudioLayoutNeedsPreparation {};
  struct RestoreNeedsReplacement {};
  struct AudioBusUnavailable {
    BusDirection direction;
    std::uint32_t bus;
  };
  struct AudioBusBoundTwice {
    BusDirection direction;
    std::uint32_t bus;
  };
  struct BusChannelMismatch {
    BusDirection direction;
    std::uint32_t bus;
    std::uint64_t actual;
    std::uint64_t expected;
  };
  struct BusFrameMismatch {
    BusDirection direction;
    std::uint32_t bus;
    std::uint64_t channel;
    std::uint64_t actual;
    std::uint64_t expected;
  };
  struct NoMainPair {};
  struct StereoInputFrameMismatch {
    std::uint64_t left;
    std::uint64_t right;
  };
  struct SidechainChannelMismatch {
    std::uint64_t actual;
    std::uint64_t expected;
  };
  struct SidechainFrameMismatch {
    std::uint64_t channel;
    std::uint64_t actual;
    std::uint64_t expected;
  };
  // Processing.
  struct InvalidClockPosition {
    std::uint64_t offset;
  };
  struct ClockOverrun {
    std::uint64_t frames;
    std::uint64_t offset;
    std::uint64_t maximum;
  };
  struct Parameters {
    ParameterQueueError error;
  };
  struct SharedProcessorUnavailable {};
  struct NoteEventReserveFailed {
    std::uint64_t count;
  };
  // Editor, state and files.
  struct EditorUnavailable {
    std::string detail;
  };
  struct StateEncoding {
    std::string detail;
  };
  struct StateClassMismatch {
    std::string found;     // class id text stored with the state
    std::string expected;  // class id text of the instance
  };
  struct StateCapacityExceeded {};
  struct ReplacementSourceRetired {};
  struct Io {
    std::error_code error;
  };

  // In declaration order (NoteEventReserveFailed sits after SharedProcessorUnavailable).
  using Variant = std::variant<
      BundleNotFound, LibraryLoadFailed, MissingFactoryEntry, UnsupportedClassCount,
      UnsupportedProgramCount, ClassNotFound, InvalidUid, AbiCallFailed, InvalidAudioConfiguration,
      PlanarEntryPointRequired, PreparedForStereo, BounceNeedsOfflineMode, BounceLayoutChanged,
      BounceExceedsCapacity, InvalidOutputCapture, OutputCaptureReserveFailed,
      EventOutputBusUnavailable, EventOutputsNeedPreparation, NoCompletedEventOutput,
      EventInputBusUnavailable, EventInputsNeedPreparation, EventInputBusRepeated,
      EventInputStorageExceeded, InvalidEvent, MidiOutputUnrepresentable, SourceRejectedEventWrites,
      EventRoutingRateMismatch, EventRoutingFrameMismatch, MidiMappingNotPrepared,
      MidiMappingChanged, MidiMappingInvalid, MidiMappingLimitExceeded, InvalidControllerEvent,
      ControllerBlockLimitExceeded, AudioLayoutNeedsPreparation, RestoreNeedsReplacement,
      AudioBusUnavailable, AudioBusBoundTwice, BusChannelMismatch, BusFrameMismatch, NoMainPair,
      StereoInputFrameMismatch, SidechainChannelMismatch, SidechainFrameMismatch,
      InvalidClockPosition, ClockOverrun, Parameters, SharedProcessorUnavailable,
      NoteEventReserveFailed, EditorUnavailable, StateEncoding, StateClassMismatch,
      StateCapacityExceeded, ReplacementSourceRetired, Io>;
  Variant value;

  template <class V>
  requires std::is_constructible_v<Variant, V> &&
      (!std::is_same_v<std::remove_cvref_t<V>, Vst3HostError>)Vst3HostError(V&& v)
      : value(std::forward<V>(v)) {}

  // Copy, move and destruction of the variant are defined once, in the source file:
  // inline, every file passing the value along would instantiate them again.
  Vst3HostError(const Vst3HostError& other);
  Vst3HostError(Vst3HostError&& other) noexcept;
  Vst3HostError& operator=(const Vst3HostError& other);
  Vst3HostError& operator=(Vst3HostError&& other) noexcept;
  ~Vst3HostError();
};

// Appends the message to `sink`. [any thread]
void append_message(std::string& sink, const Vst3HostError& error);
void append_message(std::string& sink, const ParameterQueueError& error);

// The message as a new text. [any thread]
std::string to_string(const Vst3HostError& error);
std::string to_string(const ParameterQueueError& error);

std::ostream& operator<<(std::ostream& os, const Vst3HostError& error);
std::ostream& operator<<(std::ostream& os, const ParameterQueueError& error);
std::ostream& operator<<(std::ostream& os, BusDirection direction);

// A system error as the messages write it: the system's text, then " (os error N)".
std::string system_error_text(const std::error_code& error);

// A rate in Hz as the messages write it: shortest round-trip decimal, never exponent
// form, no fraction when whole; "NaN", "inf", "-inf".
std::string format_rate(double hz);

}  // namespace vst3host
