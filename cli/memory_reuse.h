#pragma once
// A large run allocates, step after step, temporaries of hundreds of megabytes
// (the guardian step's, the sort's, the search's). By default each comes as
// fresh memory from the kernel, which zeroes every page first, and goes back
// to it when freed: on a ten-million-line file that zeroing is a quarter of
// the run. Keeping freed memory in the process lets each step reuse what the
// step before gave up.

namespace vimorel::cli {

// Call once, before the load. A no-op where the C library offers no such
// setting. On glibc, memory_reuse.cpp also replaces operator new, so that
// large blocks are asked for huge pages: a replacement for the whole process,
// so that file is a source of the vimorel-cli executable itself, not of the
// library the tests link.
void ReuseFreedMemory();

// Errors: none; a setting the C library refuses leaves its default.

} // namespace vimorel::cli
