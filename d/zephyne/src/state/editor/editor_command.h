/*
 * Lets the views ask for changes without altering the editor state while it is being drawn. A view
 * appends records to a vector of EditorCommand, and EditorState::handle later visits them in that
 * order. The visitor there has one handler per alternative and no catch-all, so a record added to
 * the variant without a handler does not compile. Values are not checked here; where a range limit
 * applies, the handler enforces it.
 */
#pragma once
// EditorCommand: the records the drum editor's views push while they draw, handled
// by the editor after the frame. Each record's tag is its number in the editor's
// command table (written beside it); payloads are as the pushing view gives them.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/language.h"
#include "onset/drum_score.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne::editor {

namespace cmd {
struct ExportPdf {};   // 8
struct ExportMidi {};  // 9
struct TogglePlay {};  // 13
struct Stop {};        // 14
struct Seek {
  std::int64_t ms;
};               // 15
// Handled by sounding the piece once with these values; the handler stores no pen.
struct SetPen {  // 25
  onset::DrumPiece piece;
  onset::Articulation articulation;
  std::uint8_t velocity;
};
// Clamped to 0.1..1.0 by the handler; a value that is not finite becomes 0.1.
struct SetSensitivity {
  float value;
};  // 34
struct SetQuantizeGrid {
  QuantizeGrid grid;
};  // 35
struct SetQuantizeStrength {
  float value;
};                    // 36
struct CancelJob {};  // 38
struct Quantize {};   // 39
// Without a score, the handler first makes a blank one to put the hit into.
struct WriteHit {     // 40
  std::uint64_t ms;
  onset::DrumPiece piece;
  onset::Articulation articulation;
  std::uint8_t velocity;
};
struct DeleteHits {
  std::vector<std::string> ids;
};                 // 41
// Entry i of the three vectors belongs together; entries beyond the shortest vector are ignored.
struct MoveHits {  // 42: one time and piece per id
  std::vector<std::string> ids;
  std::vector<std::uint64_t> times;
  std::vector<onset::DrumPiece> pieces;
};
struct SetHitsPiece {
  std::vector<std::string> ids;
  onset::DrumPiece piece;
};  // 43
struct SetHitsArticulation {
  std::vector<std::string> ids;
  onset::Articulation articulation;
};  // 44
struct SetHitsVelocity {
  std::vector<std::string> ids;
  std::uint8_t velocity;
};  // 45
struct NudgeHits {
  std::vector<std::string> ids;
  std::int64_t delta_ms;
};  // 46
struct ShiftPieceRows {
  std::vector<std::string> ids;
  std::int32_t rows;
};  // 47
struct ClearMeasure {
  std::uint64_t bar;
};  // 48
struct DuplicateHits {
  std::vector<std::string> ids;
};                   // 49
struct CopyHits {};  // 50: the selected hits into the editor's clipboard
struct PasteHits {};  // 51: copies of the clipboard's hits at the playhead
struct SetTempoMeter {
  float bpm;
  std::uint8_t numerator;
  std::uint8_t denominator;
};                    // 52
struct Undo {};       // 53
struct Redo {};       // 54
struct SelectAll {};  // 55
// Index of an Appearance; anything above 2 is taken as 2.
struct SetTheme {
  std::uint8_t index;
};  // 56
// Index of an Accent, 0 to 3, in the order of that enum and not of the kit's accent bytes.
struct SetAccent {
  std::uint8_t index;
};  // 57
struct SetLanguage {
  base::Language language;
};  // 58
struct SetPaper {
  std::uint8_t style;
};                              // 59
struct ToggleFollow {};         // 60
struct OpenAbout {};            // 62
struct OpenTempoDialog {};      // 64
struct DismissError {};         // 65
// Also moves the capture parameter to 1 as a host edit; StopCapture moves it back to 0.
struct StartCapture {};         // 67
struct StopCapture {};          // 68
// Ignored while the snapshot has no source.
struct TranscribeHostTrack {};  // 70
struct ToggleGrid {};           // 72
}  // namespace cmd

using EditorCommand =
    std::variant<cmd::ExportPdf, cmd::ExportMidi, cmd::TogglePlay, cmd::Stop, cmd::Seek,
                 cmd::SetPen, cmd::SetSensitivity, cmd::SetQuantizeGrid, cmd::SetQuantizeStrength,
                 cmd::CancelJob, cmd::Quantize, cmd::WriteHit, cmd::DeleteHits, cmd::MoveHits,
                 cmd::SetHitsPiece, cmd::SetHitsArticulation, cmd::SetHitsVelocity, cmd::NudgeHits,
                 cmd::ShiftPieceRows, cmd::ClearMeasure, cmd::DuplicateHits, cmd::CopyHits,
                 cmd::PasteHits, cmd::SetTempoMeter, cmd::Undo, cmd::Redo, cmd::SelectAll,
                 cmd::SetTheme, cmd::SetAccent, cmd::SetLanguage, cmd::SetPaper, cmd::ToggleFollow,
                 cmd::OpenAbout, cmd::OpenTempoDialog, cmd::DismissError, cmd::StartCapture,
                 cmd::StopCapture, cmd::TranscribeHostTrack, cmd::ToggleGrid>;

}  // namespace zephyne::editor
