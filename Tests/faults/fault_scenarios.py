#!/usr/bin/python3
"""Fault injection between two network namespaces joined by a veth pair.

cm_fault_host runs plug-in instances, their audio thread automating them, in
namespace "plugin"; fault_peer.py listens where the renderer would in
namespace "peer" (and floods, holds ports, sends markers); mdns_peer.py asks
and storms. Each scenario injects its fault while the host runs, then checks
that the plug-in kept working and that its audio thread was never blocked:
the longest block of any instance during the fault stays under a generous
bound. The measured figures are printed as "measured: ...".

    fault_scenarios.py --host PATH SCENARIO

Exit status 0 when the scenario holds, 1 when it does not, 77 when this
machine cannot make namespaces (not root).
"""

import argparse
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "discovery", "netns"))

from netns_scenarios import (PEER, PEER_SCRIPT, PLUGIN, PYTHON, SKIP, DiscoveryNamespaces,  # noqa: E402
                             ScenarioFailed, ask_host_address, check)

FAULT_PEER = os.path.join(HERE, "fault_peer.py")
SECOND_PEER = "10.231.0.4"
INSTANCES = 8
# The master level the scenarios' renderer reports: no instance starts at it.
MARKER_LEVEL = -42.5
# A block of 512 samples lasts 10.7 ms. An instance's block does almost no
# work; one that takes this long has waited for something, even on a loaded
# machine with sanitizers.
LONGEST_BLOCK_US = 50000
# The thread that reads the ADM-OSC port and hands its datagrams to the inbox.
ADM_INBOX_THREAD = "cm session"

# A renderer known by its host name, which only the scenario's name server is asked for.
RENDERER_NAME = "renderer.studio.example"
# On a loaded machine a save and an answer of ADM-OSC that wait for nothing
# take milliseconds; one that waits for a name server takes its time-outs.
PROMPT_MS = 1000


class FaultHost:
    """cm_fault_host in the plug-in namespace, spoken to one line at a time."""

    def __init__(self, net, path, address=PEER, instances=INSTANCES):
        self.process = net.spawn(net.plugin, [path, str(instances), address], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        check(self.expect("READY", 20) == "READY", "the fault host did not start")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, prefix, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise ScenarioFailed("the fault host did not answer %s" % prefix)
            check(line is not None, "the fault host ended early (exit %s)" % self.process.poll())
            if line.startswith(prefix):
                return line
            print("host: " + line)

    def ask(self, command, answer):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.expect(answer)

    def fields(self, command):
        return dict(field.split("=", 1) for field in self.ask(command, command).split()[1:])

    def status(self):
        return self.fields("STATUS")

    def window(self):
        return {key: int(value) for key, value in self.fields("WINDOW").items()}

    def set_address(self, address):
        self.ask("ADDRESS " + address, "ADDRESS")

    def switch_adm_on(self, target):
        check(self.ask("ADM " + target, "ADM") == "ADM " + target, "ADM-OSC was not switched on")

    def thread_cpu_seconds(self, name):
        """The CPU time the host's thread of that name has used so far."""
        tasks = "/proc/%d/task" % self.process.pid
        for tid in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, tid, "comm")) as comm:
                    if comm.read().strip() != name:
                        continue
                with open(os.path.join(tasks, tid, "schedstat")) as schedstat:
                    return int(schedstat.read().split()[0]) / 1e9
            except OSError:
                pass
        raise ScenarioFailed("the fault host runs no thread named " + name)

    def quit(self, timeout=10):
        """Deletes every instance, as a host unloads the plug-in; returns how long that took."""
        started = time.monotonic()
        self.process.stdin.write("QUIT\n")
        self.process.stdin.flush()
        self.expect("DESTROYED", timeout)
        took = time.monotonic() - started
        self.process.stdin.close()
        code = self.process.wait(timeout=20)
        check(code == 0, "the fault host exited with %s" % code)
        return took


class Listener:
    """fault_peer.py listening at the renderer's port on the peer's addresses."""

    def __init__(self, net, addresses):
        self.process = net.spawn(net.peer, [PYTHON, FAULT_PEER, "listen", "--addresses"] + addresses + ["--seconds", "120"],
                                 stdout=subprocess.PIPE, text=True)
        check(self.process.stdout.readline().strip() == "listening", "the listener did not start")
        self.latest = {address: dict(total=0, values=0, requests=0) for address in addresses}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.latest = json.loads(line)

    def values(self, address):
        return self.latest[address]["values"]

    def requests(self, address):
        return self.latest[address]["requests"]

    def arriving(self, address, what="values", within=3.0):
        """True when more arrive at the address within the time."""
        before = self.latest[address][what]
        return wait_for(lambda: self.latest[address][what] > before, within)

    def silent(self, address, seconds=1.0):
        """True when nothing arrives at the address for the time."""
        before = self.latest[address]["total"]
        time.sleep(seconds)
        return self.latest[address]["total"] == before


