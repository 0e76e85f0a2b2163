#pragma once
// The status bar's one line, "48.0 kHz · 6 Stems · 1.00×", and its number texts.
// The line is cached with its inputs so that an unchanged frame formats nothing.
//
// [ui thread] for the cache; the formatters are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "tamblin/practice_session.h"

namespace tamblin::views {

// The rate in kHz with one decimal, the language's decimal separator and the unit:
// "48.0 kHz", "44,1 kHz".
std::string sample_rate_text(base::Language language, std::uint32_t rate);
// The speed with two decimals and the multiplication sign: "1.00×", "0,65×". A
// speed that is not finite shows as 1.
std::string format_speed_factor(base::Language language, double speed);

// The last line and what it was made from.
struct StatusLineCache {
  struct Inputs {
    base::Language language;
    bool has_audio = false;
    std::uint32_t sample_rate = 0;
    double speed = 1.0;
    std::size_t stem_count = 0;
    std::optional<std::string> custom;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  std::optional<Inputs> inputs;
  std::string line;
};

// The sample rate, the middle part (the custom text when given; else the stems
// played, the mix, or "Ready") and the speed, joined by " · ".
const std::string& status_line_text(StatusLineCache& cache, const PracticeSession& session,
                                    base::Language language, std::uint32_t sample_rate,
                                    std::optional<std::string_view> custom);

}  // namespace tamblin::views
