"""The other host of the fault-injection scenarios: it listens where the
renderer would, floods the plug-in's port, holds a port, sends one marker,
speaks ADM-OSC to the plug-in (one query, a stream of patterns, a storm of
wildcard queries) and listens for what comes back, or stands in for a name
server that never answers.

Run it with Debian's /usr/bin/python3 inside a namespace that the scenario
made. Every mode ends by itself after the time or count it is given.
"""

import argparse
import json
import random
import select
import socket
import struct
import sys
import time

RENDERER_PORT = 5341
ADM_TARGET_PORT = 4001
ADM_LISTEN_PORT = 4002
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)  # root only, beyond the system's limit


def osc(address, tags="", *values):
    def pad(data):
        data += b"\0"
        return data + b"\0" * (-len(data) % 4)
    body = b""
    for tag, value in zip(tags, values):
        body += struct.pack(">f" if tag == "f" else ">i", value)
    return pad(address.encode()) + pad(("," + tags).encode()) + body


def bundle(messages):
    """An OSC bundle of the messages, time tag "now"."""
    return b"#bundle\0" + struct.pack(">Q", 1) + b"".join(struct.pack(">i", len(m)) + m for m in messages)


def address_of(datagram):
    return datagram.split(b"\0", 1)[0].decode("latin-1")


def listen(args):
    """Counts what arrives at the renderer's port on each address; prints the
    running counts as one JSON line every 200 ms."""
    sockets = {}
    for address in args.addresses:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((address, RENDERER_PORT))
        sockets[sock] = address
    counts = {address: dict(total=0, values=0, requests=0) for address in args.addresses}
    print("listening", flush=True)
    deadline = time.monotonic() + args.seconds
    next_print = time.monotonic()
    while time.monotonic() < deadline:
        ready = select.select(list(sockets), [], [], 0.05)[0]
        for sock in ready:
            data = sock.recv(65535)
            path = address_of(data)
            count = counts[sockets[sock]]
            count["total"] += 1
            if path.startswith("/cm/plugin/obj/request/"):
                count["requests"] += 1
            elif path != "/cm/plugin/tempo":
                count["values"] += 1
        if time.monotonic() >= next_print:
            print(json.dumps(counts), flush=True)
            next_print = time.monotonic() + 0.2


def flood_datagrams(rng):
    """Reports for the plug-in's objects, malformed messages and random bytes."""
    datagrams = []
    for _ in range(2000):
        obj = rng.randint(0, 10)
        kind = rng.randint(0, 5)
        if kind == 0:
            datagrams.append(osc("/cm/plugin/obj/pos/xyz/%d" % obj, "fff", rng.random(), rng.random(), rng.random()))
        elif kind == 1:
            datagrams.append(osc("/cm/plugin/obj/render/width/%d" % obj, "f", 2 * rng.random()))
        elif kind == 2:
            datagrams.append(osc("/cm/plugin/layer/%d/obj/level/%d" % (rng.randint(1, 12), obj), "f", rng.uniform(-84, 12)))
        elif kind == 3:
            good = osc("/cm/plugin/rev/obj/on/%d" % obj, "i", rng.randint(0, 1))
            datagrams.append(good[:rng.randint(0, len(good))])
        elif kind == 4:
            datagrams.append(bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 200))))
        else:
            datagrams.append(b"#bundle\0" + bytes(8) + struct.pack(">i", 16) + osc("/cm/plugin/master/on", "i", 1))
    return datagrams


def flood(args):
    """Sends as fast as it can to the plug-in's port until the time or count runs out."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    datagrams = flood_datagrams(random.Random(5342))
    deadline = time.monotonic() + args.seconds
    sent = 0
    while sent < args.count and time.monotonic() < deadline:
        for datagram in datagrams[:200]:
            try:
                sock.sendto(datagram, (args.to, args.port))
            except OSError:
                pass
            sent += 1
        datagrams.append(datagrams.pop(0))
    print(json.dumps(dict(sent=sent)), flush=True)


def hold_port(args):
    """Binds the port on every address and keeps it until input ends or the time runs out."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", args.port))
    print("holding", flush=True)
    select.select([sys.stdin], [], [], args.seconds)


