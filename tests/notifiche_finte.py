#!/usr/bin/python3
"""A stand-in desktop notification service for the app's tests.

It owns org.freedesktop.Notifications on the bus given by DBUS_SESSION_BUS_ADDRESS, answers
Notify, CloseNotification, GetCapabilities and GetServerInformation, and writes every Notify as
one JSON line (id, app_name, summary, body, actions, hints, timeout, sender) to the record file.
A test plays the user through the interface prova.Notifiche on the same object:

  Invoca(u id, s chiave)     ActionInvoked(id, chiave) then NotificationClosed(id, 2)
  Chiudi(u id)               NotificationClosed(id, 2)
  Impostore(u id, s chiave)  ActionInvoked(id, chiave) sent from a second connection that does
                             not own the name (a client must ignore it)
  Esci()

Options: --registro FILE  --pronto FILE (written once the name is owned)
         --capacita a,b,c (default: actions,body,body-markup)  --rifiuta (Notify answers an error)
Run with /usr/bin/python3 (python3-dbus and python3-gi).
"""
import argparse
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NOME = "org.freedesktop.Notifications"
PERCORSO = "/org/freedesktop/Notifications"
INTERFACCIA = "org.freedesktop.Notifications"
PROVA = "prova.Notifiche"


def semplice(v):
    if isinstance(v, dbus.Boolean):
        return bool(v)
    if isinstance(v, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte, dbus.Int16, dbus.UInt16)):
        return int(v)
    if isinstance(v, dbus.String):
        return str(v)
    if isinstance(v, (dbus.Array, list)):
        return [semplice(x) for x in v]
    if isinstance(v, (dbus.Dictionary, dict)):
        return {str(k): semplice(x) for k, x in v.items()}
    return v


class Servizio(dbus.service.Object):
    def __init__(self, bus, args, impostore):
        super().__init__(bus, PERCORSO)
        self.args = args
        self.impostore = impostore
        self.prossimo = 1

    def scrivi(self, voce):
        with open(self.args.registro, "a", encoding="utf-8") as f:
            f.write(json.dumps(voce, ensure_ascii=False) + "\n")

    @dbus.service.method(INTERFACCIA, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="mittente")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout, mittente=None):
        if self.args.rifiuta:
            raise dbus.exceptions.DBusException("notifiche rifiutate", name="prova.Errore.Rifiutata")
        nid = int(replaces_id) or self.prossimo
        if not int(replaces_id):
            self.prossimo += 1
        self.scrivi({"id": nid, "app_name": str(app_name), "app_icon": str(app_icon), "summary": str(summary),
                     "body": str(body), "actions": semplice(actions), "hints": semplice(hints),
                     "timeout": int(timeout), "sender": str(mittente)})
        return dbus.UInt32(nid)

    @dbus.service.method(INTERFACCIA, in_signature="u")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.method(INTERFACCIA, out_signature="as")
    def GetCapabilities(self):
        return dbus.Array([c for c in self.args.capacita.split(",") if c], signature="s")

    @dbus.service.method(INTERFACCIA, out_signature="ssss")
    def GetServerInformation(self):
        return ("notifiche-finte", "sentora-prove", "1.0", "1.2")

    @dbus.service.signal(INTERFACCIA, signature="us")
    def ActionInvoked(self, nid, chiave):
        pass

    @dbus.service.signal(INTERFACCIA, signature="uu")
    def NotificationClosed(self, nid, motivo):
        pass

    @dbus.service.method(PROVA, in_signature="us")
    def Invoca(self, nid, chiave):
        self.ActionInvoked(nid, chiave)
        self.NotificationClosed(nid, 2)

    @dbus.service.method(PROVA, in_signature="u")
    def Chiudi(self, nid):
        self.NotificationClosed(nid, 2)

    @dbus.service.method(PROVA, in_signature="us")
    def Impostore(self, nid, chiave):
        messaggio = dbus.lowlevel.SignalMessage(PERCORSO, INTERFACCIA, "ActionInvoked")
        messaggio.append(dbus.UInt32(nid), dbus.String(chiave))
        self.impostore.send_message(messaggio)
        self.impostore.flush()

    @dbus.service.method(PROVA)
    def Esci(self):
        GLib.idle_add(ciclo.quit)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--registro", required=True)
    p.add_argument("--pronto")
    p.add_argument("--capacita", default="actions,body,body-markup")
    p.add_argument("--rifiuta", action="store_true")
    args = p.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    impostore = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    servizio = Servizio(bus, args, impostore)
    nome = dbus.service.BusName(NOME, bus, do_not_queue=True)
    if args.pronto:
        with open(args.pronto + ".tmp", "w") as f:
            f.write(bus.get_unique_name())
        os.rename(args.pronto + ".tmp", args.pronto)
    global ciclo
    ciclo = GLib.MainLoop()
    ciclo.run()
    del nome, servizio


ciclo = None
if __name__ == "__main__":
    sys.exit(main())
