#pragma once
// The test plug-in's instances: a component (with its audio processor, connection
// point, and as configured its own edit controller and unit info) and a separate
// controller, both behaving as the bundle's configuration says and counting every call.

#include "config.h"
#include "vst3/abi/types.h"

namespace test_plugin {

// The class id under which a class's separate controller is made: every byte of the
// component's class id inverted.
void controller_class_id(const unsigned char (&component)[16], char (&out)[16]);

// New objects with one reference, answering `iid` into `obj`.
vst3::abi::tresult create_component(const InstanceConfig& config, const unsigned char (&cid)[16],
                                    const char* iid, void** obj);
vst3::abi::tresult create_controller(const InstanceConfig& config, const char* iid, void** obj);

}  // namespace test_plugin
