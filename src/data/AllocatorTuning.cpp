#include "data/AllocatorTuning.h"

#include <malloc.h>

namespace tovanu {

void TuneAllocator() {
#ifdef __GLIBC__
    // 32 MB is the largest mapping threshold glibc accepts on 64-bit hosts.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void ReturnFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace tovanu
