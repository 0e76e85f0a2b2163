// The baseline build of the pixel kernels.
#define RASTER_LEVEL_NS baseline
#include "color/level_kernels.inc"
