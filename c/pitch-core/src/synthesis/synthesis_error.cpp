/*
 * Turns a synthesis error into readable text chosen by its kind, and streams that same text.
 */
#include "pitch/synthesis/synthesis_error.h"

namespace pitch {

std::string error_text(const SynthesisError& e) {
  using Kind = SynthesisError::Kind;
  switch (e.kind) {
    case Kind::Pcm:
      return std::string(pcm::error_text(e.pcm));
    case Kind::InvalidInput:
      return "invalid synthesis input: " + std::string(e.message);
    case Kind::Cancelled:
      return "synthesis cancelled";
    case Kind::TooLarge:
      return "synthesis result is too large to allocate";
    case Kind::NonFinite:
      return "synthesis produced nonfinite PCM";
  }
  // Reached only when kind matches no case above; the text is then empty rather than undefined.
  return {};
}

std::ostream& operator<<(std::ostream& os, const SynthesisError& e) {
  return os << error_text(e);
}

}  // namespace pitch
