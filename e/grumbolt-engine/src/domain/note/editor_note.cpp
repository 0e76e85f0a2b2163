/*
 * Gives each technique the lower-case text that exports carry, such as "hammer-on"; a value
 * outside the enum falls through the switch and reads as "normal".
 */
#include "grumbolt/domain/note/editor_note.h"

namespace grumbolt {

std::string_view technique_text(NoteTechnique technique) noexcept {
  switch (technique) {
    case NoteTechnique::Normal:
      return "normal";
    case NoteTechnique::Ghost:
      return "ghost";
    case NoteTechnique::HammerOn:
      return "hammer-on";
    case NoteTechnique::PullOff:
      return "pull-off";
    case NoteTechnique::Slide:
      return "slide";
    case NoteTechnique::Slap:
      return "slap";
  }
  return "normal";
}

}  // namespace grumbolt
