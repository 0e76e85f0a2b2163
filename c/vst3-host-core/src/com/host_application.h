#pragma once
// The host context handed to every component and controller at initialize: one object
// with two faces (IHostApplication, IPlugInterfaceSupport) sharing one count.

#include <string>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/host_application.h"

namespace vst3host {

// A new host application answering `host_name`; empty when it cannot be allocated.
// [any thread]
vst3::abi::ComPtr<vst3::abi::IHostApplication> create_host_application(std::string host_name);

}  // namespace vst3host