def marker(args):
    """Sends one "master level" report to the plug-in, after a position report
    for object 1 when asked to."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if args.position:
        sock.sendto(osc("/cm/plugin/obj/pos/xyz/1", "fff", 0.1, 0.2, 0.3), (args.to, 5342))
    sock.sendto(osc("/cm/plugin/master/level", "f", args.level), (args.to, 5342))


def adm_ask(args):
    """From a port of its own, sends a width for object 1 and asks for its name
    on the plug-in's ADM-OSC port; listens on that port and on the ADM-OSC
    target port for the time given, and prints how many datagrams of each
    address arrived at each as one JSON line."""
    asker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    asker.bind(("0.0.0.0", args.source_port))
    target = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target.bind(("0.0.0.0", ADM_TARGET_PORT))
    asker.sendto(osc("/adm/obj/1/w", "f", 0.25), (args.to, ADM_LISTEN_PORT))
    asker.sendto(osc("/adm/obj/1/name"), (args.to, ADM_LISTEN_PORT))
    asked = time.monotonic()
    heard = {"target": {}, "source": {}, "first_ms": {}}
    deadline = asked + args.seconds
    while time.monotonic() < deadline:
        for sock in select.select([asker, target], [], [], 0.05)[0]:
            counts = heard["target" if sock is target else "source"]
            path = address_of(sock.recv(65535))
            counts[path] = counts.get(path, 0) + 1
            heard["first_ms"].setdefault(path, round(1000 * (time.monotonic() - asked)))
    print(json.dumps(heard), flush=True)


def adm_stream(args):
    """Sends bundles of 128 positions whose object number is the pattern given
    to the plug-in's ADM-OSC port, at the rate given (datagrams a second, in
    bursts every 10 ms), until the time or the count runs out; prints how many
    it sent and their size."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    positions = bundle([osc("/adm/obj/%s/xyz" % args.pattern, "fff", 0.1, 0.2, 0.3)] * 128)
    started = time.monotonic()
    deadline = started + args.seconds
    sent = 0
    print("streaming", flush=True)
    while sent < args.count and time.monotonic() < deadline:
        due = min(args.count, int((time.monotonic() - started) * args.rate) + 1)
        while sent < due:
            try:
                sock.sendto(positions, (args.to, ADM_LISTEN_PORT))
            except OSError:
                pass
            sent += 1
        time.sleep(0.01)
    print(json.dumps(dict(sent=sent, size=len(positions))), flush=True)


def query_bundle(objects):
    """One bundle that asks for every value ADM-OSC has of the objects (a pattern)."""
    kinds = ["xyz", "aed", "xy", "x", "y", "z", "azim", "elev", "dist", "gain", "mute", "w", "name"]
    return bundle([osc("/adm/obj/%s/%s" % (objects, kind)) for kind in kinds])


