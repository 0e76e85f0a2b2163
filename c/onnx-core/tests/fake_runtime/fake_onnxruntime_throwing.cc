// A stand-in runtime whose environment start ends abnormally: it throws out of
// the loading code, as a fault inside an initialiser would. Built as C++ (the
// other stand-in is C) so that the exception crosses into the binding.

#include <cstdint>
#include <stdexcept>

#define EXPORT __attribute__((visibility("default")))

namespace {

using GenericFunction = void (*)();

void* create_env(int, const char*, void**) {
#if defined(FAKE_RUNTIME_THROWS_TEXT)
  throw std::runtime_error("fake runtime aborted while starting");
#else
  throw 42;
#endif
}

GenericFunction table[131];

const GenericFunction* get_api(std::uint32_t version) {
  if (version < 1 || version > 3) return nullptr;
  table[3] = reinterpret_cast<GenericFunction>(create_env);
  return table;
}

const char* get_version_string() {
  return "0.0.0-fake-throwing";
}

struct FakeApiBase {
  const GenericFunction* (*get_api)(std::uint32_t);
  const char* (*get_version_string)();
};

const FakeApiBase api_base = {get_api, get_version_string};

}  // namespace

extern "C" EXPORT const FakeApiBase* OrtGetApiBase() {
  return &api_base;
}
