"""The other programs of the session scenarios (session_scenarios.py): the
renderer or an ADM-OSC controller on a host of its own, a querier that counts
who answers for the computer, a program of the computer that holds a port,
and a stranger on the computer itself.

Run it with Debian's /usr/bin/python3 inside a namespace that the scenario
made; the renderer runs until it is ended, the others end by themselves.

    session_peer.py renderer --to ADDRESS --objects N
        Reports the position of objects 1 to N to ADDRESS:5342 every 50 ms;
        x changes every 100 ms. Prints SENT <monotonic s> <object> <x> for
        each new value, REQUEST <monotonic s> <object> for each request.
    session_peer.py controller --to ADDRESS --port P --objects N
        An ADM-OSC controller: sends /adm/obj/<n>/xyz for objects 1 to N to
        ADDRESS:P every 50 ms, x changing every 100 ms as the renderer's
        does, and prints SENT lines as the renderer; asks for each object's
        width (/adm/obj/<n>/w) once a second, printing ASKED <monotonic s>,
        and prints ANSWER <monotonic s> <path> <address>:<port> for each
        answer that reaches its port 4001.
    session_peer.py hold --port P
        Holds UDP port P on every interface, as a program that shares its
        port would (SO_REUSEADDR), prints HOLDING, and reads until it is ended.
    session_peer.py ask --interface-address ADDRESS [--seconds S]
        Asks the link's group once for the plug-in's service and prints, as
        JSON, how many answers came from each address within the first
        second, and from which ports each address then looked for the
        renderer (a browse's query for _cmremote) within S seconds.
    session_peer.py stranger --ports P,P,... --to ADDRESS,... --x X --rounds N --folder DIR [--adm-port P]
        What a program of another user on the computer can do: writes a
        report of x = X to each address's port 5342 (and, with --adm-port, an
        ADM-OSC position of that x to each address's port P) and, to every
        port given, that report, random bytes, hints to read the session's
        file again and session-shaped datagrams with made-up tags, relays of
        the renderer's port and of the ADM-OSC port; tries to read the
        session's folder. Prints what it sent and whether it could read, as JSON.
"""

import argparse
import json
import os
import random
import select
import socket
import struct
import sys
import time

RENDERER_PORT = 5341
PLUGIN_PORT = 5342
ADM_TARGET_PORT = 4001
MDNS_GROUP = "224.0.0.251"
MDNS_PORT = 5353
HUB_HINT = b"CRS1hub?"


def osc(address, tags="", *values):
    def pad(data):
        data += b"\0"
        return data + b"\0" * (-len(data) % 4)
    body = b""
    for tag, value in zip(tags, values):
        body += struct.pack(">f" if tag == "f" else ">i", value)
    return pad(address.encode()) + pad(("," + tags).encode()) + body


def renderer_x(object_number, step):
    """What the renderer reports as x: a new value every step, never above 0.94."""
    return round(0.05 + 0.01 * ((step + 7 * object_number) % 90), 2)


def renderer(args):
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("0.0.0.0", RENDERER_PORT))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    start = time.monotonic()
    last = {}
    print("RENDERING", flush=True)
    next_send = start
    while True:
        timeout = max(0.0, next_send - time.monotonic())
        if select.select([listener], [], [], timeout)[0]:
            data = listener.recv(65535)
            address = data.split(b"\0", 1)[0].decode("latin-1")
            if address.startswith("/cm/plugin/obj/request/"):
                print("REQUEST %.4f %s" % (time.monotonic(), address.rsplit("/", 1)[1]), flush=True)
            continue
        send_positions(sender, start, last, args.objects, report_position, (args.to, PLUGIN_PORT))
        next_send += 0.05


def send_positions(sender, start, last, objects, datagram_of, destination):
    """One round of every object's position, its x a new value every 100 ms;
    prints SENT for each new value."""
    step = int((time.monotonic() - start) / 0.1)
    for number in range(1, objects + 1):
        x = renderer_x(number, step)
        if last.get(number) != x:
            print("SENT %.4f %d %.2f" % (time.monotonic(), number, x), flush=True)
            last[number] = x
        sender.sendto(datagram_of(number, x), destination)


def report_position(object_number, x):
    return osc("/cm/plugin/obj/pos/xyz/%d" % object_number, "fff", x, 0.5, 0.5)


def adm_position(object_number, x):
    """An ADM-OSC position whose x reads as the plug-in's x (ADM-OSC's X is 2x - 1)."""
    return osc("/adm/obj/%d/xyz" % object_number, "fff", 2.0 * x - 1.0, 0.0, 0.0)


