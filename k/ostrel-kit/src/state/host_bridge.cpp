/*
 * Carries the host's dark flag and language code through the ui context's state into the kit.
 * HostBridgeBatch holds the last event of each kind until store() writes it; HostFollower then
 * compares the stored values with those it last saw and answers only when one has changed.
 */
#include "ostrel/state/host_bridge.h"

#include "ostrel/i18n/window.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"

namespace ostrel {

std::optional<bool> host_dark(ui::Context& ctx) {
  return state::read<bool>(ctx, key_fixed(keys::kHostDark));
}

void set_host_dark(ui::Context& ctx, bool dark) {
  state::write(ctx, key_fixed(keys::kHostDark), dark);
}

std::uint32_t host_language(ui::Context& ctx) {
  const auto code = state::read<std::int32_t>(ctx, key_fixed(keys::kHostLanguage));
  if (!code || *code < 0) return base::Language::kNoneByte;
  return static_cast<std::uint32_t>(*code);
}

void set_host_language(ui::Context& ctx, std::int32_t code) {
  state::write(ctx, key_fixed(keys::kHostLanguage), code);
}

bool host_language_locked(ui::Context& ctx) {
  return state::read_or<bool>(ctx, key_fixed(keys::kHostLanguageLocked), false);
}

void lock_host_language(ui::Context& ctx) {
  state::write(ctx, key_fixed(keys::kHostLanguageLocked), true);
}

std::uint8_t host_dark_reading(ui::Context& ctx) {
  const std::optional<bool> dark = host_dark(ctx);
  return dark ? (*dark ? 1 : 0) : 2;
}

std::optional<std::uint8_t> HostFollower::follow_appearance(ui::Context& ctx) {
  const std::uint8_t reading = host_dark_reading(ctx);
  if (reading == seen_dark) return std::nullopt;
  // Noted before the test for 2, so a flag that goes away and returns is answered again: readings
  // 1, 2, 1 give 2, nothing, 2.
  seen_dark = reading;
  if (reading == 2) return std::nullopt;
  return reading == 0 ? 1 : 2;
}

std::optional<base::Language> HostFollower::follow_language(ui::Context& ctx) {
  const std::uint32_t host = host_language(ctx);
  // A missing code leaves seen_language alone, so the same language coming back is neither
  // answered nor stored a second time.
  if (host == base::Language::kNoneByte || host == seen_language) return std::nullopt;
  seen_language = host;
  // A code from outside the ten reads as English, as the host bridge stores it.
  const base::Language chosen =
      base::Language::from_byte(host < base::Language::kCount ? static_cast<std::uint8_t>(host) : 0)
          .value_or(base::Language::English);
  store_language(ctx, chosen);
  return chosen;
}

void HostBridgeBatch::theme_event(std::uint32_t arg, float level) {
  // An arg of 0 still means dark when level is above 0.5; exactly 0.5 does not.
  dark_ = arg != 0 || level > 0.5f;
}

void HostBridgeBatch::language_event(std::uint32_t code) {
  language_ = code >= 1 && code < base::Language::kCount ? static_cast<std::int32_t>(code) : 0;
}

bool HostBridgeBatch::store(ui::Context& ctx) {
  const bool any = dark_ || language_;
  if (dark_) set_host_dark(ctx, *dark_);
  if (language_) set_host_language(ctx, *language_);
  // Emptied so that a second call without new events writes nothing and returns false.
  dark_.reset();
  language_.reset();
  return any;
}

}  // namespace ostrel
