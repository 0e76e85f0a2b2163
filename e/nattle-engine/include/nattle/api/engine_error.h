#pragma once
// The mix-bus engine's errors: a refused program edit (EngineError) and the
// one-byte failure code of its jobs, previews, presets and exports.

#include <cstdint>
#include <ostream>
#include <string>

namespace nattle {

// Value 6 is reserved (a locked audio state, reported by the shell).
enum class FailureKind : std::uint8_t {
  Invalid = 0,
  TooLarge = 1,
  Cancelled = 2,
  Decode = 3,
  Source = 4,
  Write = 5,
  Locked = 6,
  PresetName = 7,
  Duplicate = 8,
  Conflict = 9,
  Preset = 10,
  Project = 11,
  Rate = 12,
  Device = 13,
  Input = 14,
  Busy = 15,
};
using EngineErrorKind = FailureKind;

// code "invalid_argument"; detail names the bad input: "value", "position",
// "preset", "program", "curve" (a patch that is not clean) or "audition".
struct EngineError {
  std::string code;
  std::string detail;

  static EngineError invalid_argument(std::string detail) {
    return {"invalid_argument", std::move(detail)};
  }
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const EngineError& e) {
  return os << e.code << ": " << e.detail;
}

}  // namespace nattle
