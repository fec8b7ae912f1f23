#!/usr/bin/python3
"""An OSC peer built on liblo, standing in for the renderer in the link tests.

It receives on the renderer's port and prints every message as one JSON line:
    {"path": "/cm/plugin/...", "types": "fff", "args": [0.5, 0.5, 0.5], "port": 40123}
("port" is the sender's UDP port). It reads commands from standard input, one
JSON object per line, and answers each with {"done": <command>}:
    {"send": {"path": "/cm/...", "args": [["f", 0.5], ["i", 3]]}}
    {"bundle": [{"path": ..., "args": ...}, {"bundle": [...]}, ...]}
                                    a bundle of messages and bundles, "now"
    {"raw": "<hex bytes>"}          a datagram that need not be OSC at all
    {"raw": "<hex bytes>", "from": "127.0.0.2"}     the same, sent from that address
The messages go to the plug-in's port on 127.0.0.1. Another implementation of
OSC than the plug-in's own checks the wire format both ways. A datagram from
another address than 127.0.0.1 goes through this peer on every platform: under
Wine, a Windows program's UDP socket bound to such an address is bound to the
wildcard address on Linux, so what it sends leaves from 127.0.0.1.
"""

import ctypes
import json
import select
import socket
import sys

import liblo

RENDERER_PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 5341
PLUGIN_PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 5342


def emit(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def on_message(path, args, types, source):
    emit({"path": path, "types": types, "args": list(args), "port": source.port})


def build_message(description):
    message = liblo.Message(description["path"])
    for kind, value in description.get("args", []):
        message.add((kind, value))
    return message


def bound_socket(address):
    """A UDP socket that sends from the address, or from the one routing picks."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if address:
        sender.bind((address, 0))
    return sender


class NestedBundles:
    """Bundles within bundles, which pyliblo cannot make, from liblo itself."""

    class TimeTag(ctypes.Structure):
        _fields_ = [("sec", ctypes.c_uint32), ("frac", ctypes.c_uint32)]

    NOW = TimeTag(0, 1)

    def __init__(self):
        lo = ctypes.CDLL("liblo.so.7")
        pointer = ctypes.c_void_p
        signatures = {
            "lo_address_new": ([ctypes.c_char_p, ctypes.c_char_p], pointer),
            "lo_message_new": ([], pointer),
            "lo_message_add_float": ([pointer, ctypes.c_float], ctypes.c_int),
            "lo_message_add_int32": ([pointer, ctypes.c_int32], ctypes.c_int),
            "lo_message_add_double": ([pointer, ctypes.c_double], ctypes.c_int),
            "lo_message_add_string": ([pointer, ctypes.c_char_p], ctypes.c_int),
            "lo_bundle_new": ([self.TimeTag], pointer),
            "lo_bundle_add_message": ([pointer, ctypes.c_char_p, pointer], ctypes.c_int),
            "lo_bundle_add_bundle": ([pointer, pointer], ctypes.c_int),
            "lo_send_bundle": ([pointer, pointer], ctypes.c_int),
            "lo_bundle_free_recursive": ([pointer], None),
        }
        for name, (arguments, result) in signatures.items():
            function = getattr(lo, name)
            function.argtypes = arguments
            function.restype = result
        self.lo = lo
        self.target = lo.lo_address_new(b"127.0.0.1", str(PLUGIN_PORT).encode())

    def build(self, elements):
        bundle = self.lo.lo_bundle_new(self.NOW)
        for element in elements:
            if "bundle" in element:
                self.lo.lo_bundle_add_bundle(bundle, self.build(element["bundle"]))
                continue
            message = self.lo.lo_message_new()
            for kind, value in element.get("args", []):
                adders = {"f": self.lo.lo_message_add_float, "i": self.lo.lo_message_add_int32,
                          "d": self.lo.lo_message_add_double}
                if kind == "s":
                    self.lo.lo_message_add_string(message, value.encode())
                else:
                    adders[kind](message, value)
            self.lo.lo_bundle_add_message(bundle, element["path"].encode(), message)
        return bundle

    def send(self, elements):
        bundle = self.build(elements)
        self.lo.lo_send_bundle(self.target, bundle)
        self.lo.lo_bundle_free_recursive(bundle)


def send_bundle(target, elements, nested_bundles):
    if any("bundle" in element for element in elements):
        nested_bundles.send(elements)
    else:
        liblo.send(target, liblo.Bundle(*[build_message(m) for m in elements]))


def run():
    server = liblo.Server(RENDERER_PORT, liblo.UDP)
    server.add_method(None, None, on_message)
    target = liblo.Address("127.0.0.1", PLUGIN_PORT, liblo.UDP)
    raw_sockets = {}
    nested_bundles = NestedBundles()
    emit({"ready": RENDERER_PORT})

    while True:
        readable, _, _ = select.select([sys.stdin, server.fileno()], [], [], 5.0)

        if server.fileno() in readable:
            while server.recv(0):
                pass

        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                return
            command = json.loads(line)
            if "send" in command:
                liblo.send(target, build_message(command["send"]))
            elif "bundle" in command:
                send_bundle(target, command["bundle"], nested_bundles)
            elif "raw" in command:
                source = command.get("from", "")
                if source not in raw_sockets:
                    raw_sockets[source] = bound_socket(source)
                raw_sockets[source].sendto(bytes.fromhex(command["raw"]), ("127.0.0.1", PLUGIN_PORT))
            emit({"done": next(iter(command))})


if __name__ == "__main__":
    run()
