#pragma once
// SeparationError: the one error of every separation operation (sixteen kinds in
// declaration order, each with a fixed display text around its payload).

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace demix {

struct SeparationError {
  enum class Kind : std::uint8_t {
    Cancelled,
    Io,
    Decode,
    Encode,
    UnsupportedFormat,
    UnsupportedSampleRate,
    UnsupportedChannelLayout,
    InvalidInput,
    Resample,
    AudioAllocation,
    InsufficientScratchStorage,
    ModelNotFound,
    ModelIntegrity,
    BackendUnavailable,
    InferenceFailed,
    StemNotFound,
  };

  Kind kind = Kind::Cancelled;
  std::string text;              // text payload; Io: the OS error's text;
                                 // AudioAllocation: context; ModelIntegrity: expected digest
  std::string actual;            // ModelIntegrity: actual digest
  std::filesystem::path path;    // InsufficientScratchStorage: folder
  std::uint64_t first = 0;       // sample rate; requested / required bytes
  std::uint64_t second = 0;      // available bytes

  static SeparationError cancelled();
  static SeparationError with_text(Kind kind, std::string text);
  static SeparationError unsupported_sample_rate(std::uint32_t rate);
  static SeparationError audio_allocation(std::string context, std::uint64_t requested_bytes);
  static SeparationError insufficient_scratch_storage(std::filesystem::path folder,
                                                      std::uint64_t required,
                                                      std::uint64_t available);
  static SeparationError model_integrity(std::string expected, std::string actual);

  std::string message() const;
  friend bool operator==(const SeparationError&, const SeparationError&) = default;
};

std::ostream& operator<<(std::ostream& os, const SeparationError& e);

}  // namespace demix
