// "motivi-dopo": the protected-folder reasons of a logged action, for the app and for
// scripts. Reads {"strumento", "comando", "cwd", "file"} and prints {"motivi": [...]}.
#include <chrono>
#include "cartelle_protette.h"
#include "json_file.h"
#include "sottocomandi.h"

namespace Hook {

int motiviDopo(const Argomenti&) {
    std::optional<Json> letto = JSONFile::analizzaIngresso(leggiIngresso());
    Json ingresso = letto && letto->is_object() ? *letto : Json::object();

    std::vector<std::string> file;
    if (auto it = ingresso.find("file"); it != ingresso.end() && it->is_array()) {
        bool tuttiTesti = true;
        for (const Json& v : *it) tuttiTesti = tuttiTesti && v.is_string();
        if (tuttiTesti)
            for (const Json& v : *it) file.push_back(v.get<std::string>());
    }
    std::vector<std::string> motivi =
        CartelleProtette::motivi(std::chrono::system_clock::now(), JSONFile::testoDi(ingresso, "strumento"),
                                 JSONFile::testoDi(ingresso, "comando"), file, JSONFile::testoDi(ingresso, "cwd"));

    Json risposta = Json::object();
    risposta["motivi"] = Json::array();
    for (const std::string& m : motivi) risposta["motivi"].push_back(m);
    scrivi(JSONFile::testo(risposta));
    return 0;
}

} // namespace Hook