class NameServer:
    """Makes the programs started in a namespace ask for names only the given
    name server: `ip netns exec` mounts the files of /etc/netns/NAMESPACE over
    those of /etc for what it starts. The resolver's time-outs are glibc's
    defaults, written out: each question twice, for five seconds each."""

    def __init__(self, namespace, address):
        self.directory = os.path.join("/etc/netns", namespace)
        self.address = address

    def __enter__(self):
        os.makedirs(self.directory)
        with open(os.path.join(self.directory, "resolv.conf"), "w") as resolv:
            resolv.write("nameserver %s\noptions timeout:5 attempts:2\n" % self.address)
        with open(os.path.join(self.directory, "nsswitch.conf"), "w") as nsswitch:
            nsswitch.write("hosts: files dns\n")
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.directory, ignore_errors=True)
        return False


class SilentNameServer:
    """fault_peer.py hearing questions on port 53 and never answering."""

    def __init__(self, net, address):
        self.process = net.spawn(net.peer, [PYTHON, FAULT_PEER, "silent-dns", "--address", address, "--seconds", "100"],
                                 stdout=subprocess.PIPE, text=True)
        check(self.process.stdout.readline().strip() == "listening", "the name server did not start")
        self.questions = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.questions = json.loads(line)["questions"]


def wait_for(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def report_until_applied(net, host, timeout):
    """Sends the renderer's master level report every half second until the plug-in has
    applied it, and returns how many it sent (0 when none was applied in time). A renderer
    repeats its reports: on a machine running floods side by side, the system may drop one
    datagram before any program sees it, but a plug-in that stopped taking reports never
    applies any."""
    deadline = time.monotonic() + timeout
    sent = 0
    while time.monotonic() < deadline:
        net.run(net.peer, [PYTHON, FAULT_PEER, "marker", "--to", PLUGIN, "--level", str(MARKER_LEVEL)])
        sent += 1
        if wait_for(lambda: float(host.status()["master_level"]) == MARKER_LEVEL, 0.5, interval=0.05):
            return sent
    return 0


def datagrams_read(net, namespace):
    """How many UDP datagrams the programs of the namespace have read so far."""
    for line in net.run(namespace, ["cat", "/proc/net/snmp"]).splitlines():
        if line.startswith("Udp:") and not line.split()[1].isalpha():
            return int(line.split()[1])
    raise ScenarioFailed("no UDP counters in " + namespace)


def udp_counters(net, namespace):
    """The namespace's UDP counters, for a failure's message."""
    return " ".join(line for line in net.run(namespace, ["cat", "/proc/net/snmp"]).splitlines() if line.startswith("Udp:"))


def expect_audio_never_blocked(host, fault):
    window = host.window()
    print("measured: %s: longest block %d us over %d blocks, longest message-thread gap %d ms"
          % (fault, window["worst_block_us"], window["blocks"], window["longest_gap_ms"]))
    check(window["blocks"] > 0, "no block ran during " + fault)
    check(window["worst_block_us"] < LONGEST_BLOCK_US,
          "a block took %d us during %s: the audio thread waited" % (window["worst_block_us"], fault))
    return window


def add_second_peer_address(net):
    net.run(net.peer, ["ip", "addr", "add", SECOND_PEER + "/24", "dev", net.peer_link])


# Scenarios ------------------------------------------------------------------

def scenario_interface_down_up(net, host_path):
    """The plug-in's interface goes down for seven seconds and comes back. The
    responder restarts on the address change while the link is down, finds no
    interface and stops; when the link comes back it restarts once more and
    answers again. Values reach the renderer again."""
    listener = Listener(net, [PEER])
    host = FaultHost(net, host_path)
    check(wait_for(lambda: ask_host_address(net) == PLUGIN, 8), "the responder did not answer before the fault")
    check(listener.arriving(PEER), "no values reached the renderer before the fault")
    host.window()

    net.run(net.plugin, ["ip", "link", "set", net.plugin_link, "down"])
    # Longer than the five seconds the handler lets a new address settle.
    time.sleep(7)
    net.run(net.plugin, ["ip", "link", "set", net.plugin_link, "up"])
    came_back = time.monotonic()

    check(wait_for(lambda: ask_host_address(net) == PLUGIN, 30, interval=0.5), "the responder never answered again")
    print("measured: the responder answered again %.1f s after the link came back" % (time.monotonic() - came_back))
    check(listener.arriving(PEER), "values no longer reach the renderer")
    expect_audio_never_blocked(host, "the link going down and up")
    host.quit()


def scenario_renderer_moves(net, host_path):
    """The renderer's address changes, once typed by the user and once picked from what
    discovery found: values follow it to the new address and stop going to the old. A renderer
    that discovery finds in between does not take the link from the typed one."""
    add_second_peer_address(net)
    listener = Listener(net, [PEER, SECOND_PEER])
    host = FaultHost(net, host_path)
    check(listener.arriving(PEER), "no values reached the renderer at its first address")
    host.window()

    host.set_address(SECOND_PEER)
    check(listener.arriving(SECOND_PEER), "no values reached the renderer at the typed address")
    check(listener.silent(PEER), "values still went to the old address")

    registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--instance", "Studio",
                                        "--port", "5341", "--seconds", "12"], stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
    # A host asking for the plug-in starts a browse, which finds the renderer.
    net.peer_tool(["ask", "--wait", "0.1"])
    check(wait_for(lambda: host.status()["found"] == "1", 8), "discovery did not find the renderer")
    check(host.status()["address"] == SECOND_PEER, "discovery took the link from the typed address")
    check(listener.silent(PEER), "values went to the renderer discovery found")

    check(host.ask("CHOOSE Studio", "CHOSEN").split()[2] == PEER, "the renderer could not be picked")
    check(listener.arriving(PEER), "no values reached the renderer picked from the drop-down")
    check(listener.silent(SECOND_PEER), "values still went to the typed address")
    expect_audio_never_blocked(host, "the renderer's address changing")
    host.quit()


def scenario_port_taken(net, host_path):
    """Another program holds port 5342 when the plug-in starts: it keeps sending
    and asks for its objects on every tick; once the port is free, a new
    address binds it and the renderer's reports arrive again."""
    holder = net.spawn(net.plugin, [PYTHON, FAULT_PEER, "hold-port", "--port", "5342", "--seconds", "60"],
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "holding", "the holder did not bind the port")
    listener = Listener(net, [PEER])
    host = FaultHost(net, host_path)
    host.window()

    check(host.status()["bound"] == "0", "the plug-in bound a port that another program holds")
    check(listener.arriving(PEER), "values stopped with the port taken")
    # Each instance asks again on every tick once it has waited 46 ticks.
    time.sleep(2.5)
    before = listener.requests(PEER)
    time.sleep(1)
    asked = listener.requests(PEER) - before
    print("measured: %d object requests in one second with the port taken" % asked)
    check(asked >= 10 * INSTANCES, "the plug-in did not keep asking for its objects")

    holder.stdin.close()
    holder.wait(timeout=10)
    host.set_address(SECOND_PEER)
    host.set_address(PEER)
    check(host.status()["bound"] == "1", "the port was not bound once free")
    check(report_until_applied(net, host, 5), "the renderer's report did not arrive")
    expect_audio_never_blocked(host, "the port held by another program")
    host.quit()


def scenario_mdns_flood(net, host_path):
    """Thousands of questions and malformed packets on 5353, to the group and to
    the host: the plug-in answers afterwards, keeps its threads and its sends."""
    listener = Listener(net, [PEER])
    host = FaultHost(net, host_path)
    check(wait_for(lambda: ask_host_address(net) == PLUGIN, 8), "the responder did not answer before the flood")
    threads_before = int(host.status()["threads"])
    host.window()

    storm = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "storm", "--count", "3000", "--seconds", "5"])
    hostile = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "hostile", "--to", PLUGIN,
                                   "--rounds", "4", "--seconds", "6"], stdout=subprocess.PIPE, text=True)
    most_threads = threads_before
    while storm.poll() is None or hostile.poll() is None:
        most_threads = max(most_threads, int(host.status()["threads"]))
        time.sleep(0.1)
    sent = json.loads(hostile.stdout.read())["sent"]
    print("measured: %d malformed packets and 3000 questions; at most %d threads (%d before)"
          % (sent, most_threads, threads_before))

    check(most_threads <= threads_before + 2, "threads piled up: %d, %d before" % (most_threads, threads_before))
    check(wait_for(lambda: ask_host_address(net) == PLUGIN, 5), "the responder did not answer after the flood")
    check(listener.arriving(PEER), "values stopped reaching the renderer")
    expect_audio_never_blocked(host, "the mDNS flood")
    host.quit()


def scenario_osc_flood(net, host_path):
    """As many datagrams as one sender manages for five seconds on port 5342,
    valid reports among malformed ones: values keep reaching the renderer,
    memory stays bounded, and a report sent after the flood is applied soon."""
    listener = Listener(net, [PEER])
    host = FaultHost(net, host_path)
    check(listener.arriving(PEER), "no values reached the renderer before the flood")
    memory_before = int(host.status()["rss_mib"])
    host.window()

    flood = net.spawn(net.peer, [PYTHON, FAULT_PEER, "flood", "--to", PLUGIN, "--seconds", "5"],
                      stdout=subprocess.PIPE, text=True)
    values_before = listener.values(PEER)
    most_memory = memory_before
    while flood.poll() is None:
        most_memory = max(most_memory, int(host.status()["rss_mib"]))
        time.sleep(0.2)
    sent = json.loads(flood.stdout.read())["sent"]
    values_during = listener.values(PEER) - values_before
    window = expect_audio_never_blocked(host, "the OSC flood")

    stopped = time.monotonic()
    reports = report_until_applied(net, host, 10)
    print("measured: %d datagrams in 5 s; %d values sent meanwhile; resident memory %d -> %d MiB; "
          "a report after the flood applied in %.2f s (%d sent)" % (sent, values_during, memory_before, most_memory,
                                                                    time.monotonic() - stopped, reports))
    check(reports, "no report sent after the flood was applied within 10 s; %s" % udp_counters(net, net.plugin))
    check(values_during > 0, "no value reached the renderer during the flood")
    check(most_memory - memory_before < 256, "memory grew by %d MiB" % (most_memory - memory_before))
    check(window["longest_gap_ms"] < 5000, "the message thread stalled for %d ms" % window["longest_gap_ms"])
    host.quit()


def scenario_stranger_report(net, host_path):
    """A host that is not the renderer sends reports to the plug-in's port. With the link at
    127.0.0.1 (the renderer on this computer), a neighbour's position and master level reports
    are dropped and counted; once the link points at the neighbour, its report is applied."""
    host = FaultHost(net, host_path, address="127.0.0.1")
    host.window()
    before = int(host.status()["strangers"])
    net.run(net.peer, [PYTHON, FAULT_PEER, "marker", "--to", PLUGIN, "--level", str(MARKER_LEVEL), "--position"])
    check(wait_for(lambda: int(host.status()["strangers"]) == before + 2, 5), "the stranger's reports were not dropped")
    time.sleep(0.3)
    check(float(host.status()["master_level"]) != MARKER_LEVEL, "a stranger's report was applied")

    host.set_address(PEER)
    check(report_until_applied(net, host, 5), "the renderer's report was not applied")
    print("measured: %d datagrams from a stranger dropped" % (int(host.status()["strangers"]) - before))
    expect_audio_never_blocked(host, "a stranger's reports")
    host.quit()


def scenario_adm_stranger(net, host_path):
    """ADM-OSC is heard only from its target's host, and what the plug-in sends
    goes to the target's port whatever the sender chose. With the target on
    the plug-in's own computer, a neighbour's ADM-OSC value and query are
    dropped and counted, and nothing answers it; with the target at the
    neighbour, its query is answered at the target port, never at the port it
    asked from."""
    host = FaultHost(net, host_path, address="127.0.0.1")
    host.window()
    check(host.ask("ADM 127.0.0.1", "ADM") == "ADM 127.0.0.1", "ADM-OSC was not switched on")
    before = int(host.status()["adm_strangers"])
    heard = json.loads(net.run(net.peer, [PYTHON, FAULT_PEER, "adm-ask", "--to", PLUGIN]))
    check(wait_for(lambda: int(host.status()["adm_strangers"]) == before + 2, 5), "the neighbour's datagrams were not dropped")
    check(not heard["target"] and not heard["source"], "the neighbour heard %s" % heard)

    check(host.ask("ADM " + PEER, "ADM") == "ADM " + PEER, "ADM-OSC was not pointed at the neighbour")
    heard = json.loads(net.run(net.peer, [PYTHON, FAULT_PEER, "adm-ask", "--to", PLUGIN]))
    check(heard["target"].get("/adm/obj/1/name") == 1, "the query was not answered once at the target: %s" % heard)
    check(not heard["source"], "something went to the port the query came from: %s" % heard["source"])
    status = host.status()
    check(int(status["adm_strangers"]) == before + 2 and int(status["adm_dropped"]) == 0,
          "the target's datagrams were not taken: %s" % status)
    print("measured: %d ADM-OSC datagrams from a stranger dropped; %d datagrams at the target in 1.5 s"
          % (int(status["adm_strangers"]) - before, sum(heard["target"].values())))
    expect_audio_never_blocked(host, "ADM-OSC from a stranger and from the target")
    host.quit()


def inbox_usage(net, host, seconds):
    """What the thread that reads the ADM-OSC port for the inbox did over the
    time: datagrams read a second, milliseconds of its thread per datagram and
    per second."""
    cpu, read, started = host.thread_cpu_seconds(ADM_INBOX_THREAD), datagrams_read(net, net.plugin), time.monotonic()
    time.sleep(seconds)
    cpu = host.thread_cpu_seconds(ADM_INBOX_THREAD) - cpu
    read = datagrams_read(net, net.plugin) - read
    took = time.monotonic() - started
    return read / took, 1e3 * cpu / max(read, 1), 1e3 * cpu / took


def scenario_adm_stream_unload(net, host_path):
    """The ADM-OSC target streams bundles of 128 positions whose object number
    is a pattern of 15 alternatives (9,232 bytes each): first 1,300 a second,
    about twice what the inbox could read when each pattern was matched
    against every object number in turn, then 10,000 a second. The inbox
    keeps up with the first; under the second its matching budget runs out,
    and what is over it is dropped and counted. Unloading the plug-in in the
    middle of the stream takes no longer than without one: a close never
    waits for a sender."""
    host = FaultHost(net, host_path)
    host.switch_adm_on(PEER)

    def stream(rate, seconds):
        process = net.spawn(net.peer, [PYTHON, FAULT_PEER, "adm-stream", "--to", PLUGIN, "--rate", str(rate),
                                       "--seconds", str(seconds)], stdout=subprocess.PIPE, text=True)
        check(process.stdout.readline().strip() == "streaming", "the stream did not start")
        time.sleep(1)
        return process

    steady = stream(1300, 5)
    host.window()
    read, per_datagram, per_second = inbox_usage(net, host, 3)
    print("measured: 1,300 datagrams a second: the inbox read %d a second, %.3f ms of its thread each, %.0f ms a "
          "second; %s pattern messages over the budget" % (read, per_datagram, per_second, host.status()["adm_over_budget"]))
    check(read > 0.9 * 1300, "the inbox read only %d datagrams a second of 1,300" % read)
    expect_audio_never_blocked(host, "an ADM-OSC stream of patterns")
    steady.wait(timeout=20)

    over_budget = int(host.status()["adm_over_budget"])
    flood = stream(10000, 12)
    read, per_datagram, per_second = inbox_usage(net, host, 3)
    over_budget = int(host.status()["adm_over_budget"]) - over_budget
    print("measured: 10,000 datagrams a second: the inbox read %d a second, %.3f ms of its thread each, %.0f ms a "
          "second; %d pattern messages over the budget dropped" % (read, per_datagram, per_second, over_budget))
    check(over_budget > 0, "the matching budget never ran out under 1.28 million patterns a second")
    check(flood.poll() is None, "the stream ended before the unload")
    took = host.quit()
    print("measured: unloading during the stream took %.3f s" % took)
    check(took < 2.0, "unloading during the stream took %.1f s" % took)


def scenario_adm_query_reflection(net, host_path):
    """With 128 instances, the ADM-OSC target asks for every value of every
    object ("/adm/obj/*/<kind>", 13 queries in a 328-byte bundle) 20 times a
    second, as a sender that writes the target's address as its source could.
    What the plug-in answers stays under 4 bytes for each byte asked, while an
    ordinary controller that asks for one object's values, or for all of them
    once, is answered in full."""
    host = FaultHost(net, host_path, instances=128)
    host.ask("AUTOMATION 0", "AUTOMATION")
    host.switch_adm_on(PEER)
    # Only answers reach the target once the first values have gone.
    time.sleep(1.5)

    def ask(objects, rate, seconds):
        return json.loads(net.run(net.peer, [PYTHON, FAULT_PEER, "adm-queries", "--to", PLUGIN, "--objects", objects,
                                             "--rate", str(rate), "--seconds", str(seconds)], timeout=seconds + 30))

    kinds = ["xyz", "aed", "xy", "x", "y", "z", "azim", "elev", "dist", "gain", "mute", "w", "name"]
    one = ask("5", 1, 0.1)
    check(one["paths"] == {"/adm/obj/5/" + kind: 1 for kind in kinds}, "one object's values were not answered: %s" % one)
    every = ask("*", 1, 0.1)
    unanswered = ["/adm/obj/%d/%s" % (number, kind) for number in range(1, 129) for kind in kinds
                  if every["paths"].get("/adm/obj/%d/%s" % (number, kind)) != 1]
    check(not unanswered, "asked once for everything, %d values were not answered once: %s" % (len(unanswered), unanswered[:5]))

    storm = ask("*", 20, 6)
    ratio = storm["bytes"] / storm["asked_bytes"]
    # From the second second on, what was left of the credit has gone.
    later = storm["per_second"][1:]
    steady = sum(out for _, out in later) / sum(asked for asked, _ in later)
    print("measured: one object's values: %d answers, %d bytes for %d asked; all of them once: %d answers, %d bytes "
          "for %d asked; asked 20 times a second for 6 s: %d bundles, %d bytes, drew %d answers (%.0f a second), "
          "%d bytes: %.2f bytes out per byte in, %.2f from the second second on"
          % (one["messages"], one["bytes"], one["asked_bytes"], every["messages"], every["bytes"], every["asked_bytes"],
             storm["asked"], storm["asked_bytes"], storm["messages"], storm["messages"] / 7.0, storm["bytes"], ratio,
             steady))
    check(steady < 4, "the answers to wildcard queries came to %.1f bytes per byte asked" % steady)
    host.quit()

def scenario_name_server_silent(net, host_path):
    """The renderer's address is a host name, and the name server hears the
    question and never answers. The name is looked up beside the message
    thread and the link's lock: a save on a host's thread stays prompt, an
    ADM-OSC query is answered at once, the message thread never stalls, a
    typed address sends at once, and the plug-in closes while the question is
    still unanswered."""
    name_server = SilentNameServer(net, PEER)
    listener = Listener(net, [PEER])
    with NameServer(net.plugin, PEER):
        host = FaultHost(net, host_path, address=RENDERER_NAME)
        check(host.ask("ADM " + PEER, "ADM") == "ADM " + PEER, "ADM-OSC was not switched on")
        host.window()
        check(wait_for(lambda: name_server.questions > 0, 5), "nobody asked the name server")

        saves = []
        for _ in range(5):
            saves.append(int(host.fields("SAVE")["ms"]))
            time.sleep(0.3)
        heard = json.loads(net.run(net.peer, [PYTHON, FAULT_PEER, "adm-ask", "--to", PLUGIN]))
        window = expect_audio_never_blocked(host, "a name server that never answers")
        answered_ms = heard["first_ms"].get("/adm/obj/1/name")
        print("measured: %d questions to the silent name server; saves on a host thread took %s ms; ADM-OSC "
              "answered after %s ms; longest message-thread gap %d ms"
              % (name_server.questions, saves, answered_ms, window["longest_gap_ms"]))
        check(max(saves) < PROMPT_MS, "a save waited %d ms" % max(saves))
        check(answered_ms is not None and answered_ms < PROMPT_MS, "ADM-OSC answered after %s ms" % answered_ms)
        check(window["longest_gap_ms"] < PROMPT_MS, "the message thread stalled for %d ms" % window["longest_gap_ms"])
        check(listener.silent(PEER), "something reached the renderer's port without an address")

        host.set_address(PEER)
        check(listener.arriving(PEER), "no values reached the typed address")
        host.set_address(RENDERER_NAME)
        started = time.monotonic()
        host.quit()
        closed = time.monotonic() - started
        print("measured: the plug-in closed in %.2f s with the name still asked for" % closed)
        check(closed < PROMPT_MS / 1000, "closing took %.1f s" % closed)


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        return SKIP

    # ctest ends a test that runs too long with SIGTERM; clean up then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        with DiscoveryNamespaces() as net:
            SCENARIOS[args.scenario](net, args.host)
    except ScenarioFailed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed: %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
