#pragma once
// EditorNote: one played note of the bass line, as it is edited, stored in the plug-in
// state and handed to the exporters. After any fingering operation its pitch equals the
// open pitch of its string plus its fret on the session's tuning.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grumbolt {

// Playing technique of a note (one byte in the plug-in state).
enum class NoteTechnique : std::uint8_t {
  Normal = 0,
  Ghost = 1,
  HammerOn = 2,
  PullOff = 3,
  Slide = 4,
  Slap = 5,
};

// "normal", "ghost", "hammer-on", "pull-off", "slide", "slap".
std::string_view technique_text(NoteTechnique technique) noexcept;

struct EditorNote {
  std::string id;                         // unique within the session
  std::optional<std::string> sourceStem;  // stem the note came from; none for hand-made notes
  std::optional<float> bendCents;         // none when the note is not bent
  std::uint64_t startMs = 0;              // onset on the session timeline
  std::uint64_t endMs = 0;                // release; readers treat end <= start as 1 ms long
  std::size_t string = 0;                 // 0 = highest string (G); last index = lowest
  std::int32_t pitch = 0;                 // MIDI note number
  float confidence = 0.0f;                // 0..1
  NoteTechnique technique = NoteTechnique::Normal;
  std::uint8_t velocity = 0;  // MIDI velocity; consumers clamp it to 0..127
  std::uint8_t fret = 0;      // 0..24, 0 = open string

  bool operator==(const EditorNote&) const = default;
};

}  // namespace grumbolt
