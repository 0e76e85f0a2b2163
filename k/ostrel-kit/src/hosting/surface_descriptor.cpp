#include "ostrel/hosting/surface_descriptor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"
#include "ui/context.h"

namespace ostrel {

using vst3::abi::EditorInputEvent;
using vst3::abi::FrameSurfaceDescriptor;
namespace input = vst3::abi::editor_input;

namespace {

constexpr std::array<ui::Key, 35> kKeys = {
    ui::Key::arrow_down, ui::Key::arrow_left, ui::Key::arrow_right, ui::Key::arrow_up,
    ui::Key::escape,     ui::Key::tab,        ui::Key::backspace,   ui::Key::enter,
    ui::Key::space,      ui::Key::insert,     ui::Key::delete_,     ui::Key::home,
    ui::Key::end,        ui::Key::page_up,    ui::Key::page_down,   ui::Key::minus,
    ui::Key::equals,     ui::Key::period,     ui::Key::comma,       ui::Key::num0,
    ui::Key::num1,       ui::Key::num2,       ui::Key::num3,        ui::Key::num4,
    ui::Key::num5,       ui::Key::num6,       ui::Key::num7,        ui::Key::num8,
    ui::Key::num9,       ui::Key::a,          ui::Key::c,           ui::Key::v,
    ui::Key::x,          ui::Key::y,          ui::Key::z,
};

ui::Modifiers modifiers_of(std::uint32_t bits, bool mac_cmd) noexcept {
  ui::Modifiers m;
  m.shift = (bits & vst3::abi::kModifierShift) != 0;
  m.ctrl = (bits & vst3::abi::kModifierCtrl) != 0;
  m.alt = (bits & vst3::abi::kModifierAlt) != 0;
  m.mac_cmd = mac_cmd && (bits & vst3::abi::kModifierCommand) != 0;
  m.command = m.ctrl;  // the platform's command key is Ctrl here
  return m;
}

std::optional<ui::PointerButton> button_of(std::uint32_t arg) noexcept {
  switch (arg) {
    case input::kButtonPrimary:
      return ui::PointerButton::primary;
    case input::kButtonSecondary:
      return ui::PointerButton::secondary;
    case input::kButtonMiddle:
      return ui::PointerButton::middle;
    default:
      return std::nullopt;
  }
}

// The host writes positions in editor pixels; the toolkit reads points.
ui::Vec2 position_of(const EditorInputEvent& e, float scale) noexcept {
  return {e.x / scale, e.y / scale};
}

class DescriptorHost final : public FrameSurfaceHost {
 public:
  DescriptorHost(const FrameSurfaceDescriptor& descriptor, SurfaceInputRules rules)
      : surface_(descriptor), rules_(rules) {}

  Input collect_input(ui::Context& ctx) override {
    std::array<EditorInputEvent, kSurfaceEventBatch> buffer{};
    const std::uint32_t count =
        std::min(surface_.poll_input(surface_.context, buffer.data(), kSurfaceEventBatch),
                 kSurfaceEventBatch);
    Input in;
    float scale = ctx.pixels_per_point();
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    HostBridgeBatch host_state;
    translate_surface_events(std::span(buffer.data(), count), in.raw, host_state, scale, rules_);
    in.host_state = host_state.store(ctx);
    return in;
  }

  void present(std::span<const std::uint32_t> pixels, std::uint32_t width,
               std::uint32_t height) override {
    const std::size_t count = std::size_t{width} * height;
    if (width == 0 || height == 0 || pixels.size() < count) return;
    // The loop paints blue in the lowest byte; the surface takes red, green, blue, alpha.
    // Word by word (red and blue swap places) into a word buffer: byte stores through
    // a byte pointer would keep the loop from being vectorised, and a frame at scale 2
    // is 2.5 million pixels.
    static_assert(std::endian::native == std::endian::little);
    rgba_.resize(count);
    std::uint32_t* out = rgba_.data();
    const std::uint32_t* in = pixels.data();
    const auto swap = [](std::uint32_t p) {
      return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time (the compiler leaves this loop scalar at our optimisation level).
    const __m128i green_alpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + 4 <= count; i += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 16), low);
      const __m128i blue = _mm_slli_epi32(_mm_and_si128(p, low), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_or_si128(_mm_and_si128(p, green_alpha), _mm_or_si128(red, blue)));
    }
#endif
    for (; i < count; ++i) out[i] = swap(in[i]);
    surface_.present_frame(surface_.context, reinterpret_cast<const std::uint8_t*>(rgba_.data()),
                           width, height);
  }

