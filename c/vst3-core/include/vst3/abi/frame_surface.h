#pragma once
// The frame-surface contract between the standalone program and the suite's own plug-in
// views: instead of a native window handle, IPlugView::attached receives a
// FrameSurfaceDescriptor (platform type "OrvathFrameSurface"). The view draws RGBA frames
// into memory and hands them over with present_frame, reads its queued input with
// poll_input / wait_input and tells the host which cursor to show. Host and plug-in
// shells read these same records.

#include <cstddef>
#include <cstdint>

namespace vst3::abi {

inline constexpr const char* kPlatformTypeFrameSurface = "OrvathFrameSurface";

// Every callback's first argument is the descriptor's context. Width, height, capacity,
// timeout (ms) and cursor kind are unsigned 32-bit. A frame is width × height pixels,
// rows top to bottom without padding, 4 bytes per pixel: red, green, blue, alpha (not
// premultiplied); width and height 1..8192. [any of the plug-in's threads, between a
// successful attached and the return of removed]
struct EditorInputEvent;
using PresentFrameFn = void (*)(void* context, const std::uint8_t* pixels, std::uint32_t width,
                                std::uint32_t height);
// Moves up to capacity queued events, oldest first, into events; answers how many.
using PollInputFn = std::uint32_t (*)(void* context, EditorInputEvent* events,
                                      std::uint32_t capacity);
// Waits at most min(timeout, 100) ms; 1 when input is queued, a wake-up was asked for or
// the surface is closed, else 0.
using WaitInputFn = std::uint8_t (*)(void* context, std::uint32_t timeout_ms);
using SetCursorFn = void (*)(void* context, std::uint32_t cursor_kind);

inline constexpr std::uint32_t kFrameSurfaceVersion = 1;
inline constexpr std::uint32_t kMaxFrameSide = 8192;

struct FrameSurfaceDescriptor {
  std::uint32_t version;  // kFrameSurfaceVersion
  std::uint32_t size;     // sizeof(FrameSurfaceDescriptor)
  void* context;
  PresentFrameFn present_frame;
  PollInputFn poll_input;
  WaitInputFn wait_input;
  SetCursorFn set_cursor;
};
static_assert(sizeof(FrameSurfaceDescriptor) == 48);
static_assert(offsetof(FrameSurfaceDescriptor, version) == 0);
static_assert(offsetof(FrameSurfaceDescriptor, size) == 4);
static_assert(offsetof(FrameSurfaceDescriptor, context) == 8);
static_assert(offsetof(FrameSurfaceDescriptor, present_frame) == 16);
static_assert(offsetof(FrameSurfaceDescriptor, poll_input) == 24);
static_assert(offsetof(FrameSurfaceDescriptor, wait_input) == 32);
static_assert(offsetof(FrameSurfaceDescriptor, set_cursor) == 40);

// Whether a view may use what attached handed it: version 1, a record of at least 48
// bytes and all four callbacks. [plug-in]
inline bool usable_frame_surface(const void* parent) noexcept {
  const auto* d = static_cast<const FrameSurfaceDescriptor*>(parent);
  return d != nullptr && d->version == kFrameSurfaceVersion &&
         d->size >= sizeof(FrameSurfaceDescriptor) && d->present_frame != nullptr &&
         d->poll_input != nullptr && d->wait_input != nullptr && d->set_cursor != nullptr;
}

// The editor calls the host's callbacks only through these guards. [plug-in]
// Presents only a non-empty frame that fits in `pixel_count` pixels (4 bytes each).
inline void present_frame_checked(const FrameSurfaceDescriptor& d, const std::uint8_t* pixels,
                                  std::size_t pixel_count, std::uint32_t width,
                                  std::uint32_t height) noexcept {
  const std::uint64_t area = std::uint64_t{width} * height;
  if (area == 0 || area - 1 >= pixel_count) return;
  d.present_frame(d.context, pixels, width, height);
}
// Up to `capacity` events into `events`; the host's answer never exceeds the room.
inline std::size_t poll_input_checked(const FrameSurfaceDescriptor& d, EditorInputEvent* events,
                                      std::size_t capacity) noexcept {
  if (capacity == 0) return 0;
  const auto asked = static_cast<std::uint32_t>(capacity > UINT32_MAX ? UINT32_MAX : capacity);
  const std::size_t got = d.poll_input(d.context, events, asked);
  return got < capacity ? got : capacity;
}
// Waits for input at most `delay_ms` (the host caps the wait at 100 ms); whether
// input, a wake-up or the close is pending.
inline bool wait_input_checked(const FrameSurfaceDescriptor& d, std::uint32_t delay_ms) noexcept {
  return d.wait_input(d.context, delay_ms) != 0;
}
// The editor's wait until its next frame: 1..100 ms.
inline constexpr std::uint32_t editor_frame_delay(std::uint32_t delay_ms) noexcept {
  return delay_ms < 1 ? 1 : (delay_ms > 100 ? 100 : delay_ms);
}
inline constexpr std::size_t kEditorPollCapacity = 64;  // input records per poll

// One input event (24 bytes). Fields an event kind does not name are 0.
struct EditorInputEvent {
  std::uint32_t kind;       // EditorInputKind
  std::uint32_t detail;     // button, theme flag, language index
  std::uint32_t modifiers;  // kModifier* bits
  std::int32_t value;       // key code, Unicode scalar value, language index
  float x;                  // position or wheel delta x (lines), dark flag as 1.0 / 0.0
  float y;                  // position or wheel delta y (lines)
};
static_assert(sizeof(EditorInputEvent) == 24);
static_assert(offsetof(EditorInputEvent, kind) == 0);
static_assert(offsetof(EditorInputEvent, detail) == 4);
static_assert(offsetof(EditorInputEvent, modifiers) == 8);
static_assert(offsetof(EditorInputEvent, value) == 12);
static_assert(offsetof(EditorInputEvent, x) == 16);
static_assert(offsetof(EditorInputEvent, y) == 20);

namespace editor_input {
inline constexpr std::uint32_t kPointerMoved = 1;     // x, y: position in editor pixels
inline constexpr std::uint32_t kPointerPressed = 2;   // detail: button
inline constexpr std::uint32_t kPointerReleased = 3;  // detail: button
inline constexpr std::uint32_t kPointerGone = 4;      // the pointer left the editor
// x, y in lines: one line is 48 editor points, a page 5 lines.
inline constexpr std::uint32_t kWheel = 5;
inline constexpr std::uint32_t kKeyPressed = 6;   // value: key code
inline constexpr std::uint32_t kKeyReleased = 7;  // value: key code
inline constexpr std::uint32_t kCharacter = 8;    // value: Unicode scalar value
inline constexpr std::uint32_t kDarkTheme = 10;   // detail: 1 dark, 0 light
inline constexpr std::uint32_t kLanguage = 12;    // detail and value: language index 0..9

inline constexpr std::uint32_t kButtonPrimary = 0;
inline constexpr std::uint32_t kButtonSecondary = 1;
inline constexpr std::uint32_t kButtonMiddle = 2;

inline constexpr float kPointsPerWheelLine = 48.0f;
inline constexpr float kWheelLinesPerPage = 5.0f;
}  // namespace editor_input

// Modifier bits of EditorInputEvent::modifiers; other bits are 0.
inline constexpr std::uint32_t kModifierShift = 1u << 0;
inline constexpr std::uint32_t kModifierCtrl = 1u << 1;
inline constexpr std::uint32_t kModifierAlt = 1u << 2;
inline constexpr std::uint32_t kModifierCommand = 1u << 3;

// Key codes carried in the value of key events (1..35).
enum class EditorKey : std::int32_t {
  ArrowDown = 1,
  ArrowLeft = 2,
  ArrowRight = 3,
  ArrowUp = 4,
  Escape = 5,
  Tab = 6,
  Backspace = 7,
  Enter = 8,
  Space = 9,
  Insert = 10,
  Delete = 11,
  Home = 12,
  End = 13,
  PageUp = 14,
  PageDown = 15,
  Minus = 16,
  PlusEquals = 17,
  Period = 18,
  Comma = 19,
  Digit0 = 20,  // Digit0 + n for the digit n (20..29)
  A = 30,
  C = 31,
  V = 32,
  X = 33,
  Y = 34,
  Z = 35,
};

// Cursor kinds of set_cursor; any other value shows the default arrow.
enum class EditorCursor : std::uint32_t {
  Arrow = 0,
  PointingHand = 1,
  TextBeam = 2,
  ResizeVertical = 3,
  ResizeHorizontal = 4,
  OpenHand = 5,
  ClosedHand = 6,
};
inline constexpr EditorCursor editor_cursor(std::uint32_t kind) noexcept {
  return kind <= 6 ? static_cast<EditorCursor>(kind) : EditorCursor::Arrow;
}

}  // namespace vst3::abi
