// Editor commands (tags and routes) and the initial view state.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "state/editor_command.h"
#include "state/view_state.h"

namespace ludmark::editor {
namespace {

using base::Language;
using ostrel::pitch::CanvasEvent;

// A canvas event wrapped in a command reports its own small number as the tag, below the 20 at
// which the editor's own commands begin. The table samples these numbers and expects each sampled
// event to be forwarded.
TEST(EditorCommands, CanvasEventsKeepTheCanvasOrderAsTags) {
  struct Case {
    CanvasEvent::Value event;
    std::uint8_t tag;
  };
  const Case cases[] = {
      {CanvasEvent::SelectNotes{}, 0},    {CanvasEvent::Seek{}, 1},
      {CanvasEvent::SetPitches{}, 4},     {CanvasEvent::CopyNoteSettings{}, 6},
      {CanvasEvent::DeleteNotes{}, 10},   {CanvasEvent::Retime{}, 14},
      {CanvasEvent::AuditionPitch{}, 17},
  };
  for (const Case& c : cases) {
    // The events are default-constructed because tag and route depend on the kind of event alone.
    const EditorCommand command{CanvasEvent{c.event}};
    EXPECT_EQ(command.tag(), c.tag);
    EXPECT_EQ(command.route(), CommandRoute::Forward);
  }
}

// Pins chosen tags to fixed numbers together with their route. Inserting a command in the middle
// of the numbering, or moving one to another route, makes this fail.
TEST(EditorCommands, TagsAndRoutes) {
  struct Case {
    EditorCommand::Value value;
    std::uint8_t tag;
    CommandRoute route;
  };
  // Neighbouring tags may differ in route: 77 is forwarded while 78 and 79 are dropped, so a route
  // cannot be derived from a range. The last row has no preset and still keeps its tag and route.
  const Case cases[] = {
      {command::Undo{}, 20, CommandRoute::Update},
      {command::Save{}, 22, CommandRoute::Dropped},
      {command::DocumentRequest::open("/a.wav"), 25, CommandRoute::Dropped},
      {command::KeepEditing{}, 27, CommandRoute::Dropped},
      {command::Seek{1.5}, 31, CommandRoute::Update},
      {command::AuditionPitch{60.0f}, 36, CommandRoute::Update},
      {command::ApplyBuiltinPreset{1}, 37, CommandRoute::Forward},
      {command::SaveCustomPreset{"Lead", {}}, 40, CommandRoute::Forward},
      {command::EndGesture{}, 44, CommandRoute::Update},
      {command::AutoKey{}, 47, CommandRoute::Forward},
      {command::LaneEdit{}, 49, CommandRoute::Forward},
      {command::SetNoteDrift{}, 61, CommandRoute::Forward},
      {command::PasteNoteSettings{}, 69, CommandRoute::Forward},
      {command::SetDetector{}, 77, CommandRoute::Forward},
      {command::AlignGuide{}, 78, CommandRoute::Dropped},
      {command::ClearGuide{}, 79, CommandRoute::Dropped},
      {command::RecordMicrophone{}, 82, CommandRoute::Dropped},
      {command::ExportMidi{}, 84, CommandRoute::Forward},
      {command::SetLanguage{3}, 87, CommandRoute::Update},
      {command::SetVocalFxPreset{std::nullopt}, 95, CommandRoute::Update},
  };
  for (const Case& c : cases) {
    const EditorCommand command{c.value};
    EXPECT_EQ(command.tag(), c.tag);
    EXPECT_EQ(command.route(), c.route) << int(c.tag);
  }
  // Numbers no record carries are dropped.
  for (std::uint8_t tag : {18, 19, 48, 80, 81, 96, 255}) {
    // Asks by bare number, since no command object exists for these. The list covers the gap at 18
    // and 19 before the editor's own commands, holes inside the range, 96 just past the last tag
    // and the largest value that fits.
    EXPECT_EQ(command_route(tag), CommandRoute::Dropped) << int(tag);
  }
}

// Walks the whole variant at compile time, so a newly added command is checked without touching
// this test, provided it can be default-constructed.
TEST(EditorCommands, EveryAlternativeHasItsOwnTag) {
  std::set<std::uint8_t> tags;
  constexpr std::size_t kCount = std::variant_size_v<EditorCommand::Value>;
  // Index 0 is passed over because it holds the canvas event, whose tag comes from the event
  // inside and has no single value.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == 0 ? void()
             : void(tags.insert(
                   EditorCommand{std::variant_alternative_t<I, EditorCommand::Value>{}}.tag()))),
     ...);
  }
  (std::make_index_sequence<kCount>{});
  // A set keeps one copy of equal values, so two commands sharing a tag would make it smaller than
  // the number of alternatives inserted.
  EXPECT_EQ(tags.size(), kCount - 1);
  // Lowest and highest tag fix the range at 20 to 95. The numbers need not be contiguous; 48, for
  // instance, is unused.
  EXPECT_EQ(*tags.begin(), 20);
  EXPECT_EQ(*tags.rbegin(), 95);
}

// The language is the only input; everything else is a fixed default. German is passed so that a
// language ignored by the function and replaced with another default would show.
TEST(WorkspaceViewState, InitialValues) {
  const WorkspaceViewState state = WorkspaceViewState::initial(Language::German);
  EXPECT_EQ(state.appearance, ThemeMode::Dark);
  EXPECT_EQ(state.accent, Accent::Orange);
  EXPECT_EQ(state.language, Language::German);
  EXPECT_EQ(state.inspector_width, 344.0f);
  EXPECT_EQ(state.lane_height, 132.0f);
  EXPECT_FALSE(state.snap);
  EXPECT_EQ(state.scale_tonic, 0);
  EXPECT_EQ(state.scale_kind, 1);
  EXPECT_EQ(state.scale_mask, 0x0AB5);
  // A new view begins with the start screen requested, while no dialog is open and nothing is
  // selected.
  EXPECT_TRUE(state.start_screen);
  EXPECT_FALSE(state.open.any());
  EXPECT_FALSE(state.requested.any());
  EXPECT_TRUE(state.selection.empty());
  EXPECT_FALSE(state.current_note);
  EXPECT_TRUE(state.preset_name.empty());
  EXPECT_EQ(state.export_scope, 0);
  EXPECT_EQ(state.export_encoding, ExportEncoding::Wav24);
  EXPECT_EQ(state.export_rate, 44100u);
  EXPECT_FALSE(state.export_dither);

  // The editor state builds its view from the same language, which is why a second language is
  // used here. Undo group, notice and clipboard begin empty, and no host language has been seen
  // yet.
  const EditorState editor = EditorState::initial(Language::Korean);
  EXPECT_EQ(editor.view.language, Language::Korean);
  EXPECT_FALSE(editor.undo_group.open);
  EXPECT_FALSE(editor.notice);
  EXPECT_TRUE(editor.clipboard.empty());
  EXPECT_FALSE(editor.last_host_language);
}

}  // namespace
}  // namespace ludmark::editor
