// The code an everyday check runs lies together at the start of the program (see
// sezioni-calde.ld). Left alone, the kernel maps it as it is touched, one fault per 64 KiB
// window, and on a virtual machine each fault costs tens of microseconds; asked once for the
// whole range before anything else runs, it maps it for a fraction of that.
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// Placed by the linker script around that code; null when the script is not used.
extern "C" {
extern const char __sentora_calda_inizio[] __attribute__((weak, visibility("hidden")));
extern const char __sentora_calda_fine[] __attribute__((weak, visibility("hidden")));
}

namespace {

void mappaCodiceCaldo() {
    const auto pagina = static_cast<uintptr_t>(::getpagesize());
    const auto inizio = reinterpret_cast<uintptr_t>(__sentora_calda_inizio) & ~(pagina - 1);
    const auto fine = reinterpret_cast<uintptr_t>(__sentora_calda_fine);
    if (inizio == 0 || fine <= inizio) return;
    // A kernel older than 5.14 does not know the advice: the pages then come as touched.
    ::madvise(reinterpret_cast<void*>(inizio), fine - inizio, MADV_POPULATE_READ);
}

// A static program runs this before its constructors: the earliest it can act.
__attribute__((used, section(".preinit_array"))) void (*const mappa)() = mappaCodiceCaldo;

} // namespace
