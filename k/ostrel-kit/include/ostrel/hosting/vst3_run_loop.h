#pragma once
// A VST3 host's IRunLoop as the kit's HostRunLoop, for every plug-in view: every kit handler is
// wrapped in a COM timer or event handler that keeps it alive while the host holds the
// registration, and the host's result code is passed through (0 is success). What is still
// registered when the bridge goes away is unregistered then. Null without a run loop.
//
// [ui thread] Every call and callback.

#include <memory>

#include "ostrel/hosting/run_loop.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/plug_view.h"

namespace ostrel {

std::shared_ptr<HostRunLoop> make_run_loop_bridge(vst3::abi::ComPtr<vst3::abi::IRunLoop> run_loop);

}  // namespace ostrel
