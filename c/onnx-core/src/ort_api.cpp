/*
 * Copies the runtime's untyped function table into a struct of typed pointers, so callers use
 * named members instead of slot numbers. Each line pairs a slot with the member whose signature it
 * must have; the compiler cannot check that pairing, and a wrong one shows up only when the
 * function is called.
 */
#include "ort_api.h"

namespace onnx::ort {

namespace {
// F is deduced from the destination member, so the member's declaration alone decides the
// signature the slot is cast to.
template <class F>
void read_slot(const GenericFunction* table, Slot slot, F& out) noexcept {
  // Function pointers convert to one another and back without loss.
  out = reinterpret_cast<F>(table[slot]);
}
}  // namespace

// Nothing is checked here: `table` must be non-null and hold at least kSlotCount members.
Functions read_functions(const GenericFunction* table) noexcept {
  // Value-initialised, so a member added to Functions without its own read_slot line stays null.
  Functions f{};
  // Slots index the table directly: kGetErrorMessage is 2, so this reads table[2], the third
  // member.
  read_slot(table, kGetErrorMessage, f.GetErrorMessage);
  read_slot(table, kCreateEnv, f.CreateEnv);
  read_slot(table, kDisableTelemetryEvents, f.DisableTelemetryEvents);
  read_slot(table, kCreateSession, f.CreateSession);
  read_slot(table, kCreateSessionFromArray, f.CreateSessionFromArray);
  read_slot(table, kRun, f.Run);
  read_slot(table, kCreateSessionOptions, f.CreateSessionOptions);
  read_slot(table, kDisableMemPattern, f.DisableMemPattern);
  read_slot(table, kDisableCpuMemArena, f.DisableCpuMemArena);
  read_slot(table, kSetSessionGraphOptimizationLevel, f.SetSessionGraphOptimizationLevel);
  read_slot(table, kSetIntraOpNumThreads, f.SetIntraOpNumThreads);
  read_slot(table, kSetInterOpNumThreads, f.SetInterOpNumThreads);
  read_slot(table, kSessionGetInputCount, f.SessionGetInputCount);
  read_slot(table, kSessionGetOutputCount, f.SessionGetOutputCount);
  read_slot(table, kSessionGetInputName, f.SessionGetInputName);
  read_slot(table, kSessionGetOutputName, f.SessionGetOutputName);
  read_slot(table, kCreateRunOptions, f.CreateRunOptions);
  read_slot(table, kRunOptionsSetTerminate, f.RunOptionsSetTerminate);
  read_slot(table, kCreateTensorWithDataAsOrtValue, f.CreateTensorWithDataAsOrtValue);
  read_slot(table, kGetTensorMutableData, f.GetTensorMutableData);
  read_slot(table, kGetTensorElementType, f.GetTensorElementType);
  read_slot(table, kGetDimensionsCount, f.GetDimensionsCount);
  read_slot(table, kGetDimensions, f.GetDimensions);
  read_slot(table, kGetTensorShapeElementCount, f.GetTensorShapeElementCount);
  read_slot(table, kGetTensorTypeAndShape, f.GetTensorTypeAndShape);
  read_slot(table, kCreateCpuMemoryInfo, f.CreateCpuMemoryInfo);
  read_slot(table, kAllocatorFree, f.AllocatorFree);
  read_slot(table, kGetAllocatorWithDefaultOptions, f.GetAllocatorWithDefaultOptions);
  read_slot(table, kReleaseEnv, f.ReleaseEnv);
  read_slot(table, kReleaseStatus, f.ReleaseStatus);
  read_slot(table, kReleaseMemoryInfo, f.ReleaseMemoryInfo);
  read_slot(table, kReleaseSession, f.ReleaseSession);
  read_slot(table, kReleaseValue, f.ReleaseValue);
  read_slot(table, kReleaseRunOptions, f.ReleaseRunOptions);
  read_slot(table, kReleaseTensorTypeAndShapeInfo, f.ReleaseTensorTypeAndShapeInfo);
  read_slot(table, kReleaseSessionOptions, f.ReleaseSessionOptions);
  // The highest slot read: index 130 needs a table of 131 members, which is where kSlotCount comes
  // from. Using a later slot means raising kSlotCount, and kApiVersion as well if that member
  // arrived after version 3.
  read_slot(table, kAddSessionConfigEntry, f.AddSessionConfigEntry);
  return f;
}

}  // namespace onnx::ort
