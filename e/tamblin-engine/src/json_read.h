#pragma once
// The engine's name for the JSON layer's read-or-return step.

#include "base/json.h"

#define TAMBLIN_READ(target, expr) BASE_JSON_READ(target, expr)
