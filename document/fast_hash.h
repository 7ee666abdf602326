// XXH3, through the entry points that pick the processor's widest vector
// unit at run time where the library has them (x86-64: AVX2 or AVX-512;
// the plain ones use SSE2 there, half as fast over a file's cell data). The
// hashes are the same either way.
#pragma once

#include <xxhash.h>

#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif
