#pragma once
// One mix-bus component for a test, released at the end of the scope.

#include "plugin/abi/plugin_component.h"

namespace nattle::plugin {

struct Component {
  PluginComponent* c = new PluginComponent;
  ~Component() { c->release(); }
  PluginComponent* operator->() const { return c; }
};

}  // namespace nattle::plugin
