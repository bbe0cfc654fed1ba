#!/usr/bin/python3
"""A file manager for tests: org.freedesktop.FileManager1 on the session bus that opens nothing
and logs every call as one JSON line {"metodo": ..., "uri": [...], "avvio": ...}.

  file_manager_finto.py --log FILE"""
import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOME = "org.freedesktop.FileManager1"
PERCORSO = "/org/freedesktop/FileManager1"


class Servizio(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PERCORSO)
        self.log = log

    def scrivi(self, metodo, uri, avvio):
        with open(self.log, "a") as f:
            f.write(json.dumps({"metodo": metodo, "uri": [str(u) for u in uri], "avvio": str(avvio)}) + "\n")

    @dbus.service.method(NOME, in_signature="ass", out_signature="")
    def ShowItems(self, uri, avvio):
        self.scrivi("ShowItems", uri, avvio)

    @dbus.service.method(NOME, in_signature="ass", out_signature="")
    def ShowFolders(self, uri, avvio):
        self.scrivi("ShowFolders", uri, avvio)

    @dbus.service.method(NOME, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uri, avvio):
        self.scrivi("ShowItemProperties", uri, avvio)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--log", required=True)
    opzioni = a.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    servizio = Servizio(bus, opzioni.log)
    nome = dbus.service.BusName(NOME, bus, do_not_queue=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
