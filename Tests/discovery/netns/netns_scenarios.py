#!/usr/bin/python3
"""Discovery scenarios between two network namespaces joined by a veth pair.

The plug-in side runs cm_discovery_probe in namespace "plugin"; the other
host runs mdns_peer.py (python3-zeroconf or hand-made messages) in namespace
"peer". Both namespaces are made for the run, with names unique to it, and
removed at the end, whatever happens. Nothing leaves them.

    netns_scenarios.py --probe PATH [--wine-prefix DIR] SCENARIO

With --wine-prefix the probe is a Windows program, run under wine64 with that
Wine prefix.

Exit status 0 when the scenario holds, 1 when it does not, 77 when this
machine cannot make namespaces (not root).
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_SCRIPT = os.path.join(HERE, "mdns_peer.py")
PYTHON = "/usr/bin/python3"  # Debian's interpreter, which has python3-zeroconf
PEER = "10.231.0.1"
PLUGIN = "10.231.0.2"
HOST = "plughost"
SKIP = 77
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


class ScenarioFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailed(message)


class Namespaces:
    """The two namespaces and their veth pair; removed on exit."""

    def __init__(self):
        tag = "cmd%d" % os.getpid()
        self.peer = tag + "p"
        self.plugin = tag + "q"
        self.peer_link = tag + "a"
        self.plugin_link = tag + "b"
        self.processes = []

    def __enter__(self):
        try:
            self._create()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _create(self):
        sh(["ip", "netns", "add", self.peer])
        sh(["ip", "netns", "add", self.plugin])
        sh(["ip", "link", "add", self.peer_link, "type", "veth", "peer", "name", self.plugin_link])
        for namespace, link, address in ((self.peer, self.peer_link, PEER), (self.plugin, self.plugin_link, PLUGIN)):
            sh(["ip", "link", "set", link, "netns", namespace])
            # Addresses usable at once: no duplicate detection on a link we own.
            for conf in ("all", "default", link):
                self.run(namespace, ["sysctl", "-qw", "net.ipv6.conf.%s.accept_dad=0" % conf])
            self.run(namespace, ["ip", "link", "set", "lo", "up"])
            self.run(namespace, ["ip", "addr", "add", address + "/24", "dev", link])
            self.run(namespace, ["ip", "link", "set", link, "up"])
        self.wait_for_ipv6(self.plugin)
        self.wait_for_ipv6(self.peer)

    def __exit__(self, *exception):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        for namespace in (self.peer, self.plugin):
            subprocess.run(["ip", "netns", "del", namespace], stderr=subprocess.DEVNULL)
        return False

    def command(self, namespace, argv):
        return ["ip", "netns", "exec", namespace] + argv

    def run(self, namespace, argv, timeout=30):
        return sh(self.command(namespace, argv), timeout=timeout)

    def spawn(self, namespace, argv, **options):
        process = subprocess.Popen(self.command(namespace, argv), **options)
        self.processes.append(process)
        return process

    def link_local(self, namespace):
        output = self.run(namespace, ["ip", "-6", "-o", "addr", "show", "scope", "link"])
        match = re.search(r"inet6 (fe80::[0-9a-f:]+)/", output)
        return match.group(1) if match else None

    def wait_for_ipv6(self, namespace):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if self.link_local(namespace) and "tentative" not in self.run(namespace, ["ip", "-6", "addr"]):
                return
            time.sleep(0.05)
        raise ScenarioFailed("no IPv6 link-local address in " + namespace)

    def peer_tool(self, argv, timeout=30, source=PEER):
        output = self.run(self.peer, [PYTHON, PEER_SCRIPT, "--source", source] + argv, timeout=timeout)
        return [json.loads(line) for line in output.splitlines() if line.startswith(("{", "["))]


def sh(argv, timeout=30):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    if result.returncode != 0:
        raise ScenarioFailed("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return result.stdout


class Wine:
    """Runs a Windows build of the probe under wine64. Wine's server opens the
    sockets of every program of its prefix, in the network namespace where it
    was started: a server left from another namespace is ended first, so that
    the probe's own starts in the plug-in namespace, and that one is ended with
    the scenario."""

    def __init__(self, prefix):
        self.environment = ["env", "WINEPREFIX=" + prefix, "WINEDEBUG=-all"]

    def command(self, argv):
        return self.environment + [WINE] + argv

    def start(self, net, probe_path):
        """Starts the server in the plug-in namespace and lets Wine's own
        services come up there (seconds), before any scenario's clock runs."""
        for argv in (self.environment + [WINESERVER, "-p"], self.command([probe_path])):
            subprocess.run(net.command(net.plugin, argv), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def end_server(self):
        subprocess.run(self.environment + [WINESERVER, "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(self.environment + [WINESERVER, "-w"], stderr=subprocess.DEVNULL, timeout=30)


class NativeProgram:
    def command(self, argv):
        return argv

    def start(self, net, probe_path):
        pass

    def end_server(self):
        pass


class Probe:
    """cm_discovery_probe in the plug-in namespace, its output read line by line."""

    runner = NativeProgram()

    def __init__(self, net, path, mode, seconds):
        self.output = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(net.plugin, self.runner.command([path, mode, HOST, str(seconds)]),
                                 stdout=self.output, stderr=subprocess.STDOUT)
        self.started = time.monotonic()

    def lines(self):
        self.output.seek(0)
        return self.output.read().splitlines()

    def reports(self):
        return [line.split(" ", 2) for line in self.lines() if line.startswith("REPORT ")]

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            time.sleep(0.05)
        return predicate()

    def finish(self, timeout=15):
        code = self.process.wait(timeout=timeout)
        check(code == 0, "probe exited with %s:\n%s" % (code, "\n".join(self.lines())))
        check(self.lines() and self.lines()[-1].startswith(("DESTROYED", "LINE Closed")), "probe did not end cleanly")

    def baseline_threads(self):
        check(self.wait_for(lambda: any(line.startswith("THREADS ") for line in self.lines()), 5), "no thread count")
        return int(next(line for line in self.lines() if line.startswith("THREADS ")).split()[1])

    def thread_count(self):
        try:
            return len(os.listdir("/proc/%d/task" % self.process.pid))
        except FileNotFoundError:
            return 0


class Capture:
    """tshark on the peer's end of the link."""

    def __init__(self, net):
        self.file = tempfile.NamedTemporaryFile(suffix=".pcapng", delete=False)
        self.file.close()
        self.messages = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(net.peer, ["tshark", "-q", "-i", net.peer_link, "-w", self.file.name],
                                 stdout=subprocess.DEVNULL, stderr=self.messages)
        deadline = time.monotonic() + 10
        while "Capturing on" not in self._messages():
            check(time.monotonic() < deadline and self.process.poll() is None, "tshark did not start: " + self._messages())
            time.sleep(0.05)

    def _messages(self):
        self.messages.seek(0)
        return self.messages.read()

    def stop(self):
        time.sleep(0.3)
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=10)

    def decode(self, display_filter, verbose=False):
        argv = ["tshark", "-r", self.file.name, "-Y", display_filter]
        if verbose:
            argv.append("-V")
        else:
            argv += ["-T", "fields", "-e", "frame.time_relative", "-e", "dns.qry.name", "-e", "dns.flags.response"]
        return sh(argv, timeout=60)

    def remove(self):
        os.unlink(self.file.name)


def plugin_sources(net):
    return "(ip.src == %s || ipv6.src == %s) && mdns" % (PLUGIN, net.link_local(net.plugin))


def expect_clean_decoding(capture, net):
    """Every mDNS packet the plug-in sent decodes without a warning."""
    text = capture.decode(plugin_sources(net), verbose=True)
    frames = text.count("\nFrame ") + text.startswith("Frame ")
    check(frames > 0, "no mDNS packet from the plug-in was captured")
    for marker in ("Malformed", "pointer that loops", "Expert Info (Error", "Expert Info (Warning"):
        check(marker not in text, "tshark reports %r in a packet of the plug-in:\n%s" % (marker, excerpt(text, marker)))
    return text


def excerpt(text, marker):
    position = text.find(marker)
    return text[max(0, position - 1500):position + 200]


# Scenarios ------------------------------------------------------------------

def scenario_find_renderer(net, probe_path):
    """The handler finds a renderer that python3-zeroconf registers, and reports it first."""
    registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--instance", "Studio",
                                        "--port", "5341", "--seconds", "8"], stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
    probe = Probe(net, probe_path, "handler", 3)
    probe.finish()
    reports = probe.reports()
    check(reports, "no report")
    entries = reports[0][2].rstrip(";").split(";")
    check(entries[0] == "Studio|%s|5341" % PEER, "first report was %s" % reports[0][2])


def scenario_controller_adopts_renderer(net, probe_path, controller_probe):
    """A whole plug-in instance: its link takes the address of the renderer
    that discovery finds; the ports stay 5341 and 5342 whatever the renderer
    advertises."""
    check(controller_probe, "needs --controller-probe")
    registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--instance", "Studio",
                                        "--port", "9000", "--seconds", "8"], stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
    output = net.run(net.plugin, [controller_probe, "4"], timeout=30)
    targets = [line.split()[2:] for line in output.splitlines() if line.startswith("TARGET ")]
    check(targets and targets[0] == ["127.0.0.1", "5341", "5342"], "the link did not start on 127.0.0.1: %s" % output)
    check(targets[-1] == [PEER, "5341", "5342"], "the link did not adopt the renderer: %s" % output)
    check(output.rstrip().splitlines()[-1].startswith("DESTROYED"), "the instance did not end cleanly:\n" + output)


