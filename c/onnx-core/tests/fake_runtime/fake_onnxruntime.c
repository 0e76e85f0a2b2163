/* A stand-in for the ONNX Runtime library: it exports the API-base entry and a
 * function table whose environment slots behave like the runtime's, so the
 * binding's loading, latching and refusal can be tested without the real
 * library. Slots the binding never calls stay empty. */

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef void (*GenericFunction)(void);

typedef struct FakeStatus {
  const char* message;
} FakeStatus;

#if defined(FAKE_RUNTIME_VARIANT_env_fails)
static FakeStatus env_refused = {"fake runtime refused to create its environment"};
#else
static int env_token;
#endif
static int environments_created = 0;
static int memory_info_token;
/* What the usage-reporting variable held while the last environment was created
 * ("unset" when it was not set), and how often events were switched off. */
static char telemetry_variable_at_creation[32] = "never created";
static int telemetry_disabled = 0;

static const char* get_error_message(const FakeStatus* status) {
  return status->message;
}
static void release_status(FakeStatus* status) {
  (void)status;
}

static FakeStatus* create_env(int level, const char* log_id, void** out) {
  (void)level;
  (void)log_id;
  const char* telemetry = getenv("ORT_DISABLE_TELEMETRY");
  strncpy(telemetry_variable_at_creation, telemetry ? telemetry : "unset",
          sizeof telemetry_variable_at_creation - 1);
#if defined(FAKE_RUNTIME_VARIANT_env_fails)
  *out = NULL;
  return &env_refused;
#else
  ++environments_created;
  *out = &env_token;
  return NULL;
#endif
}

static void release_env(void* env) {
  (void)env;
}

static FakeStatus* disable_telemetry_events(const void* env) {
  (void)env;
  ++telemetry_disabled;
  return NULL;
}

static FakeStatus* create_cpu_memory_info(int allocator, int memory_type, void** out) {
  (void)allocator;
  (void)memory_type;
  *out = &memory_info_token;
  return NULL;
}

static void release_memory_info(void* info) {
  (void)info;
}

enum { kSlots = 131 };
static GenericFunction table[kSlots];

static const GenericFunction* get_api(uint32_t version) {
  if (version < 1 || version > 3) return NULL;
  table[2] = (GenericFunction)get_error_message;
  table[3] = (GenericFunction)create_env;
  table[6] = (GenericFunction)disable_telemetry_events;
  table[69] = (GenericFunction)create_cpu_memory_info;
  table[92] = (GenericFunction)release_env;
  table[93] = (GenericFunction)release_status;
  table[94] = (GenericFunction)release_memory_info;
  return table;
}

static const char* get_version_string(void) {
  return "0.0.0-fake";
}

typedef struct FakeApiBase {
  const GenericFunction* (*get_api)(uint32_t);
  const char* (*get_version_string)(void);
} FakeApiBase;

static const FakeApiBase api_base = {get_api, get_version_string};

EXPORT const FakeApiBase* OrtGetApiBase(void) {
  return &api_base;
}

/* How many environments this copy of the library has created (test probe). */
EXPORT int fake_runtime_environments_created(void) {
  return environments_created;
}

/* The usage-reporting variable as the last environment creation saw it (test probe). */
EXPORT const char* fake_runtime_telemetry_variable_at_creation(void) {
  return telemetry_variable_at_creation;
}

/* How often usage events were switched off (test probe). */
EXPORT int fake_runtime_telemetry_disabled(void) {
  return telemetry_disabled;
}
