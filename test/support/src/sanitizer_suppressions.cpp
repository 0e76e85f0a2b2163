// Sanitizer suppressions for every test binary. The ONNX Runtime library is
// loaded through its descriptor name (/proc/self/fd/N), which is how its frames
// show in sanitizer reports.
// Leak sanitizer: the runtime keeps a few process-wide allocations until exit,
// and so do the system's D-Bus library and Mesa's software driver in window tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/proc/self/fd/\nleak:libdbus-1.so\nleak:swrast_dri.so\n";
}
// Thread sanitizer: the runtime is not instrumented, so the hand-offs inside its
// own intra-op thread pool are invisible and show as races between its workers.
extern "C" const char* __tsan_default_suppressions() {
  return "race:/proc/self/fd/\n";
}
