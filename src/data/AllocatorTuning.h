// The process's heap, set for the large texts this program handles.
#pragma once

namespace tovanu {

// Blocks under 32 MB come from the heap, and up to 64 MB of freed heap is
// kept for the next use. A check of a 100,000-line recipient box allocates
// and frees texts of some 10 MB in each of its forms; glibc's defaults serve
// such blocks with fresh mappings or hand freed heap back at once, so every
// check paid for the same pages again. Call once, first thing in main.
void TuneAllocator();

// Hands the freed heap back to the system: for the end of work that runs
// all day (a background round), so that the heap kept for the next large
// text does not grow with the largest reply of the day.
void ReturnFreeMemory();

}  // namespace tovanu
