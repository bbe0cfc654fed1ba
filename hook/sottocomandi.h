#pragma once
// The subcommands of sentora-hook, one per file of hook/.
#include "riga_comando.h"

namespace Hook {
int registra(const Argomenti& a);   // registra.cpp
int controlla(const Argomenti& a);  // controlla.cpp
int valuta(const Argomenti& a);     // valuta.cpp
int motiviDopo(const Argomenti& a); // motivi_dopo.cpp
int rete(const Argomenti& a);          // rete.cpp (table of its verbs there)
int agenti(const Argomenti& a);        // agenti.cpp
int reteAvviso(const Argomenti& a);    // rete_avviso.cpp ("rete" "avviso")
int reteScelta(const Argomenti& a);    // rete_avviso.cpp ("rete" "scelta")
int reteConflitti(const Argomenti& a); // rete_avviso.cpp ("rete" "conflitti")
} // namespace Hook
