#!/usr/bin/python3
"""A scripted model server for the real agents, on loopback: just enough of Anthropic's messages
API (Claude Code) and OpenAI's responses API (Codex), both streamed, to drive one agent session
tool call by tool call, and a record of every request so that a test sees what reached the model.

  modello_finto.py --copione FILE --registro FILE [--uscita FILE] [--sostituisci FILE]...
                   [--rete-privata] -- AGENT [ARGS...]

The server binds 127.0.0.1 on a free port, replaces "@PORTA@" with that port in the agent's
arguments, in its environment and in every --sostituisci file, runs the agent (its standard output
into --uscita, standard input from /dev/null), stops when the agent ends and exits with the
agent's status. --rete-privata first brings up the loopback interface: the caller started us in a
network namespace of our own (unshare --net), where loopback starts down and nothing else exists.

The script (--copione) is a JSON list of turns. The turn answered is the number of tool results
the request carries, so a retried request gets the same answer. A turn is one of
  {"strumento": NAME, "input": {...}}          Anthropic tool_use, or OpenAI function_call whose
                                               arguments are the JSON text of "input"
  {"strumento": NAME, "testo": "..."}          OpenAI custom tool call (apply_patch's patch text)
  {"testo": "..."}                             a final assistant message
Turns past the end answer "fatto". Tool call ids: toolu_mock_NN (Anthropic), call_mock_NN
(OpenAI), NN the turn.

Every request becomes one line of --registro: {"metodo", "percorso", "intestazioni", "corpo"}
(the body parsed as JSON when it is JSON, else its text).
"""
import argparse
import fcntl
import http.server
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

FINE = {"testo": "fatto"}