  void set_cursor(ui::CursorIcon icon) override {
    const std::uint32_t code = surface_cursor_code(icon);
    if (sent_cursor_ == code) return;
    sent_cursor_ = code;
    surface_.set_cursor(surface_.context, code);
  }

  bool wait(std::chrono::nanoseconds duration) override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    const auto timeout = static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 1, 100));
    return surface_.wait_input(surface_.context, timeout) != 0;
  }

 private:
  FrameSurfaceDescriptor surface_;
  SurfaceInputRules rules_;
  std::vector<std::uint32_t> rgba_;  // red, green, blue, alpha bytes in memory order
  std::optional<std::uint32_t> sent_cursor_;
};

}  // namespace

ui::Key surface_key(std::int32_t code) noexcept {
  if (code < 1 || code > static_cast<std::int32_t>(kKeys.size())) return ui::Key::none;
  return kKeys[static_cast<std::size_t>(code - 1)];
}

std::uint32_t surface_cursor_code(ui::CursorIcon icon) noexcept {
  using vst3::abi::EditorCursor;
  EditorCursor cursor = EditorCursor::Arrow;
  switch (icon) {
    case ui::CursorIcon::pointing_hand:
      cursor = EditorCursor::PointingHand;
      break;
    case ui::CursorIcon::text:
      cursor = EditorCursor::TextBeam;
      break;
    case ui::CursorIcon::resize_vertical:
      cursor = EditorCursor::ResizeVertical;
      break;
    case ui::CursorIcon::resize_horizontal:
      cursor = EditorCursor::ResizeHorizontal;
      break;
    case ui::CursorIcon::grab:
      cursor = EditorCursor::OpenHand;
      break;
    case ui::CursorIcon::grabbing:
      cursor = EditorCursor::ClosedHand;
      break;
    default:
      break;
  }
  return static_cast<std::uint32_t>(cursor);
}

void translate_surface_events(std::span<const EditorInputEvent> events, ui::RawInput& raw,
                              HostBridgeBatch& host_state, float scale, SurfaceInputRules rules) {
  if (rules.positions_in_points) scale = 1.0f;
  for (const EditorInputEvent& e : events) {
    const ui::Modifiers mods = modifiers_of(e.modifiers, rules.command_bit_as_mac_cmd);
    bool translated = true;
    switch (e.kind) {
      case input::kPointerMoved:
        raw.events.push_back(ui::Event::pointer_moved(position_of(e, scale)));
        break;
      case input::kPointerPressed:
      case input::kPointerReleased:
        if (const auto button = button_of(e.detail))
          raw.events.push_back(ui::Event::pointer_button(position_of(e, scale), *button,
                                                         e.kind == input::kPointerPressed, mods));
        else
          translated = false;
        break;
      case input::kPointerGone:
        raw.events.push_back(ui::Event::of(ui::EventKind::pointer_gone));
        break;
      case input::kWheel: {
        ui::Event wheel = ui::Event::of(ui::EventKind::wheel);
        wheel.delta = {e.x, e.y};
        wheel.wheel_unit = ui::WheelUnit::line;
        wheel.modifiers = mods;
        raw.events.push_back(std::move(wheel));
        break;
      }
      case input::kKeyPressed:
      case input::kKeyReleased:
        if (const ui::Key key = surface_key(e.value); key != ui::Key::none)
          raw.events.push_back(ui::Event::key_event(key, e.kind == input::kKeyPressed, mods));
        else
          translated = false;
        break;
      case input::kCharacter: {
        const auto cp = static_cast<std::uint32_t>(e.value);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          translated = false;
          break;
        }
        std::string text;
        base::append_utf8(text, static_cast<char32_t>(cp));
        raw.events.push_back(ui::Event::text_event(std::move(text)));
        break;
      }
      case input::kDarkTheme:
        host_state.theme_event(e.detail, e.x);
        translated = false;
        break;
      case input::kLanguage:
        host_state.language_event(static_cast<std::uint32_t>(e.value));
        translated = false;
        break;
      default:
        translated = false;
        break;
    }
    if (translated || rules.modifiers_from_every_record) raw.modifiers = mods;
  }
}

std::unique_ptr<FrameSurfaceHost> make_surface_host(const FrameSurfaceDescriptor& descriptor,
                                                    SurfaceInputRules rules) {
  return std::make_unique<DescriptorHost>(descriptor, rules);
}

}  // namespace ostrel
