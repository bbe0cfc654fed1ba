/*
 * Names the log file of a local calendar day and steps back from one day to the previous.
 */
#include "giorni_registro.h"

#include <ctime>

namespace Registrazione {

std::string chiaveGiorno(Orologio::Istante quando) { return Orologio::formato("yyyy-MM-dd", quando); }

Orologio::Istante giornoPrima(Orologio::Istante quando) {
    time_t t = std::chrono::system_clock::to_time_t(quando);
    struct tm p{};
    localtime_r(&t, &p);
    // mktime normalises the date, so 1 March becomes day 0 and then the last of February; tm_isdst
    // at -1 makes it work out daylight saving for that day.
    p.tm_mday -= 1;
    p.tm_hour = 12;
    p.tm_min = 0;
    p.tm_sec = 0;
    p.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(mktime(&p));
}

std::string fileDelGiornoIn(const std::string& cartella, const std::string& chiave) {
    return cartella + "/" + chiave + ".jsonl";
}

} // namespace Registrazione