def scenario_no_renderer(net, probe_path):
    """Nobody answers: the single "no remote" entry."""
    probe = Probe(net, probe_path, "handler", 2)
    probe.finish()
    check([r[2] for r in probe.reports()] == ["no remote|127.0.0.1|5341;"], "reports: %s" % probe.reports())


def scenario_advertise(net, probe_path):
    """python3-zeroconf browsing for the plug-in type finds this host, its port and addresses."""
    probe = Probe(net, probe_path, "handler", 6)
    time.sleep(0.5)
    found = net.peer_tool(["browse", "--types", "_cmplugin._udp.local.", "--seconds", "2"])[0]
    probe.finish()
    check(len(found) == 1, "zeroconf found %s" % found)
    service = found[0]
    check(service["name"] == HOST + "._cmplugin._udp.local.", "name %s" % service["name"])
    check(service["server"] == HOST + ".local.", "server %s" % service["server"])
    check(service["port"] == 5342, "port %s" % service["port"])
    link_local = net.link_local(net.plugin)
    check(PLUGIN in service["addresses"], "addresses %s" % service["addresses"])
    check(any(a.split("%")[0] == link_local for a in service["addresses"]), "addresses %s" % service["addresses"])


def records(answer, record_type):
    return [r for r in answer["records"] if r["type"] == record_type]


