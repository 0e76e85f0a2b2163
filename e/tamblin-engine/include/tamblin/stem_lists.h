#pragma once
// The stem name and gain lists handed to the playback engine and to the session
// defaults, and the cleaning of text that becomes part of a file or folder name.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.h"
#include "tamblin/stem_kind.h"
#include "tamblin/stem_state.h"

namespace tamblin {

// "vocals" … "other" for kinds 0 to 5; nothing for any other value. [any thread]
std::optional<std::string> stem_name(StemKind kind);

// The name of each kind, in the given order. [any thread]
std::vector<std::optional<std::string>> stem_names(std::span<const StemKind> kinds);

// The same list with each kind replaced by its name; the buffers are shared, not
// copied. [any thread]
template <class Extra>
std::vector<std::tuple<std::optional<std::string>, std::shared_ptr<const pcm::AudioBuffer>, Extra>>
named_stem_sources(
    const std::vector<std::tuple<StemKind, std::shared_ptr<const pcm::AudioBuffer>, Extra>>&
        sources) {
  std::vector<
      std::tuple<std::optional<std::string>, std::shared_ptr<const pcm::AudioBuffer>, Extra>>
      out;
  out.reserve(sources.size());
  for (const auto& [kind, buffer, extra] : sources)
    out.emplace_back(stem_name(kind), buffer, extra);
  return out;
}

// Each kind's name with volume 1.0, not muted, not soloed (kinds without a name
// are left out). [any thread]
std::vector<std::pair<std::string, StemState>> default_stem_states(std::span<const StemKind> kinds);

// One gain per entry: 1.0 without a name; 0.0 when muted, or when another stem is
// soloed and this one is not; else the volume limited to 0..2 (1.0 when not
// finite). A name without a stored state has the default state. [any thread]
std::vector<float> stem_gains(std::span<const std::optional<std::string>> names,
                              const std::map<std::string, StemState>& states, bool any_soloed);

// Each of " * / : < > ? \ | and every control character (U+0000..U+001F,
// U+007F..U+009F) becomes one space; everything else, and the character count,
// stays. [any thread]
std::string sanitize_name_text(std::string_view text);

}  // namespace tamblin
