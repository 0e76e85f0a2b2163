#pragma once
// The status texts of the engine, in the editor's language: the running job's step
// (with its counts or output format), the session's milestone and the engine's
// notice. A notice that carries a message of its own is shown unchanged.
//
// [any thread] Pure; catalog lookups only.

#include <string>
#include <string_view>

#include "base/language.h"
#include "tamblin/plugin_engine_state.h"
#include "tamblin/worker_protocol.h"

namespace tamblin::views {

// "Separating six stems · 3/12", "Encoding · MP3", or the step's text alone; empty
// for the idle stage.
std::string worker_step_text(base::Language language, const StageRecord& step);
// "Ready", "Audio loaded", …
std::string_view engine_status_text(base::Language language, EnginePhase phase);
// The notice's text; empty for no notice.
std::string engine_notice_text(base::Language language, const EngineNotice& notice);

}  // namespace tamblin::views