def scenario_question_starts_browse(net, probe_path):
    """A PTR question for the plug-in type starts a new browse; one for another type does not.
    The question is asked from port 5353, so the unicast answer carries the cache-flush bit on
    the host's records and not on the shared PTR record."""
    probe = Probe(net, probe_path, "handler", 7)
    check(probe.wait_for(lambda: len(probe.reports()) == 1, 4), "no first report")
    answers = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--id", "4660", "--wait", "0.5"])
    check(probe.wait_for(lambda: len(probe.reports()) == 2, 3), "the question started no browse")

    check(len(answers) == 1, "answers: %s" % answers)
    answer = answers[0]
    check(answer["id"] == 4660 and answer["port"] == 5353 and answer["sender"] == PLUGIN, "answer header %s" % answer)
    check([(r["rclass"], r["ttl"]) for r in records(answer, 12)] == [(1, 10)], "PTR %s" % records(answer, 12))
    for record_type in (33, 1, 28, 16):
        check([(r["rclass"], r["ttl"]) for r in records(answer, record_type)] == [(0x8001, 10)],
              "type %d: %s" % (record_type, records(answer, record_type)))
    check(records(answer, 1)[0]["value"] == PLUGIN, "A %s" % records(answer, 1))

    net.peer_tool(["ask", "--name", "_cmremote._udp.local.", "--wait", "0.1"])
    time.sleep(2)
    probe.finish()
    check(len(probe.reports()) == 2, "a question for another type started a browse: %s" % probe.reports())


