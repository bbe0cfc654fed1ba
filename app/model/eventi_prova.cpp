/*
 * Appends one timed JSON line per event to the file an environment variable names, opening and
 * closing it at each call.
 */
#include "eventi_prova.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "file.h"

namespace EventiProva {

bool attivi() {
    const char* f = std::getenv("SENTORA_PROVA_EVENTI");
    return f && *f;
}

void scrivi(nlohmann::json evento) {
    const char* f = std::getenv("SENTORA_PROVA_EVENTI");
    if (!f || !*f) return;
    evento["t"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    // Invalid UTF-8 is replaced, where dump would throw by default.
    const std::string linea = evento.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    int fd = ::open(f, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    File::scriviTutto(fd, linea);
    ::close(fd);
}

} // namespace EventiProva
