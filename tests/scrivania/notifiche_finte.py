#!/usr/bin/python3
"""A notification service for tests: org.freedesktop.Notifications on the session bus that shows
nothing, logs every Notify as one JSON line and plays the user when a test asks.

  notifiche_finte.py --log FILE [--capacita actions,body,...] [--azione-automatica KEY]
                     [--rifiuta] [--pronto FILE] [--gettone PROGRAM]
  --rifiuta: every Notify answers with the error "notifiche rifiutate".
  --pronto: once the name is owned, this file is written with the service's unique bus name.
  --gettone: on a Wayland desktop, PROGRAM prints a fresh activation token of the compositor;
             each action the user picks is then preceded by ActivationToken(id, token), as a
             service of version 1.2 of the protocol does.

Test control, interface it.vandrel.sentora.ProvaNotifiche on /org/freedesktop/Notifications:
  InvocaAzione(u id, s chiave)  the user picks an action (id 0 = the newest notification):
                                ActionInvoked(id, chiave), then NotificationClosed(id, 2)
  Chiudi(u id, u motivo)        NotificationClosed(id, motivo): 1 expired, 2 dismissed
  Impostore(u id, s chiave)     ActionInvoked(id, chiave) sent from another connection, one that
                                does not own the service (clients must not listen to it)
Signals go out from this service's own connection, as a real daemon's do (clients match on the
sender)."""
import argparse
import json
import os
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOME = "org.freedesktop.Notifications"
PERCORSO = "/org/freedesktop/Notifications"
PROVA = "it.vandrel.sentora.ProvaNotifiche"


def semplice(v):
    """D-Bus values as plain JSON values."""
    if isinstance(v, (dbus.Boolean, bool)):
        return bool(v)
    if isinstance(v, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64, int)):
        return int(v)
    if isinstance(v, (dbus.Double, float)):
        return float(v)
    if isinstance(v, (dbus.Array, list, dbus.Struct, tuple)):
        return [semplice(x) for x in v]
    if isinstance(v, (dbus.Dictionary, dict)):
        return {str(k): semplice(x) for k, x in v.items()}
    return str(v)


class Servizio(dbus.service.Object):
    def __init__(self, bus, log, capacita, automatica, rifiuta=False, altra=None, gettone=""):
        super().__init__(bus, PERCORSO)
        self.gettone = gettone
        self.rifiuta = rifiuta
        self.altra = altra
        self.log = log
        self.capacita = capacita
        self.automatica = automatica
        self.ultimo = 0
        self.aperte = set()

    def scrivi(self, voce):
        voce["t"] = time.time()
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(voce, ensure_ascii=False) + "\n")

    @dbus.service.method(NOME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capacita

    @dbus.service.method(NOME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("notifiche-finte", "sentora-prove", "1.0", "1.2")

    @dbus.service.method(NOME, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="mittente")
    def Notify(self, app, sostituisce, icona, titolo, corpo, azioni, suggerimenti, scadenza, mittente=None):
        if self.rifiuta:
            raise dbus.exceptions.DBusException("notifiche rifiutate", name="it.vandrel.sentora.Prova.Rifiutata")
        if sostituisce and int(sostituisce) in self.aperte:
            ident = int(sostituisce)
        else:
            self.ultimo += 1
            ident = self.ultimo
        self.aperte.add(ident)
        self.scrivi({"metodo": "Notify", "id": ident, "app": str(app), "sostituisce": int(sostituisce),
                     "icona": str(icona), "titolo": str(titolo), "corpo": str(corpo),
                     "azioni": [str(a) for a in azioni], "suggerimenti": semplice(suggerimenti),
                     "scadenza": int(scadenza), "mittente": str(mittente)})
        if self.automatica:
            GLib.timeout_add(50, self.invoca, ident, self.automatica)
        return dbus.UInt32(ident)

    @dbus.service.method(NOME, in_signature="u", out_signature="")
    def CloseNotification(self, ident):
        self.scrivi({"metodo": "CloseNotification", "id": int(ident)})
        if int(ident) in self.aperte:
            self.aperte.discard(int(ident))
            self.NotificationClosed(dbus.UInt32(ident), dbus.UInt32(3))

    @dbus.service.signal(NOME, signature="uu")
    def NotificationClosed(self, ident, motivo):
        pass

    @dbus.service.signal(NOME, signature="us")
    def ActionInvoked(self, ident, chiave):
        pass

    @dbus.service.signal(NOME, signature="us")
    def ActivationToken(self, ident, gettone):
        pass

    def invoca(self, ident, chiave):
        self.scrivi({"metodo": "InvocaAzione", "id": ident, "chiave": chiave})
        if self.gettone:
            # The compositor's token for the window the user is sent to, as a daemon asks for it
            # when its bubble is clicked.
            try:
                fatto = subprocess.run([self.gettone], capture_output=True, text=True, timeout=10)
                valore = fatto.stdout.strip() if fatto.returncode == 0 else ""
                errore = fatto.stderr.strip()
            except (OSError, subprocess.SubprocessError) as e:
                valore, errore = "", str(e)
            self.scrivi({"metodo": "ActivationToken", "id": ident, "gettone": valore, "errore": errore})
            if valore:
                self.ActivationToken(dbus.UInt32(ident), valore)
        self.ActionInvoked(dbus.UInt32(ident), chiave)
        self.aperte.discard(ident)
        self.NotificationClosed(dbus.UInt32(ident), dbus.UInt32(2))
        return False

    @dbus.service.method(PROVA, in_signature="us", out_signature="")
    def InvocaAzione(self, ident, chiave):
        self.invoca(int(ident) or self.ultimo, str(chiave))

    @dbus.service.method(PROVA, in_signature="uu", out_signature="")
    def Chiudi(self, ident, motivo):
        ident = int(ident) or self.ultimo
        self.scrivi({"metodo": "Chiudi", "id": ident, "motivo": int(motivo)})
        self.aperte.discard(ident)
        self.NotificationClosed(dbus.UInt32(ident), dbus.UInt32(motivo))


    @dbus.service.method(PROVA, in_signature="us", out_signature="")
    def Impostore(self, ident, chiave):
        m = dbus.lowlevel.SignalMessage(PERCORSO, NOME, "ActionInvoked")
        m.append(dbus.UInt32(ident), dbus.String(chiave))
        self.altra.send_message(m)
        self.altra.flush()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--log", required=True)
    a.add_argument("--capacita", default="actions,body")
    a.add_argument("--azione-automatica", default="")
    a.add_argument("--rifiuta", action="store_true")
    a.add_argument("--pronto", default="")
    a.add_argument("--gettone", default="")
    o = a.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    altra = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    Servizio(bus, o.log, [c for c in o.capacita.split(",") if c], o.azione_automatica, o.rifiuta, altra, o.gettone)
    # The name last: once it has an owner, every method above answers.
    nome = dbus.service.BusName(NOME, bus, do_not_queue=True)
    if o.pronto:
        with open(o.pronto + ".tmp", "w", encoding="utf-8") as f:
            f.write(bus.get_unique_name())
        os.rename(o.pronto + ".tmp", o.pronto)
    GLib.MainLoop().run()
    del nome
    return 0


if __name__ == "__main__":
    sys.exit(main())
