// Sanitizer suppressions for every test binary. The ONNX Runtime library is
// loaded through its descriptor name (/proc/self/fd/N), which is how its frames
// show in sanitizer reports.
// Leak sanitizer: the runtime keeps a few process-wide allocations until exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/proc/self/fd/\n";
}
// Thread sanitizer: the runtime is not instrumented, so the hand-offs inside its
// own intra-op thread pool are invisible and show as races between its workers.
extern "C" const char* __tsan_default_suppressions() {
  return "race:/proc/self/fd/\n";
}
