#pragma once
// What the user's gestures on the pitch canvas ask of the editor: one tagged record per
// edit or command, in the order the gestures produced them in a frame. Live records
// (final = false) preview the final edit of a running drag.
//
// [any thread] Plain values.

#include <cstdint>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel/pitch/canvas/pitch_names.h"

namespace ostrel::pitch {

using NoteId = std::uint64_t;
// The selected notes, ascending ids.
using NoteSelection = std::set<NoteId>;

struct NotePitch {
  NoteId id = 0;
  float pitch = 0.0f;
  bool operator==(const NotePitch&) const = default;
};
struct NoteValue {
  NoteId id = 0;
  float value = 0.0f;
  bool operator==(const NoteValue&) const = default;
};
struct PathPoint {
  double time = 0.0;  // seconds
  float pitch = 0.0f;
  bool operator==(const PathPoint&) const = default;
};

struct CanvasEvent {
  struct SelectNotes {
    NoteSelection ids;
  };
  struct Seek {
    double time = 0.0;
  };
  struct LocateAt {
    double time = 0.0;  // 0..take length
  };
  struct SetRange {
    bool set = false;  // false: clear the range
    double low = 0.0;
    double high = 0.0;
  };
  struct SetPitches {
    std::vector<NotePitch> pitches;
    bool final = false;
  };
  struct SetProperty {
    std::vector<NoteValue> values;
    bool final = false;
    PropertyKind kind = PropertyKind::Gain;
  };
  struct CopyNoteSettings {};
  struct PasteNoteSettings {};
  struct SnapToScale {
    std::vector<NoteId> ids;
  };
  struct ResetNotes {
    std::vector<NoteId> ids;
  };
  struct DeleteNotes {
    std::vector<NoteId> ids;
  };
  struct SplitNote {
    NoteId id = 0;
    double time = 0.0;
  };
  struct GlueNotes {
    NoteId id = 0;
    NoteId next = 0;
  };
  struct DrawPath {
    std::vector<PathPoint> points;
    NoteId note = 0;
    bool final = false;
  };
  struct Retime {
    bool has_left = false;
    NoteId left = 0;
    double left_start = 0.0;
    double left_new_end = 0.0;
    bool has_right = false;
    NoteId right = 0;
    double right_new_start = 0.0;
    double right_end = 0.0;
    NoteId note = 0;
    double new_start = 0.0;
    double new_end = 0.0;
    bool ripple = false;
    bool final = false;
  };
  struct MoveWarpMarker {
    std::uint64_t marker = 0;
    double anchor = 0.0;
    double time = 0.0;
    bool final = false;
  };
  struct Resegment {
    NoteId id = 0;
  };
  struct AuditionPitch {
    float pitch = 0.0f;
  };

  using Value =
      std::variant<SelectNotes, Seek, LocateAt, SetRange, SetPitches, SetProperty, CopyNoteSettings,
                   PasteNoteSettings, SnapToScale, ResetNotes, DeleteNotes, SplitNote, GlueNotes,
                   DrawPath, Retime, MoveWarpMarker, Resegment, AuditionPitch>;
  Value value;

  // The variant's copy, move and destruction are defined once, in the source file:
  // inline, every file that passes the value along would instantiate them again.
  CanvasEvent() = default;
  template <class Alternative>
    requires(!std::is_same_v<std::remove_cvref_t<Alternative>, CanvasEvent> &&
             std::is_constructible_v<Value, Alternative &&>)
  CanvasEvent(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}
  CanvasEvent(const CanvasEvent& other);
  CanvasEvent(CanvasEvent&& other) noexcept;
  CanvasEvent& operator=(const CanvasEvent& other);
  CanvasEvent& operator=(CanvasEvent&& other) noexcept;
  ~CanvasEvent();

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

using CanvasEvents = std::vector<CanvasEvent>;

// What the expression lane under the canvas reports.
struct LaneEvent {
  struct SelectKind {
    PropertyKind kind = PropertyKind::Gain;
  };
  using SetProperty = CanvasEvent::SetProperty;
  using Value = std::variant<SelectKind, SetProperty>;
  Value value;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

}  // namespace ostrel::pitch