def ask_host_address(net):
    answers = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.4"])
    addresses = [r["value"] for a in answers for r in records(a, 1)]
    return addresses[0] if addresses else None


def scenario_address_change(net, probe_path):
    """A new IPv4 address on the interface restarts the responder, which then answers with it."""
    probe = Probe(net, probe_path, "handler", 14)
    check(probe.wait_for(lambda: ask_host_address(net) == PLUGIN, 3), "no answer before the change")
    new_address = "10.231.0.3"
    # Removing the primary address would otherwise take its secondaries with it.
    net.run(net.plugin, ["sysctl", "-qw", "net.ipv4.conf.%s.promote_secondaries=1" % net.plugin_link])
    net.run(net.plugin, ["ip", "addr", "add", new_address + "/24", "dev", net.plugin_link])
    net.run(net.plugin, ["ip", "addr", "del", PLUGIN + "/24", "dev", net.plugin_link])
    changed = time.monotonic()
    check(probe.wait_for(lambda: ask_host_address(net) == new_address, 10), "the responder kept the old address")
    delay = time.monotonic() - changed
    check(4.5 <= delay <= 9, "restart after %.1f s instead of about 5 s" % delay)
    probe.process.terminate()
    probe.process.wait(timeout=10)


def scenario_clean_wire(net, probe_path):
    """Every packet the plug-in sends decodes in tshark without warnings: browse queries,
    service answers in every form, the enumeration answer, and the enumeration sent at stop."""
    capture = Capture(net)
    try:
        registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--seconds", "8"],
                                 stdout=subprocess.PIPE, text=True)
        check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
        probe = Probe(net, probe_path, "handler", 5)
        time.sleep(1.5)
        net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.2"])
        net.peer_tool(["ask", "--unicast", "--wait", "0.2"])
        net.peer_tool(["ask", "--wait", "0.2"])
        net.peer_tool(["ask", "--enumeration", "--wait", "0.2"])
        over_ipv6 = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.5",
                                   "--ipv6-interface", net.peer_link])
        net.peer_tool(["browse", "--seconds", "1"])
        probe.finish()
        capture.stop()
        check(len(over_ipv6) == 1 and over_ipv6[0]["sender"].split("%")[0] == net.link_local(net.plugin),
              "IPv6 question answered by %s" % over_ipv6)
        text = expect_clean_decoding(capture, net)
        for expected in ("_cmremote._udp.local: type PTR", "plughost._cmplugin._udp.local: type SRV",
                         "_services._dns-sd._udp.local: type PTR", "Domain Name: _cmplugin._udp.local"):
            check(expected in text, "no packet of the plug-in shows %r" % expected)
    finally:
        capture.remove()


AVAHI_REJECTIONS = ("Received invalid packet", "invalid source port", "Invalid legacy unicast query",
                    "Invalid response packet", "Packet too short or invalid", "with invalid TTL",
                    "Received packet from invalid interface")


