#pragma once
// The threads of the editors' file pickers (each product names its own, such as
// "tamblin-vst3-pick-save"). The editor never waits for them, but the module must
// not be unloaded under one: a dialog left open when the host unloads the plug-in would return into
// code that is gone. So every picker thread is registered here, and when the last
// component goes away (and at module exit) the pending dialogs are ended and the
// threads joined within a bound; one that still runs after it keeps the module
// loaded for the rest of the process instead of crashing it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace ostrel {

class FileDialog;

inline constexpr std::chrono::milliseconds kPickerShutdownBound{2000};

// Starts a picker thread named `name` (shortened for the OS) that runs `body`
// showing `dialog`; false when the thread cannot start (nothing is then picked).
// [ui thread]
bool start_picker_thread(std::string_view name, std::shared_ptr<FileDialog> dialog,
                         std::function<void()> body);

// Cancels every pending dialog and waits at most `bound` for all picker threads.
// [ui thread]
void end_picker_threads(std::chrono::milliseconds bound = kPickerShutdownBound) noexcept;

// Picker threads started and not yet joined (finished ones included).
std::size_t picker_thread_count();

}  // namespace ostrel