def adm_queries(args):
    """Asks for every value of the objects given (a pattern) in one bundle, at
    the rate given for the time given, from the ADM-OSC target's port, and
    counts what arrives there meanwhile and for a second after. Prints one
    JSON line: the bytes and datagrams it sent, the bytes, datagrams and
    messages that arrived, the bytes asked and arrived in each second, and
    the messages per address."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # Everything asked once comes back as 1,664 datagrams in one tick; on a
    # busy machine the default buffer drops some before they are read.
    sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 * 1024 * 1024)
    sock.bind(("0.0.0.0", ADM_TARGET_PORT))
    asking = query_bundle(args.objects)
    heard = dict(asked_bytes=0, asked=0, bytes=0, datagrams=0, messages=0, paths={},
                 per_second=[[0, 0] for _ in range(int(args.seconds) + 2)])
    started = time.monotonic()
    stop_asking = started + args.seconds
    deadline = stop_asking + 1.0
    while time.monotonic() < deadline:
        now = time.monotonic()
        second = heard["per_second"][min(int(now - started), len(heard["per_second"]) - 1)]
        if now < stop_asking and heard["asked"] < int((now - started) * args.rate) + 1:
            sock.sendto(asking, (args.to, ADM_LISTEN_PORT))
            heard["asked"] += 1
            heard["asked_bytes"] += len(asking)
            second[0] += len(asking)
        for ready in select.select([sock], [], [], 0.005)[0]:
            data = ready.recv(65535)
            heard["bytes"] += len(data)
            heard["datagrams"] += 1
            second[1] += len(data)
            for path in paths_in(data):
                heard["messages"] += 1
                heard["paths"][path] = heard["paths"].get(path, 0) + 1
    print(json.dumps(heard), flush=True)


def paths_in(datagram):
    """The addresses of the messages of a datagram, bundles taken apart."""
    if not datagram.startswith(b"#bundle\0"):
        return [address_of(datagram)]
    paths, offset = [], 16
    while offset + 4 <= len(datagram):
        size = struct.unpack(">i", datagram[offset:offset + 4])[0]
        paths += paths_in(datagram[offset + 4:offset + 4 + size])
        offset += 4 + size
    return paths


def silent_dns(args):
    """A name server that hears every question on port 53 and never answers,
    as one behind a firewall that drops its answers; prints how many
    questions it heard as one JSON line every 200 ms."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((args.address, 53))
    print("listening", flush=True)
    questions = 0
    deadline = time.monotonic() + args.seconds
    next_print = time.monotonic()
    while time.monotonic() < deadline:
        if select.select([sock], [], [], 0.05)[0]:
            sock.recv(65535)
            questions += 1
        if time.monotonic() >= next_print:
            print(json.dumps(dict(questions=questions)), flush=True)
            next_print = time.monotonic() + 0.2


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)

    p = modes.add_parser("listen")
    p.add_argument("--addresses", nargs="+", required=True)
    p.add_argument("--seconds", type=float, default=60)
    p.set_defaults(run=listen)

    p = modes.add_parser("flood")
    p.add_argument("--to", required=True)
    p.add_argument("--port", type=int, default=5342)
    p.add_argument("--seconds", type=float, default=5)
    p.add_argument("--count", type=int, default=2000000)
    p.set_defaults(run=flood)

    p = modes.add_parser("hold-port")
    p.add_argument("--port", type=int, default=5342)
    p.add_argument("--seconds", type=float, default=60)
    p.set_defaults(run=hold_port)

    p = modes.add_parser("marker")
    p.add_argument("--to", required=True)
    p.add_argument("--level", type=float, required=True)
    p.add_argument("--position", action="store_true")
    p.set_defaults(run=marker)

    p = modes.add_parser("silent-dns")
    p.add_argument("--address", required=True)
    p.add_argument("--seconds", type=float, default=60)
    p.set_defaults(run=silent_dns)

    p = modes.add_parser("adm-ask")
    p.add_argument("--to", required=True)
    p.add_argument("--source-port", type=int, default=40123)
    p.add_argument("--seconds", type=float, default=1.5)
    p.set_defaults(run=adm_ask)

    p = modes.add_parser("adm-stream")
    p.add_argument("--to", required=True)
    p.add_argument("--pattern", default="{1,1,1,1,1,1,1,1,1,1,1,1,1,1,1}")
    p.add_argument("--rate", type=float, default=2000)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--count", type=int, default=100000)
    p.set_defaults(run=adm_stream)

    p = modes.add_parser("adm-queries")
    p.add_argument("--to", required=True)
    p.add_argument("--objects", default="*")
    p.add_argument("--rate", type=float, default=20)
    p.add_argument("--seconds", type=float, default=5)
    p.set_defaults(run=adm_queries)

    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    sys.exit(main())
