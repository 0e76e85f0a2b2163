#pragma once
// The host bridge: the appearance and language of a program that embeds an editor
// through its frame surface, kept in the editor's toolkit context (keys.h: kHostDark,
// kHostLanguage, kHostLanguageLocked) so that the editor can follow its host. An
// editor in a window of its own never sees them: every reader answers "absent" and
// the user's own appearance and language apply.
//
// [ui thread] The thread that runs the context's frames (the editor thread writes
// them between frames).

#include <cstdint>
#include <optional>

#include "base/language.h"
#include "ui/context.h"

namespace ostrel {

std::optional<bool> host_dark(ui::Context& ctx);
void set_host_dark(ui::Context& ctx, bool dark);
// The stored code, or Language::kNoneByte (10) when none is stored.
std::uint32_t host_language(ui::Context& ctx);
void set_host_language(ui::Context& ctx, std::int32_t code);
bool host_language_locked(ui::Context& ctx);

// The host's appearance as one byte: 0 light, 1 dark, 2 none stored (or one of another
// type under the key).
std::uint8_t host_dark_reading(ui::Context& ctx);

// How an editor follows its host: a host value is applied only when it differs from the
// last one the editor saw, so that a choice the user makes afterwards stands until the
// host reports a different value. The first value a host sends is always applied.
struct HostFollower {
  std::uint8_t seen_dark = 2;                               // host_dark_reading's last
  std::uint32_t seen_language = base::Language::kNoneByte;  // host_language's last applied

  // The appearance to apply (1 light, 2 dark) when the host's reading changed to light
  // or dark; nothing otherwise.
  std::optional<std::uint8_t> follow_appearance(ui::Context& ctx);
  // The host's language when it changed, made the context's language; nothing while
  // none is stored or it is the one last applied.
  std::optional<base::Language> follow_language(ui::Context& ctx);
};
void lock_host_language(ui::Context& ctx);

// The host-state events of one batch of frame-surface input: the last of each kind
// wins, and both are stored after the batch.
class HostBridgeBatch {
 public:
  // A theme event: dark when `arg` is non-zero, else when `level` is above 0.5.
  void theme_event(std::uint32_t arg, float level);
  // A language event: the code when it names a language other than English (1..9),
  // else English (0), so a code from outside the ten never reaches the context.
  void language_event(std::uint32_t code);
  // Stores the pending values and empties the batch; true when anything was stored
  // (the loop then draws a frame even without other input).
  bool store(ui::Context& ctx);

 private:
  std::optional<bool> dark_;
  std::optional<std::int32_t> language_;
};

}  // namespace ostrel
