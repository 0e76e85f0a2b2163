/*
 * Turns an EditorCommand variant into a line of text by visiting it with one overload per
 * formatted command type. Types without an overload reach a template that returns a marker word,
 * which command_text replaces with the variant index. command_texts applies this to a list and
 * keeps its order, so tests can check the sequence of pushes as well as their content.
 */
#pragma once
// Editor commands as short texts ("Seek 4000", "SetSelection a,b"), so that a test
// compares whole command lists and a failure shows what was pushed.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "state/editor/edits.h"

namespace grumbolt::testing {

// A plain overload wins over the template for its exact type, so giving a command its own text
// takes one more overload here, and a command without one still compiles.
struct CommandShow {
  std::string operator()(const edit::Seek& c) const { return fmt::format("Seek {}", c.ms); }
  std::string operator()(const edit::SetScroll& c) const {
    return fmt::format("SetScroll {}", c.ms);
  }
  std::string operator()(const edit::SetZoom& c) const { return fmt::format("SetZoom {}", c.zoom); }
  // Ids appear in the container's own order, as in "SetSelection a,b". An empty list leaves the
  // prefix with its trailing space.
  std::string operator()(const edit::SetSelection& c) const {
    return fmt::format("SetSelection {}", fmt::join(c.ids, ","));
  }
  std::string operator()(const edit::ClearSelection&) const { return "ClearSelection"; }
  std::string operator()(const edit::AddNoteAtPitch& c) const {
    return fmt::format("AddNoteAtPitch {} {} {}", c.pitch, c.start_ms, c.duration_ms);
  }
  std::string operator()(const edit::MoveNotesByPitch& c) const {
    return fmt::format("MoveNotesByPitch {} {}", c.semitones, c.delta_ms);
  }
  // The velocity comes before the id: "SetNoteVelocity 72 a".
  std::string operator()(const edit::SetNoteVelocity& c) const {
    return fmt::format("SetNoteVelocity {} {}", c.velocity, c.id);
  }
  std::string operator()(const edit::AuditionPitch& c) const {
    return fmt::format("AuditionPitch {} {}", c.pitch, c.velocity);
  }
  std::string operator()(const edit::Export& c) const { return fmt::format("Export {}", c.kind); }
  std::string operator()(const edit::ShowExport& c) const {
    return fmt::format("ShowExport {}", c.open);
  }
  std::string operator()(const edit::ShowAbout& c) const {
    return fmt::format("ShowAbout {}", c.open);
  }
  std::string operator()(const edit::ShowShortcuts& c) const {
    return fmt::format("ShowShortcuts {}", c.open);
  }
  std::string operator()(const edit::CancelJob&) const { return "CancelJob"; }
  std::string operator()(const edit::DismissError&) const { return "DismissError"; }
  std::string operator()(const edit::TogglePlay&) const { return "TogglePlay"; }
  // Others by their place in the variant.
  template <class T>
  std::string operator()(const T&) const {
    // command_text compares against this exact word, so the two must change together.
    return "command";
  }
};

// The number in "command #N" is the alternative's position, so it shifts when alternatives are
// inserted before it.
inline std::string command_text(const EditorCommand& command) {
  const std::string text = std::visit(CommandShow{}, command);
  return text == "command" ? fmt::format("command #{}", command.index()) : text;
}

inline std::vector<std::string> command_texts(const std::vector<EditorCommand>& commands) {
  std::vector<std::string> out;
  for (const EditorCommand& c : commands) out.push_back(command_text(c));
  return out;
}

}  // namespace grumbolt::testing
