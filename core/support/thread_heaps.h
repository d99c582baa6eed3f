#pragma once
// On Windows, operator new and delete of a program that has
// thread_heaps_win.cpp among its own sources (not the library's: a
// replacement is the whole program's) take their blocks from a heap per
// thread. The C runtime's heap has one lock: under Wine, threads that
// allocate side by side wait on it so much that a loop on seven threads ran
// slower than on two, and on fifteen ten times slower still. A block goes
// back to the heap it came from, whichever thread frees it; the heap of a
// thread that ended serves the next thread started.
//
// Errors: operator new throws std::bad_alloc as usual; a heap that cannot
// be created leaves that thread on the process's heap.
