#pragma once

// Makes sure the test program runs with the shared library at `path` loaded
// in front of every other (LD_PRELOAD), for libraries that stand in front
// of the C library's allocator. Called first thing in main: when `symbol`,
// a function of that library, is not found, runs the program again (same
// arguments) with the library in LD_PRELOAD and, for AddressSanitizer,
// verify_asan_link_order=0 added to ASAN_OPTIONS, since the preloaded
// library then comes before the sanitizer runtime. Once it is loaded, takes
// it out of LD_PRELOAD again, so that the programs the tests start (the
// clearing service, a proxy) run without it. Ends the program with status 2
// when that cannot be done.
void runWithPreloadedLibrary(const char* path, const char* symbol, char** argv);