def avahi_config(directory, link):
    path = os.path.join(directory, "avahi-daemon.conf")
    with open(path, "w") as config:
        config.write("[server]\nhost-name=avahihost\nuse-ipv4=yes\nuse-ipv6=yes\nallow-interfaces=%s\n"
                     "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=yes\n"
                     "publish-hinfo=no\n" % link)
    return path


def scenario_beside_avahi(net, probe_path):
    """avahi-daemon and the plug-in share port 5353 in one namespace: the peer finds both
    hosts' services, avahi-browse finds the plug-in's, and avahi rejects none of its packets."""
    with tempfile.TemporaryDirectory() as directory:
        config = avahi_config(directory, net.plugin_link)
        avahi_log = os.path.join(directory, "avahi.log")
        # avahi-daemon and its private D-Bus get their own /run in a mount namespace of their own.
        script = (
            "set -e\n"
            "mkdir -p /run/avahi-daemon /run/dbus\n"
            "mount -t tmpfs none /run/avahi-daemon\n"
            "mount -t tmpfs none /run/dbus\n"
            "dbus-daemon --system --nofork --nopidfile & bus=$!\n"
            "trap 'kill $avahi $bus 2>/dev/null; wait' EXIT\n"
            "while [ ! -S /run/dbus/system_bus_socket ]; do sleep 0.05; done\n"
            "avahi-daemon -f %s --no-drop-root --no-chroot --debug > %s 2>&1 & avahi=$!\n"
            "until grep -q 'Server startup complete' %s; do sleep 0.05; done\n"
            "echo ready\n"
            "read -r command\n"
            "timeout 5 avahi-browse --parsable --resolve --terminate _cmplugin._udp\n"
            "read -r command\n" % (config, avahi_log, avahi_log))
        avahi = net.spawn(net.plugin, ["unshare", "-m", "sh", "-c", script],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(avahi.stdout.readline().strip() == "ready", "avahi-daemon did not start")

        probe = Probe(net, probe_path, "handler", 7)
        time.sleep(0.5)
        found = net.peer_tool(["browse", "--types", "_cmplugin._udp.local.", "_workstation._tcp.local.", "--seconds", "2"])[0]
        avahi.stdin.write("browse\n")
        avahi.stdin.flush()
        browsed = []
        while True:
            line = avahi.stdout.readline()
            if not line or line.startswith("=") and len(browsed) >= 1 and line in browsed:
                break
            browsed.append(line)
            if sum(1 for b in browsed if b.startswith("=")) >= 2:
                break
        avahi.stdin.write("done\n")
        avahi.stdin.flush()
        avahi.wait(timeout=10)
        probe.finish()

        servers = sorted((s["type"], s["server"]) for s in found)
        check(servers == [("_cmplugin._udp.local.", HOST + ".local."), ("_workstation._tcp.local.", "avahihost.local.")],
              "the peer found %s" % found)
        resolved = [line for line in browsed if line.startswith("=") and ";%s;_cmplugin._udp;" % HOST in line]
        check(any(";%s;5342;" % PLUGIN in line for line in resolved), "avahi-browse saw %s" % browsed)
        with open(avahi_log) as log:
            text = log.read()
        for rejection in AVAHI_REJECTIONS:
            check(rejection not in text, "avahi-daemon rejected a packet: %s" % excerpt(text, rejection))


def scenario_question_storm(net, probe_path):
    """Hundreds of questions in a few seconds: one browse at a time, no pile-up of threads."""
    capture = Capture(net)
    try:
        probe = Probe(net, probe_path, "handler", 8)
        time.sleep(0.3)
        storm = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "storm", "--count", "300", "--seconds", "3"])
        most = 0
        while storm.poll() is None:
            most = max(most, probe.thread_count())
            time.sleep(0.02)
        probe.finish()
        capture.stop()
        # The service, responder and one browse thread.
        check(most <= probe.baseline_threads() + 3, "the probe ran %d threads at once" % most)
        times = [float(line.split("\t")[0]) for line in capture.decode(
            "ip.src == %s && dns.qry.name == \"_cmremote._udp.local\" && dns.flags.response == 0" % PLUGIN).splitlines()]
        check(len(times) >= 3, "only %d browses during the storm" % len(times))
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(min(gaps) >= 0.9, "two browses ran at once: queries %.2f s apart" % min(gaps))
    finally:
        capture.remove()


