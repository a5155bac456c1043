// A stand-in for the host's extension library: every export the host's binding looks up, each
// a distinct do-nothing function. Variants hide some names through their version script.
#include "extension_library_facts.h"

#define STAND_IN_EXPORT(name) \
  extern "C" __attribute__((visibility("default"), noinline)) void name() { __asm__ volatile("" ::: "memory"); }
#define STAND_IN_CELL_EXPORT(name, offset) STAND_IN_EXPORT(name)
HOST_EXTENSION_EXPORTS(STAND_IN_CELL_EXPORT, STAND_IN_EXPORT)
