// A stand-in for the host's extension library: every export the host's binding looks up, each
// a distinct do-nothing function. Variants leave some names out: through their version script
// on Linux, their module definition file on Windows.
#include "extension_library_facts.h"

#if defined(_WIN32) && defined(HARVANE_STAND_IN_IN_PROGRAM)
// Built into a program that answers for the library itself: exported without a definition file.
#define STAND_IN_LINKAGE extern "C" __declspec(dllexport) __attribute__((noinline))
#elif defined(_WIN32)
#define STAND_IN_LINKAGE extern "C" __attribute__((noinline))
#else
#define STAND_IN_LINKAGE extern "C" __attribute__((visibility("default"), noinline))
#endif
#define STAND_IN_EXPORT(name) \
  STAND_IN_LINKAGE void name() { __asm__ volatile("" ::: "memory"); }
#define STAND_IN_CELL_EXPORT(name, offset) STAND_IN_EXPORT(name)
HOST_EXTENSION_EXPORTS(STAND_IN_CELL_EXPORT, STAND_IN_EXPORT)