def scenario_hostile_input(net, probe_path):
    """Malformed and random questions to the group and to the host, and malformed replies to
    every browse: the plug-in survives them, keeps its threads, and still answers afterwards."""
    replier = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "hostile-replier", "--seconds", "6"],
                        stdout=subprocess.PIPE, text=True)
    check(replier.stdout.readline().strip() == "listening", "the hostile replier did not start")
    probe = Probe(net, probe_path, "handler", 9)
    time.sleep(0.5)
    hostile = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "hostile", "--to", PLUGIN,
                                   "--rounds", "2", "--seconds", "5"], stdout=subprocess.PIPE, text=True)
    most = 0
    while hostile.poll() is None or replier.poll() is None:
        most = max(most, probe.thread_count())
        time.sleep(0.02)
    sent = json.loads(hostile.stdout.read())["sent"]
    replied = json.loads(replier.stdout.read())
    check(sent > 1000, "only %d hostile questions sent" % sent)
    check(replied["queries"] >= 2 and replied["sent"] > 200, "hostile replies: %s" % replied)
    check(probe.process.poll() is None, "the probe died:\n" + "\n".join(probe.lines()))
    check(most <= probe.baseline_threads() + 3, "the probe ran %d threads at once" % most)
    check(ask_host_address(net) == PLUGIN, "no answer after the hostile messages")
    probe.finish()
    check(len(probe.reports()) >= 2, "browses stopped reporting: %s" % probe.reports())


def scenario_off_link_sender(net, probe_path):
    """A question from an address outside the interface's subnets is logged but never answered;
    the same question from the subnet is."""
    off_link = "10.99.0.1"
    net.run(net.peer, ["ip", "addr", "add", off_link + "/32", "dev", net.peer_link])
    # The plug-in could reach the sender; it must choose not to answer.
    net.run(net.plugin, ["ip", "route", "add", off_link + "/32", "dev", net.plugin_link])
    probe = Probe(net, probe_path, "responder", 4)
    check(probe.wait_for(lambda: any("Hostname" in line for line in probe.lines()), 3), "responder did not start")
    for unicast in (["--unicast"], []):
        answers = net.peer_tool(["ask", "--source-port", "5353", "--wait", "0.5"] + unicast, source=off_link)
        check(answers == [], "off-link sender was answered: %s" % answers)
    check(len(net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.5"])) == 1, "on-link sender unanswered")
    probe.finish()
    lines = probe.lines()
    asked = [i for i, line in enumerate(lines) if line.startswith("LINE %s:5353 : question PTR _cmplugin" % off_link)]
    check(len(asked) == 2, "question lines: %s" % lines)
    check(all("--> answer" not in lines[i + 1] for i in asked), "an answer was logged for the off-link sender")


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--controller-probe")
    parser.add_argument("--wine-prefix", help="run the probe, a Windows program, under wine64 with this prefix")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: network namespaces need root")
        return SKIP

    # ctest ends a test that runs too long with SIGTERM; clean up then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if args.wine_prefix:
        Probe.runner = Wine(args.wine_prefix)
    try:
        Probe.runner.end_server()
        with Namespaces() as net:
            Probe.runner.start(net, args.probe)
            if args.scenario == "controller_adopts_renderer":
                SCENARIOS[args.scenario](net, args.probe, args.controller_probe)
            else:
                SCENARIOS[args.scenario](net, args.probe)
    except ScenarioFailed as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        Probe.runner.end_server()
    print("passed: %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
