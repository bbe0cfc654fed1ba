#pragma once
// Stand-ins for the setup model's settings store and login item, shared by the tests of the
// setup model and of the windows built on it.
#include <map>
#include <optional>
#include <string>

#include "configurazione.h"
#include "stato_configurazione.h"

// Settings kept in memory: a key never written reads as absent.
class ArchivioFinto : public ArchivioImpostazioni {
public:
    std::map<std::string, bool> booleani;
    std::map<std::string, double> numeri;
    std::optional<bool> booleano(const std::string& c) const override {
        auto it = booleani.find(c);
        return it == booleani.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<double> numero(const std::string& c) const override {
        auto it = numeri.find(c);
        return it == numeri.end() ? std::nullopt : std::optional(it->second);
    }
    void imposta(const std::string& c, bool v) override { booleani[c] = v; }
    void imposta(const std::string& c, double v) override { numeri[c] = v; }
};

// A login item that takes every change unless `rifiuto` holds the reason to refuse it.
class AvvioFinto : public AvvioAutomatico {
public:
    bool acceso = false;
    std::optional<std::string> rifiuto;
    bool attivo() override { return acceso; }
    std::optional<std::string> imposta(bool v) override {
        if (rifiuto) return rifiuto;
        acceso = v;
        return std::nullopt;
    }
};
