#pragma once
// A plug-in's editor view in a host window on a virtual X server: a test host with a
// parent window and a run loop refuses a bad frame-surface descriptor, attaches the
// view (calling back into it while it registers the editor's timer, which must be
// refused), turns its loop ten times, reads the child window's pixels back and
// compares them with the frame the view showed, removes the view, and ticks a timer
// it kept past the removal: the window, the timer and the descriptor handler are gone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/plug_view_fakes.h"
#include "vst3/abi/plug_view.h"

namespace plugin_testing {

struct X11EditorCase {
  // The view under test with one reference, which the check releases. Called once
  // the virtual display runs.
  std::function<vst3::abi::IPlugView*()> make_view;
  // The view's child window (0: none) and the last frame it put there (0x00RRGGBB).
  std::function<std::uint64_t(vst3::abi::IPlugView*)> child_window;
  std::function<std::vector<std::uint32_t>(vst3::abi::IPlugView*)> child_frame;
  // The editor side runs in frame-surface mode (gestures wait for the host's timer).
  std::function<bool()> frame_surface_mode;
  int width = 0;  // the view's size at scale 1, pixels
  int height = 0;
  std::size_t more_colours_than = 2;  // distinct colours the window must show, exclusive
  std::string colours_note;           // what those colours are, for a failure
  std::string picture;                // a PPM of the window in the build tree
  // Runs after the pixels were compared, before removed: a shell's own checks on the
  // attached view, turning the host's loop as it needs.
  std::function<void(vst3::abi::IPlugView*, testing_support::FakeFrame&)> while_attached;
};

// Runs the whole check; failures are the current test's. [ui thread]
void expect_editor_in_x11_window(const X11EditorCase& c);

}  // namespace plugin_testing
