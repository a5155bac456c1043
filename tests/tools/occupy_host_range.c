// Preloaded into harvane-host: takes one page of the host's image range before the program
// runs, as another library of the process might, so the program must say so and stop.
#include <sys/mman.h>

__attribute__((constructor)) static void Occupy_Host_Range(void) {
  mmap((void*)0x600000, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
}
