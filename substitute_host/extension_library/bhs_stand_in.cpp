// A stand-in for the host's extension library: every export the plug-in looks up, each a
// distinct do-nothing function. Variants leave some names out: through their version script
// on Linux, their module definition file on Windows.
#if defined(_WIN32)
#define STAND_IN_EXPORT extern "C" __attribute__((noinline))
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default"), noinline))
#endif
#define EXTENSION_CELL(name, offset) EXTENSION_OWN(name)
#define EXTENSION_OWN(name) \
  STAND_IN_EXPORT void name() { __asm__ volatile("" ::: "memory"); }
#include "host/extension_exports.inc"
