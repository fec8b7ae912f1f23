#!/usr/bin/python3
"""The renderer stand-in with a plug-in instance, between two network namespaces.

The stand-in runs in namespace "renderer", the plug-in's side (a whole plug-in
instance in cm_standin_plugin_probe, or plain sockets and python3-zeroconf in
standin_peer.py) in namespace "plugin"; a veth pair joins them. Both are made
for the run, with names unique to it, and removed at the end, whatever
happens. Nothing leaves them.

    standin_scenarios.py --standin PATH --probe PATH SCENARIO

Exit status 0 when the scenario holds, 1 when it does not, 77 when this
machine cannot make namespaces (not root).
"""

import argparse
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from netns import SKIP, Namespaces, ScenarioFailed, check  # noqa: E402
from standin_peer import osc_bundle, osc_message  # noqa: E402

PEER_SCRIPT = os.path.join(HERE, "standin_peer.py")
PYTHON = "/usr/bin/python3"  # Debian's interpreter, which has python3-zeroconf
RENDERER = "10.233.0.1"
PLUGIN = "10.233.0.2"
STANDIN_NAME = "bench"

# Host parameter indices of the plug-in.
X, Y, Z, OBJECT_NUMBER, LAYER_NUMBER, LAYER_LEVEL, LAYER_ON, WIDTH, RENDER_MODE, REVERB_LEVEL, REVERB_ON, \
    CURVE, OSC_ON, SPACE, PAIR_ON, SPREAD, COORDINATE, MASTER_LEVEL, MASTER_ON, SNAPSHOT_REWRITE, \
    SNAPSHOT_NUMBER, X2, Y2, Z2 = range(24)

# What the stand-in holds for an object nothing has written yet.
FRESH_OBJECT = {X: 0.5, Y: 0.5, Z: 0.5, LAYER_LEVEL: 0.0, LAYER_ON: 1, WIDTH: 1.0, RENDER_MODE: 0,
                REVERB_LEVEL: -84.0, REVERB_ON: 1, CURVE: 0.0, SPACE: 0, PAIR_ON: 0, SPREAD: 1.0}

TIME = r"\d\d:\d\d:\d\d\.\d{3}  "


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Program:
    """A program in one namespace; what it prints is collected in files."""

    def __init__(self, net, namespace, argv, stdin=None):
        self.output = tempfile.TemporaryFile(mode="w+")
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(namespace, argv, stdin=stdin, stdout=self.output, stderr=self.errors, text=True)
        self.started = time.monotonic()

    def lines(self):
        self.output.seek(0)
        return self.output.read().splitlines()

    def error_text(self):
        self.errors.seek(0)
        return self.errors.read()

    def transcript(self):
        return "\n".join(self.lines()) + "\n--- standard error:\n" + self.error_text()

    def wait_for_line(self, pattern, timeout):
        return wait_for(lambda: any(re.search(pattern, line) for line in self.lines()), timeout)


class Standin(Program):
    def __init__(self, net, path, *options):
        super().__init__(net, net.renderer, [path, "--name", STANDIN_NAME] + list(options))
        check(self.wait_for_line("^  Ctrl-C stops it.$", 5), "the stand-in did not start:\n" + self.transcript())

    def stop(self):
        """Ctrl-C; the stand-in must end by itself, cleanly."""
        self.process.send_signal(signal.SIGINT)
        code = self.process.wait(timeout=5)
        check(code == 0, "the stand-in ended with %s after Ctrl-C:\n%s" % (code, self.transcript()))

    def message_lines(self):
        """The received-message lines, without their time."""
        return [line[len("00:00:00.000  "):] for line in self.lines()
                if re.match(TIME + r"\d+\.\d+\.\d+\.\d+:\d+  ", line)]

    def latest_table(self):
        """Quiet mode: the rows of the last table printed, by object number."""
        lines = self.lines()
        headers = [i for i, line in enumerate(lines) if line.startswith(" obj ")]
        rows = {}
        for line in lines[headers[-1] + 1:] if headers else []:
            fields = line.split()
            if not fields or not fields[0].isdigit():
                break
            rows[int(fields[0])] = fields[1:]
        return rows


class PluginProbe(Program):
    def __init__(self, net, path, seconds):
        super().__init__(net, net.plugin, [path, str(seconds)], stdin=subprocess.PIPE)

    def set(self, index, value):
        self.process.stdin.write("set %d %r\n" % (index, float(value)))
        self.process.stdin.flush()

    def set_all(self, values):
        for index, value in values.items():
            self.set(index, value)

    def records(self, tag):
        return [line.split()[1:] for line in self.lines() if line.startswith(tag + " ")]

    def target(self):
        records = self.records("TARGET")
        return records[-1][1:] if records else None

    def alive(self):
        records = self.records("ALIVE")
        return records[-1][1] if records else None

    def values(self):
        records = self.records("VALUES")
        return [float(value) for value in records[-1][1:]] if records else []

    def holds(self, expected):
        values = self.values()
        return bool(values) and all(abs(values[index] - value) < 0.0005 for index, value in expected.items())

    def finish(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=15)
        check(code == 0, "the probe exited with %s:\n%s" % (code, self.transcript()))
        check(self.lines() and self.lines()[-1].startswith("DESTROYED"), "the probe did not end cleanly")


def start_linked(net, args, *standin_options):
    """The stand-in, then a plug-in instance that has found it."""
    standin = Standin(net, args.standin, *standin_options)
    probe = PluginProbe(net, args.probe, 30)
    check(wait_for(lambda: probe.target() == [RENDERER, "5341", "5342"], 5),
          "the instance did not adopt the stand-in:\n" + probe.transcript())
    return standin, probe


def mismatches(probe, expected):
    values = probe.values()
    return {index: (values[index] if values else None, value) for index, value in expected.items()
            if not values or abs(values[index] - value) >= 0.0005}


# Scenarios ------------------------------------------------------------------

def found_by_discovery(net, args, standin_first):
    """An instance finds the stand-in by discovery alone and adopts its address
    and port, whichever started first; the stand-in's reports keep its link
    alive beyond what the answer to its request alone would."""
    if standin_first:
        standin = Standin(net, args.standin)
        probe = PluginProbe(net, args.probe, 30)
    else:
        probe = PluginProbe(net, args.probe, 30)
        check(wait_for(lambda: probe.target() == ["127.0.0.1", "5341", "5342"], 5), "the instance did not start")
        time.sleep(2)  # its first browse, which heard nothing, is over
        standin = Standin(net, args.standin)

    check(wait_for(lambda: probe.target() == [RENDERER, "5341", "5342"], 5),
          "the instance did not adopt the stand-in:\n" + probe.transcript() + "\n" + standin.transcript())
    check(wait_for(lambda: probe.alive() == "1", 5), "the link never came alive:\n" + standin.transcript())
    check(standin.wait_for_line("^" + TIME + "discovery: %s looks for a renderer; answered$" % PLUGIN, 2),
          "the stand-in did not show the question it answered:\n" + standin.transcript())

    if standin_first:
        # The answer to the instance's request (about 2.3 s after its start)
        # alone would keep the link alive until about 7.5 s.
        time.sleep(max(0.0, 9.0 - (time.monotonic() - probe.started)))
        check([record[1] for record in probe.records("ALIVE")] == ["0", "1"],
              "the link did not stay alive: %s" % probe.records("ALIVE"))
        found = json.loads(net.run(net.plugin, [PYTHON, PEER_SCRIPT, "browse", "--source", PLUGIN,
                                                "--type", "_cmremote._udp.local."]))
        # Its IPv6 link-local address is announced too once it has one, which
        # depends on how soon after the link came up the stand-in started.
        announced = [address.split("%")[0] for address in found[0]["addresses"]] if found else []
        check(len(found) == 1 and found[0]["name"] == STANDIN_NAME + "._cmremote._udp.local."
              and found[0]["port"] == 5341 and announced in ([RENDERER], [RENDERER, net.link_local(net.renderer)]),
              "python3-zeroconf found %s" % found)
    else:
        check(standin.wait_for_line('discovery: plug-in host "[^"]+" at %s, OSC port 5342$' % PLUGIN, 2),
              "the stand-in did not show the plug-in host it found:\n" + standin.transcript())

    probe.finish()
    standin.stop()


def scenario_found_when_started_first(net, args):
    found_by_discovery(net, args, standin_first=True)


def scenario_found_when_started_later(net, args):
    found_by_discovery(net, args, standin_first=False)


