// Under the leak sanitizer: the ONNX Runtime library keeps a few process-wide
// allocations of its own until exit. It is loaded through its descriptor name
// (/proc/self/fd/N), which is how its frames show in reports.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/proc/self/fd/\n";
}
