// The parts of the child window that are the same on every platform.

#include "ostrel/hosting/native_child_window.h"

#include <fmt/format.h>

namespace ostrel {

// Zero sides pass, so callers that need a visible area test for that themselves. The 64-bit
// parameters keep the product of two 32-bit sides exact: 65,536 times 65,536 would wrap to 0 in 32
// bits.
bool child_size_within_limits(std::uint64_t width, std::uint64_t height) {
  return width <= kChildMaxSide && height <= kChildMaxSide && width * height <= kChildMaxPixels;
}

// The code is printed as a plain number, whether an errno or an X error: "XMapWindow" with 8 reads
// "XMapWindow: 8".
ChildWindowError ChildWindowError::os_call(std::string_view call, long code) {
  return os_text(fmt::format("{}: {}", call, code));
}

std::string to_string(const ChildWindowError& error) {
  using Kind = ChildWindowError::Kind;
  switch (error.kind) {
    case Kind::WrongThread:
      return "the window belongs to another thread";
    case Kind::InvalidParent:
      return "the parent window is not usable";
    case Kind::InvalidSize:
      return "the window size is out of range";
    case Kind::InvalidScale:
      return "the pixels-per-point value is unusable";
    case Kind::FrameSizeMismatch:
      // Only this kind uses the two counts, which are pixels and not bytes.
      return fmt::format("frame size mismatch: expected {} pixels, got {}", error.expected,
                         error.actual);
    case Kind::Os:
      return error.os;
    case Kind::WindowDestroyed:
      return "the window no longer exists";
    case Kind::OutOfMemory:
      return "out of memory for the frame";
    case Kind::ClipboardTooLarge:
      return "the clipboard text is too large";
    case Kind::ClipboardUnavailable:
      return "no clipboard text is available";
  }
  // Reached only by a value that matches none of the cases.
  return "unknown child window error";
}

}  // namespace ostrel