def scenario_position_reaches_state(net, args):
    """A position set on the instance shows in the quiet table's row of its
    object; the table replaces the message lines."""
    standin, probe = start_linked(net, args, "--quiet")
    probe.set_all({X: 0.25, Y: 0.75, Z: 0.125})
    check(wait_for(lambda: standin.latest_table().get(1, [])[:3] == ["0.250", "0.750", "0.125"], 3),
          "the stand-in's state did not follow:\n" + standin.transcript())
    check(standin.message_lines() == [], "quiet mode printed message lines:\n" + standin.transcript())
    probe.finish()
    standin.stop()


def scenario_request_restores_parameters(net, args):
    """What an instance sent for its object comes back, every value, when it
    asks for that object again after working on another one; with pairing
    on, the partner's position comes along as the second position."""
    object_one = {X: 0.2, Y: 0.3, Z: 0.4, LAYER_LEVEL: -6.5, WIDTH: 1.5, RENDER_MODE: 2, REVERB_LEVEL: -20.0,
                  REVERB_ON: 0, CURVE: 0.75, SPACE: 3, PAIR_ON: 1, SPREAD: 0.5}
    object_two = {X: 0.7, Y: 0.8, Z: 0.9, LAYER_LEVEL: -3.0, WIDTH: 0.25, RENDER_MODE: 1, REVERB_LEVEL: -40.0,
                  REVERB_ON: 1, CURVE: 0.5, SPACE: 1, PAIR_ON: 0, SPREAD: 1.75}
    standin, probe = start_linked(net, args)

    def request_answered(number):
        return standin.wait_for_line(r"/cm/plugin/obj/request/%d ,i %d  -> sent object %d \(\d+ messages\) to %s:5342$"
                                     % (number, number, number, PLUGIN), 5)

    def sent(address):
        return standin.wait_for_line(re.escape(address) + " ,", 3)

    check(request_answered(1), "no request for object 1:\n" + standin.transcript())
    check(wait_for(lambda: probe.holds(FRESH_OBJECT), 2), "object 1 did not start fresh: %s" % mismatches(probe, FRESH_OBJECT))
    probe.set_all(object_one)
    check(sent("/cm/plugin/obj/pair/spread/1"), "object 1's values did not arrive:\n" + standin.transcript())

    probe.set(OBJECT_NUMBER, 2)
    check(request_answered(2), "no request for object 2:\n" + standin.transcript())
    check(wait_for(lambda: probe.holds(FRESH_OBJECT), 2), "object 2 was not fresh: %s" % mismatches(probe, FRESH_OBJECT))
    probe.set_all(object_two)
    check(sent("/cm/plugin/obj/pair/spread/2"), "object 2's values did not arrive:\n" + standin.transcript())

    probe.set(OBJECT_NUMBER, 1)
    expected = dict(object_one)
    expected.update({X2: object_two[X], Y2: object_two[Y], Z2: object_two[Z]})
    check(wait_for(lambda: probe.holds(expected), 5), "object 1 did not come back: %s\n%s"
          % (mismatches(probe, expected), standin.transcript()))
    probe.finish()
    standin.stop()


def scenario_animation_moves_instance(net, args):
    """With object 1 animated, the instance's position runs along the circle:
    centre 0.5, radius 0.35, a quarter turn in 2 s, anticlockwise, z kept."""
    standin, probe = start_linked(net, args, "--animate", "1")
    check(wait_for(lambda: probe.alive() == "1", 5), "the link never came alive")
    time.sleep(2.5)
    points = [(int(record[0]), float(record[1 + X]), float(record[1 + Y]), float(record[1 + Z]))
              for record in probe.records("VALUES")]
    on_circle = [p for p in points if abs(math.hypot(p[1] - 0.5, p[2] - 0.5) - 0.35) < 0.002]
    check(len(on_circle) >= 20, "too few positions on the circle: %s" % points[-5:])
    first = next(i for i, p in enumerate(points) if p in on_circle)
    check(on_circle == points[first:], "positions left the circle: %s" % [p for p in points[first:] if p not in on_circle])
    check(all(p[3] == 0.5 for p in points), "z moved")
    angles = [math.atan2(p[2] - 0.5, p[1] - 0.5) for p in on_circle]
    turned = sum((b - a + math.pi) % (2 * math.pi) - math.pi for a, b in zip(angles, angles[1:]))
    elapsed = (on_circle[-1][0] - on_circle[0][0]) / 1000.0
    check(elapsed > 1.5, "positions arrived for only %.1f s" % elapsed)
    check(abs(turned / elapsed - 2 * math.pi / 8) < 0.1, "%.2f rad/s instead of a turn in 8 s" % (turned / elapsed))
    probe.finish()
    standin.stop()


# A sequence of datagrams with the line each must print, after its time; the
# sender is the plain-socket peer at PLUGIN, port OUTPUT_PEER_PORT.
OUTPUT_PEER_PORT = 47000
OUTPUT_SEQUENCE = [
    (osc_message("/cm/plugin/obj/pos/xyz/3", ("f", 0.25), ("f", 0.5), ("f", 1.0)),
     "/cm/plugin/obj/pos/xyz/3 ,fff 0.25 0.5 1.0"),
    (osc_message("/cm/plugin/layer/2/obj/level/3", ("f", -6.3)), "/cm/plugin/layer/2/obj/level/3 ,f -6.3"),
    (osc_message("/cm/plugin/rev/obj/on/3", ("i", 0)), "/cm/plugin/rev/obj/on/3 ,i 0"),
    (osc_message("/cm/plugin/rev/obj/on/3", ("f", 1.0)), "/cm/plugin/rev/obj/on/3 ,f 1.0  (ignored: expects ,i)"),
    (osc_message("/cm/plugin/obj/pos/xyz/129", ("f", 0.1), ("f", 0.2), ("f", 0.3)),
     "/cm/plugin/obj/pos/xyz/129 ,fff 0.1 0.2 0.3  (ignored: object 129 is outside 1..128)"),
    (osc_message("/cm/plugin/obj/pos/xyz", ("f", 0.1), ("f", 0.2), ("f", 0.3)),
     "/cm/plugin/obj/pos/xyz ,fff 0.1 0.2 0.3  (ignored: not a renderer address)"),
    (osc_message("/cm/plugin/layer/13/obj/on/3", ("i", 1)),
     "/cm/plugin/layer/13/obj/on/3 ,i 1  (ignored: layer 13 is outside 1..12)"),
    (osc_message("/cm/plugin/tempo", ("f", 98.5)), "/cm/plugin/tempo ,f 98.5"),
    (osc_message("/cm/plugin/master/level", ("f", -12.0)), "/cm/plugin/master/level ,f -12.0"),
    (osc_bundle(osc_message("/cm/plugin/obj/render/width/3", ("f", 1.5)), osc_message("/cm/plugin/obj/space/3", ("i", 2))),
     "[bundle] /cm/plugin/obj/render/width/3 ,f 1.5\n[bundle] /cm/plugin/obj/space/3 ,i 2"),
    (osc_message("/other/app", ("s", 'say "hi"'), ("i", -7), ("h", 12345678901), ("T", None)),
     '/other/app ,sihT "say \\"hi\\"" -7 12345678901 true  (ignored: not a renderer address)'),
    (b"\x00\x01\x02", "not OSC (3 bytes)"),
    (osc_message("/cm/plugin/obj/request/3", ("i", 3)),
     "/cm/plugin/obj/request/3 ,i 3  -> sent object 3 (11 messages) to %s:5342" % PLUGIN),
]

# The stand-in's answer to the request at the end of the sequence.
OUTPUT_ANSWER = [
    ["/cm/plugin/obj/pos/xyz/3", "fff", [0.25, 0.5, 1.0]],
    ["/cm/plugin/layer/2/obj/level/3", "f", [-6.3]],
    ["/cm/plugin/layer/2/obj/on/3", "i", [1]],
    ["/cm/plugin/obj/render/width/3", "f", [1.5]],
    ["/cm/plugin/obj/render/mode/3", "i", [0]],
    ["/cm/plugin/rev/obj/level/3", "f", [-84.0]],
    ["/cm/plugin/rev/obj/on/3", "i", [0]],
    ["/cm/plugin/obj/curve/pos/3", "f", [0.0]],
    ["/cm/plugin/obj/space/3", "i", [2]],
    ["/cm/plugin/obj/pair/on/3", "i", [0]],
    ["/cm/plugin/obj/pair/spread/3", "f", [1.0]],
]


def same_messages(received, expected):
    return len(received) == len(expected) and all(
        r[0] == e[0] and r[1] == e[1] and all(abs(a - b) < 1e-6 for a, b in zip(r[2], e[2]))
        for r, e in zip(received, expected))


