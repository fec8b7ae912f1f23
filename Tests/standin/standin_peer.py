#!/usr/bin/python3
"""The other hosts of the stand-in's namespace scenarios, independent of the
project's code: a plug-in host made of plain sockets, and a python3-zeroconf
browser.

    standin_peer.py talk --to ADDRESS --source-port PORT --listen SECONDS
        sends the datagrams given as a JSON list of hex strings on standard
        input to ADDRESS:5341 from PORT, listens on port 5342 meanwhile and
        prints one JSON line: the messages received there, in order, each
        [address, type tags, [arguments]].
    standin_peer.py browse --source ADDRESS --type TYPE --seconds SECONDS
        prints one JSON line: the services of TYPE that zeroconf found.

Also imported by standin_scenarios.py for its OSC encoding.
"""

import argparse
import json
import socket
import struct
import sys
import time

RENDERER_PORT = 5341
PLUGIN_PORT = 5342


def padded(data):
    return data + b"\0" * (4 - len(data) % 4)


def osc_string(text):
    return padded(text.encode())


def osc_message(address, *arguments):
    """An OSC message; each argument is (type tag, value) for i, f, s, h, T."""
    tags = "," + "".join(tag for tag, _ in arguments)
    data = osc_string(address) + osc_string(tags)
    for tag, value in arguments:
        if tag == "i":
            data += struct.pack(">i", value)
        elif tag == "f":
            data += struct.pack(">f", value)
        elif tag == "s":
            data += osc_string(value)
        elif tag == "h":
            data += struct.pack(">q", value)
        elif tag != "T":
            raise ValueError("no encoding for tag " + tag)
    return data


def osc_bundle(*messages):
    data = osc_string("#bundle") + struct.pack(">Q", 1)
    for message in messages:
        data += struct.pack(">i", len(message)) + message
    return data


def read_string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode(), (end + 4) & ~3


def decode_message(data):
    address, offset = read_string(data, 0)
    tags, offset = read_string(data, offset)
    arguments = []
    for tag in tags[1:]:
        if tag in "if":
            arguments.append(struct.unpack_from(">" + tag, data, offset)[0])
            offset += 4
        else:
            raise ValueError("unexpected tag %r in %r" % (tag, data))
    return [address, tags[1:], arguments]


def talk(args):
    datagrams = [bytes.fromhex(text) for text in json.load(sys.stdin)]
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("0.0.0.0", PLUGIN_PORT))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind(("0.0.0.0", args.source_port))
    for datagram in datagrams:
        sender.sendto(datagram, (args.to, RENDERER_PORT))
    received = []
    deadline = time.monotonic() + args.listen
    while time.monotonic() < deadline:
        listener.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            received.append(decode_message(listener.recv(65536)))
        except socket.timeout:
            break
    print(json.dumps(received), flush=True)


def browse(args):
    from zeroconf import IPVersion, ServiceBrowser, Zeroconf

    zc = Zeroconf(interfaces=[args.source], ip_version=IPVersion.V4Only)
    names = []

    class Listener:
        def add_service(self, zc_, type_, name):
            names.append(name)

        def update_service(self, zc_, type_, name):
            pass

        def remove_service(self, zc_, type_, name):
            pass

    browser = ServiceBrowser(zc, args.type, Listener())
    time.sleep(args.seconds)
    found = []
    for name in names:
        info = zc.get_service_info(args.type, name, timeout=2000)
        if info is not None:
            found.append(dict(name=name, server=info.server, port=info.port, addresses=info.parsed_addresses()))
    browser.cancel()
    zc.close()
    print(json.dumps(found), flush=True)


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)
    p = modes.add_parser("talk")
    p.add_argument("--to", required=True)
    p.add_argument("--source-port", type=int, required=True)
    p.add_argument("--listen", type=float, default=1.0)
    p = modes.add_parser("browse")
    p.add_argument("--source", required=True)
    p.add_argument("--type", required=True)
    p.add_argument("--seconds", type=float, default=1.5)
    args = parser.parse_args()
    {"talk": talk, "browse": browse}[args.mode](args)


if __name__ == "__main__":
    main()
