// The sse41 build of the pixel kernels. Compiled with -msse4.1.
#define RASTER_LEVEL_NS sse41
#include "color/level_kernels.inc"