def scenario_output_lines(net, args):
    """A known sequence of datagrams prints its lines, one for one, and the
    request at its end is answered with what the sequence stored; the sender
    gets a report every second; Ctrl-C ends the stand-in with a goodbye."""
    standin = Standin(net, args.standin)
    datagrams = json.dumps([datagram.hex() for datagram, _ in OUTPUT_SEQUENCE])
    received = json.loads(net.run(net.plugin, [PYTHON, PEER_SCRIPT, "talk", "--to", RENDERER, "--source-port",
                                               str(OUTPUT_PEER_PORT), "--listen", "2.6"], stdin_text=datagrams))
    standin.stop()

    sender = "%s:%d  " % (PLUGIN, OUTPUT_PEER_PORT)
    expected = ["Corvanth-Ruvirev renderer stand-in",
                '  advertising "%s._cmremote._udp.local." at %s, port 5341' % (STANDIN_NAME, RENDERER),
                "  listening for OSC on UDP port 5341; answers go to port 5342 of each plug-in host",
                "  Ctrl-C stops it.",
                TIME + re.escape("link: %s talks to the stand-in; reporting to its port 5342 every second" % PLUGIN)]
    expected += [TIME + re.escape(sender + line) for _, lines in OUTPUT_SEQUENCE for line in lines.split("\n")]
    expected += [re.escape("Stand-in stopped after 13 messages from 1 plug-in host. Goodbye.")]
    lines = standin.lines()
    for number, (line, pattern) in enumerate(zip(lines, expected)):
        check(re.fullmatch(pattern, line), "line %d is\n  %r\ninstead of\n  %r" % (number + 1, line, pattern))
    check(len(lines) == len(expected), "%d lines instead of %d:\n%s" % (len(lines), len(expected), "\n".join(lines)))

    answer_at = [i for i in range(len(received)) if same_messages(received[i:i + len(OUTPUT_ANSWER)], OUTPUT_ANSWER)]
    check(len(answer_at) == 1, "the answer to the request is not among what the peer received:\n%s" % received)
    reports = received[answer_at[0] + len(OUTPUT_ANSWER):]
    check(len(reports) >= 2 and all(same_messages([r], OUTPUT_ANSWER[:1]) for r in reports),
          "no reports of object 3 every second after the answer: %s" % reports)


def expect_refusal(run, expected_code, expected_error):
    check(run.returncode == expected_code, "exit status %s instead of %s:\n%s%s"
          % (run.returncode, expected_code, run.stdout, run.stderr))
    check(expected_error in run.stderr, "standard error lacks %r:\n%s" % (expected_error, run.stderr))
    check("Ctrl-C stops it" not in run.stdout, "it started anyway:\n" + run.stdout)


def scenario_clear_errors(net, args):
    """Bad options, a port taken by another program and a machine without a
    usable interface end the stand-in with a message and a status, at once."""
    bad_options = [
        (["--bogus"], "unknown option --bogus"),
        (["--animate", "0"], '"0" in --animate is not an object number'),
        (["--animate"], "option --animate needs a value"),
        (["--name", "two.labels"], "--name \"two.labels\""),
        (["extra"], "unexpected argument extra"),
    ]
    for options, error in bad_options:
        run = subprocess.run(net.command(net.renderer, [args.standin] + options), capture_output=True, text=True, timeout=10)
        expect_refusal(run, 2, error)

    holder = net.spawn(net.renderer, [PYTHON, "-c", "import socket, sys, time\n"
                                      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                      "s.bind(('0.0.0.0', 5341)); print('bound', flush=True); time.sleep(20)"],
                       stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "bound", "could not take port 5341")
    run = subprocess.run(net.command(net.renderer, [args.standin]), capture_output=True, text=True, timeout=10)
    expect_refusal(run, 1, "UDP port 5341 is in use by another program")
    holder.kill()
    holder.wait()

    # A namespace of its own with only loopback, which carries no multicast.
    run = subprocess.run(["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$0"', args.standin],
                         capture_output=True, text=True, timeout=10)
    expect_refusal(run, 1, "no network interface to advertise on")


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--standin", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: making network namespaces needs root")
        return SKIP

    try:
        with Namespaces("cms", ("renderer", RENDERER), ("plugin", PLUGIN)) as net:
            SCENARIOS[args.scenario](net, args)
    except (ScenarioFailed, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