def accendi_loopback():
    """Loopback starts down in a new network namespace."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        richiesta = struct.pack("16sH14x", b"lo", 0)
        bandiere = struct.unpack("16sH14x", fcntl.ioctl(s, siocgifflags, richiesta))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14x", b"lo", bandiere | iff_up))
    finally:
        s.close()


def sse(eventi):
    return "".join("event: %s\ndata: %s\n\n" % (e["type"], json.dumps(e)) for e in eventi).encode()


def risultati_anthropic(corpo):
    n = 0
    for m in corpo.get("messages", []):
        contenuto = m.get("content")
        if isinstance(contenuto, list):
            n += sum(1 for b in contenuto if isinstance(b, dict) and b.get("type") == "tool_result")
    return n


def risultati_openai(corpo):
    voci = corpo.get("input", [])
    if not isinstance(voci, list):
        return 0
    return sum(1 for v in voci if isinstance(v, dict)
               and v.get("type") in ("function_call_output", "custom_tool_call_output"))


def risposta_anthropic(turno, n, modello):
    uso = {"input_tokens": 10, "output_tokens": 1, "cache_creation_input_tokens": 0,
           "cache_read_input_tokens": 0}
    eventi = [{"type": "message_start",
               "message": {"id": "msg_mock_%02d" % n, "type": "message", "role": "assistant",
                           "model": modello, "content": [], "stop_reason": None,
                           "stop_sequence": None, "usage": uso}}]
    if "strumento" in turno:
        eventi += [
            {"type": "content_block_start", "index": 0,
             "content_block": {"type": "tool_use", "id": "toolu_mock_%02d" % n,
                               "name": turno["strumento"], "input": {}}},
            {"type": "content_block_delta", "index": 0,
             "delta": {"type": "input_json_delta", "partial_json": json.dumps(turno["input"])}},
        ]
        fine = "tool_use"
    else:
        eventi += [
            {"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}},
            {"type": "content_block_delta", "index": 0,
             "delta": {"type": "text_delta", "text": turno["testo"]}},
        ]
        fine = "end_turn"
    eventi += [{"type": "content_block_stop", "index": 0},
               {"type": "message_delta", "delta": {"stop_reason": fine, "stop_sequence": None},
                "usage": {"output_tokens": 5}},
               {"type": "message_stop"}]
    return sse(eventi)


def risposta_openai(turno, n, modello):
    if "strumento" in turno and "input" in turno:
        voce = {"type": "function_call", "id": "fc_mock_%02d" % n, "call_id": "call_mock_%02d" % n,
                "name": turno["strumento"], "arguments": json.dumps(turno["input"]),
                "status": "completed"}
    elif "strumento" in turno:
        voce = {"type": "custom_tool_call", "id": "ctc_mock_%02d" % n, "call_id": "call_mock_%02d" % n,
                "name": turno["strumento"], "input": turno["testo"], "status": "completed"}
    else:
        voce = {"type": "message", "id": "msg_mock_%02d" % n, "role": "assistant",
                "status": "completed",
                "content": [{"type": "output_text", "text": turno["testo"], "annotations": []}]}
    risposta = {"id": "resp_mock_%02d" % n, "object": "response", "created_at": int(time.time()),
                "status": "in_progress", "model": modello, "output": []}
    completa = dict(risposta, status="completed", output=[voce],
                    usage={"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0},
                           "output_tokens": 5, "output_tokens_details": {"reasoning_tokens": 0},
                           "total_tokens": 15})
    return sse([{"type": "response.created", "response": risposta},
                {"type": "response.output_item.added", "output_index": 0, "item": voce},
                {"type": "response.output_item.done", "output_index": 0, "item": voce},
                {"type": "response.completed", "response": completa}])


class Gestore(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    copione = []
    registro = None
    blocco = threading.Lock()

    def log_message(self, formato, *argomenti):
        sys.stderr.write("modello: " + (formato % argomenti) + "\n")

    def annota(self, corpo):
        riga = {"metodo": self.command, "percorso": self.path,
                "intestazioni": {k.lower(): v for k, v in self.headers.items()}, "corpo": corpo}
        with Gestore.blocco, open(Gestore.registro, "a", encoding="utf-8") as f:
            f.write(json.dumps(riga, ensure_ascii=False) + "\n")

    def rispondi(self, stato, tipo, dati):
        self.send_response(stato)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(dati)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(dati)

    def do_HEAD(self):
        self.annota(None)
        self.rispondi(200, "text/plain", b"")

    def do_GET(self):
        self.annota(None)
        self.rispondi(404, "application/json", b'{"error":{"type":"not_found","message":"mock"}}')

    def do_POST(self):
        lunghezza = int(self.headers.get("Content-Length") or 0)
        grezzo = self.rfile.read(lunghezza)
        try:
            corpo = json.loads(grezzo)
        except ValueError:
            corpo = grezzo.decode("utf-8", "replace")
        self.annota(corpo)
        percorso = self.path.split("?", 1)[0]
        if not isinstance(corpo, dict):
            self.rispondi(400, "application/json", b'{"error":{"message":"not json"}}')
        elif percorso.endswith("/v1/messages"):
            n = risultati_anthropic(corpo)
            turno = Gestore.copione[n] if n < len(Gestore.copione) else FINE
            self.rispondi(200, "text/event-stream", risposta_anthropic(turno, n, corpo.get("model", "")))
        elif percorso.endswith("/v1/responses"):
            n = risultati_openai(corpo)
            turno = Gestore.copione[n] if n < len(Gestore.copione) else FINE
            self.rispondi(200, "text/event-stream", risposta_openai(turno, n, corpo.get("model", "")))
        else:
            self.rispondi(404, "application/json", b'{"error":{"type":"not_found","message":"mock"}}')


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--copione", required=True)
    p.add_argument("--registro", required=True)
    p.add_argument("--uscita", default=os.devnull)
    p.add_argument("--sostituisci", action="append", default=[])
    p.add_argument("--rete-privata", action="store_true")
    p.add_argument("agente", nargs=argparse.REMAINDER)
    a = p.parse_args()
    comando = a.agente[1:] if a.agente[:1] == ["--"] else a.agente
    if not comando:
        p.error("no agent to run")
    if a.rete_privata:
        accendi_loopback()
    with open(a.copione, encoding="utf-8") as f:
        Gestore.copione = json.load(f)
    Gestore.registro = a.registro
    open(a.registro, "a").close()

    server = Server(("127.0.0.1", 0), Gestore)
    porta = str(server.server_address[1])
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stderr.write("modello: in ascolto su 127.0.0.1:%s\n" % porta)

    for nome in a.sostituisci:
        with open(nome, encoding="utf-8") as f:
            testo = f.read()
        with open(nome, "w", encoding="utf-8") as f:
            f.write(testo.replace("@PORTA@", porta))
    ambiente = {k: v.replace("@PORTA@", porta) for k, v in os.environ.items()}
    with open(a.uscita, "wb") as uscita, open(os.devnull, "rb") as nulla:
        agente = subprocess.Popen([x.replace("@PORTA@", porta) for x in comando], env=ambiente,
                                  stdin=nulla, stdout=uscita)
        # The test stops us when it gives up: the agent goes with us.
        signal.signal(signal.SIGTERM, lambda *_: agente.terminate())
        stato = agente.wait()
    server.shutdown()
    sys.exit(stato if stato >= 0 else 128 - stato)


if __name__ == "__main__":
    main()