def controller(args):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    answers = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    answers.bind(("0.0.0.0", ADM_TARGET_PORT))
    start = time.monotonic()
    last = {}
    print("CONTROLLING", flush=True)
    next_send = start
    next_ask = start + 1.0
    while True:
        timeout = max(0.0, next_send - time.monotonic())
        if select.select([answers], [], [], timeout)[0]:
            data, (address, port) = answers.recvfrom(65535)
            path = data.split(b"\0", 1)[0].decode("latin-1")
            print("ANSWER %.4f %s %s:%d" % (time.monotonic(), path, address, port), flush=True)
            continue
        send_positions(sender, start, last, args.objects, adm_position, (args.to, args.port))
        if time.monotonic() >= next_ask:
            print("ASKED %.4f" % time.monotonic(), flush=True)
            for number in range(1, args.objects + 1):
                sender.sendto(osc("/adm/obj/%d/w" % number), (args.to, args.port))
            next_ask += 1.0
        next_send += 0.05


def hold(args):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", args.port))
    print("HOLDING", flush=True)
    while True:
        sock.recv(65535)


def ptr_query(name):
    question = b"".join(bytes([len(label)]) + label.encode() for label in name.split(".") if label) + b"\0"
    return struct.pack(">HHHHHH", 0, 0, 1, 0, 0, 0) + question + struct.pack(">HH", 12, 1)


def ask(args):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", MDNS_PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    socket.inet_aton(MDNS_GROUP) + socket.inet_aton(args.interface_address))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.interface_address))
    sock.sendto(ptr_query("_cmplugin._udp.local"), (MDNS_GROUP, MDNS_PORT))
    answers = {}
    browses = {}
    asked = time.monotonic()
    deadline = asked + max(1.0, args.seconds)
    while time.monotonic() < deadline:
        if not select.select([sock], [], [], max(0.0, deadline - time.monotonic()))[0]:
            continue
        data, (address, port) = sock.recvfrom(65535)
        is_answer = len(data) >= 12 and struct.unpack(">H", data[2:4])[0] & 0x8000
        if is_answer and b"_cmplugin" in data and time.monotonic() < asked + 1.0:
            answers[address] = answers.get(address, 0) + 1
        elif not is_answer and b"_cmremote" in data:
            browses.setdefault(address, set()).add(port)
    print(json.dumps({"answers": answers, "browses": {address: sorted(ports) for address, ports in browses.items()}}))


def stranger(args):
    rng = random.Random(5342)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    report = report_position(1, args.x)
    sent = 0

    def send(data, destination):
        nonlocal sent
        try:
            sock.sendto(data, destination)
            sent += 1
        except OSError:
            pass

    for _ in range(args.rounds):
        for address in args.to.split(","):
            for number in range(1, 9):
                send(report_position(number, args.x), (address, PLUGIN_PORT))
                if args.adm_port:
                    send(adm_position(number, args.x), (address, args.adm_port))
        for port in [int(port) for port in args.ports.split(",") if port]:
            destination = ("127.0.0.1", port)
            send(report, destination)
            send(bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 200))), destination)
            send(HUB_HINT, destination)
            # A relay of the report as the hub would write one, signed with a
            # tag the stranger can only guess.
            header = b"CRS1" + bytes([5, 0, 0, 0]) + struct.pack("<QQ", rng.getrandbits(64), rng.getrandbits(63))
            item = socket.inet_aton("10.0.0.1") + struct.pack("<H", len(report)) + report
            send(header + struct.pack("<H", 1) + item + struct.pack("<Q", rng.getrandbits(64)), destination)
            if args.adm_port:
                # A relay of the ADM-OSC port, as its holder would write one.
                position = adm_position(1, args.x)
                header = b"CRS1" + bytes([8, 0, 0, 0]) + struct.pack("<QQ", rng.getrandbits(64), rng.getrandbits(63))
                item = socket.inet_aton("10.0.0.1") + struct.pack("<H", len(position)) + position
                send(header + struct.pack("<HH", 1, args.adm_port) + item + struct.pack("<Q", rng.getrandbits(64)), destination)
        time.sleep(0.005)

    try:
        os.listdir(args.folder)
        readable = True
    except OSError:
        readable = False
    print(json.dumps({"sent": sent, "folder_readable": readable}))


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)
    p = modes.add_parser("renderer")
    p.add_argument("--to", required=True)
    p.add_argument("--objects", type=int, default=6)
    p = modes.add_parser("controller")
    p.add_argument("--to", required=True)
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--objects", type=int, default=6)
    p = modes.add_parser("hold")
    p.add_argument("--port", type=int, required=True)
    p = modes.add_parser("ask")
    p.add_argument("--interface-address", required=True)
    p.add_argument("--seconds", type=float, default=1.0)
    p = modes.add_parser("stranger")
    p.add_argument("--ports", required=True)
    p.add_argument("--to", required=True)
    p.add_argument("--x", type=float, required=True)
    p.add_argument("--rounds", type=int, default=200)
    p.add_argument("--folder", required=True)
    p.add_argument("--adm-port", type=int)
    args = parser.parse_args()
    {"renderer": renderer, "controller": controller, "hold": hold, "ask": ask, "stranger": stranger}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
