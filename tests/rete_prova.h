#pragma once
// The safety net's tests share one layout: a throw-away home with a project in it, the
// data folder and the store in their usual places below that home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "azione.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "rete_sicurezza.h"
#include "supporto.h"

class ReteProva : public ::testing::Test {
protected:
    Prova::Casa dimora{true};
    std::string base, casa, dati, rete, progetto;

    void SetUp() override {
        base = dimora.base();
        casa = dimora.casa();
        dati = dimora.dati();
        rete = dati + "/rete";
        progetto = casa + "/Projects/app";
        std::filesystem::create_directories(progetto);
    }

    // A file of the project (or an absolute path), parents created.
    std::string file(const std::string& nome, const std::string& testo = "x") {
        std::string p = nome[0] == '/' ? nome : progetto + "/" + nome;
        Prova::scriviFile(p, testo);
        return p;
    }
    std::string cartella(const std::string& nome) {
        std::string p = nome[0] == '/' ? nome : progetto + "/" + nome;
        std::filesystem::create_directories(p);
        return p;
    }
    Azione bash(const std::string& comando, std::optional<std::string> cwd = std::nullopt) {
        Azione a;
        a.strumento = "Bash";
        a.input = Json{{"command", comando}};
        a.cwd = cwd ? *cwd : progetto;
        return a;
    }
    Azione strumento(const std::string& nome, const Json& input) {
        Azione a;
        a.strumento = nome;
        a.input = input;
        a.cwd = progetto;
        return a;
    }
    Json scheda(const std::string& id) {
        auto s = JSONFile::leggi(rete + "/" + id + "/scheda.json");
        return s ? *s : Json();
    }
    std::string copia(const std::string& id, const std::string& originale) {
        return rete + "/" + id + "/copia" + originale;
    }
    // Every card folder of the store, "day/card", whatever it holds.
    std::vector<std::string> cartelleSchede() {
        std::vector<std::string> r;
        std::error_code e;
        for (const auto& g : std::filesystem::directory_iterator(rete, e))
            if (g.is_directory() && g.path().filename().string().size() == 10)
                for (const auto& c : std::filesystem::directory_iterator(g.path(), e))
                    r.push_back(g.path().filename().string() + "/" + c.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
};
