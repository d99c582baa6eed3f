#pragma once
// A large run allocates, step after step, temporaries of hundreds of megabytes
// (the guardian step's, the sort's, the search's). By default each comes as
// fresh memory from the kernel, which zeroes every page first, and goes back
// to it when freed: on a ten-million-line file that zeroing is a quarter of
// the run. Keeping freed memory in the process lets each step reuse what the
// step before gave up.

namespace vimorel::cli {

// Call once, before the load. A no-op where the C library offers no such
// setting. On glibc this file also replaces operator new, so that large
// blocks are asked for huge pages.
void ReuseFreedMemory();

} // namespace vimorel::cli
