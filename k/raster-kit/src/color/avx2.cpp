// The avx2 build of the pixel kernels. Compiled with -mavx2 (never -mfma: products and sums stay
// separate roundings).
#define RASTER_LEVEL_NS avx2
#include "color/level_kernels.inc"
