// Sentora, the tray application. main only starts things.
#include "principale.h"

int main(int argc, char** argv) {
    Principale::Opzioni o;
    o.custode = true;
    return Principale::esegui(argc, argv, o);
}
