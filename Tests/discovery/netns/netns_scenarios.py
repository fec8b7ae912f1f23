#!/usr/bin/python3
"""Discovery scenarios between two network namespaces joined by a veth pair.

The plug-in side runs cm_discovery_probe in namespace "plugin"; the other
host runs mdns_peer.py (python3-zeroconf or hand-made messages) in namespace
"peer". Both namespaces are made for the run, with names unique to it, and
removed at the end, whatever happens. Nothing leaves them.

    netns_scenarios.py --probe PATH [--controller-probe PATH] [--wine-prefix DIR] SCENARIO

With --wine-prefix the probe is a Windows program, run under wine64 with that
Wine prefix.

Exit status 0 when the scenario holds, 1 when it does not, 77 when this
machine cannot make namespaces (not root).
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))

from netns import SKIP, Namespaces, ScenarioFailed, check, sh  # noqa: E402

PEER_SCRIPT = os.path.join(HERE, "mdns_peer.py")
PYTHON = "/usr/bin/python3"  # Debian's interpreter, which has python3-zeroconf
PEER = "10.231.0.1"
PLUGIN = "10.231.0.2"
HOST = "plughost"
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
# A question padded to this size has room for any answer straight back.
PADDED = 256
# The least time between two browses' starts, and what one address may draw
# straight back from one plug-in host: the engine's constants.
BROWSE_INTERVAL = 3.0
STRAIGHT_ANSWERS_PER_SECOND = 3
# How much later after its start one browse's query may leave than the next one's.
SEND_LEEWAY = 0.5
# The ID of the legacy querier's question in the clean-wire scenario, which its answer echoes.
LEGACY_QUERY_ID = 4661
# How many lines a query's questions for names the engine does not answer may write.
QUESTION_LINES_PER_QUERY = 8
# Other hosts of the scenarios that need them, on the same link.
BACKUP = "10.231.0.3"
MORE_PLUGIN_HOSTS = (("plugin2", "10.231.0.12"), ("plugin3", "10.231.0.13"), ("plugin4", "10.231.0.14"))


class DiscoveryNamespaces(Namespaces):
    """The peer's namespace and the plug-in's, and those of further hosts a
    scenario needs, with IPv6 link-local addresses ready."""

    def __init__(self, *more_hosts):
        super().__init__("cmd", ("peer", PEER), ("plugin", PLUGIN), *more_hosts, ready_ipv6=True)

    def peer_tool(self, argv, timeout=30, source=PEER):
        output = self.run(self.peer, [PYTHON, PEER_SCRIPT, "--source", source] + argv, timeout=timeout)
        return [json.loads(line) for line in output.splitlines() if line.startswith(("{", "["))]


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

    def __init__(self, net, path, mode, seconds, namespace=None, host=HOST):
        self.output = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(namespace or net.plugin, self.runner.command([path, mode, host, str(seconds)]),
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

    # The probe may end between two looks at /proc (a scenario notices that
    # through its exit status): a process that is gone, or has ended and not
    # been waited for yet, shows no threads and no memory.
    def thread_count(self):
        try:
            return len(os.listdir("/proc/%d/task" % self.process.pid))
        except FileNotFoundError:
            return 0

    def resident_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                return next((int(line.split()[1]) for line in status if line.startswith("VmRSS:")), 0)
        except (FileNotFoundError, ProcessLookupError):
            return 0

    def cpu_seconds(self):
        """User and system time of the probe so far (ip netns exec runs it in its own process)."""
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def started_responder(self):
        return self.wait_for(lambda: any("Hostname" in line for line in self.lines()), 3)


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
        if self.process.poll() is not None:
            return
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


# Multicast DNS responses all carry ID 0, and a responder sends each
# announcement twice, a second apart, with the same records (RFC 6762, sections
# 8.3 and 18.1): tshark's heuristic takes the second for a retransmitted DNS
# response and warns. That one warning says nothing of the packet; every other
# still counts.
ANNOUNCEMENT_REPEATED = "[Expert Info (Warning/Protocol): DNS response retransmission. Original response in frame "


def expect_clean_decoding(capture, net):
    """Every mDNS packet the plug-in sent decodes without a warning."""
    decoded = capture.decode(plugin_sources(net), verbose=True)
    frames = decoded.count("\nFrame ") + decoded.startswith("Frame ")
    check(frames > 0, "no mDNS packet from the plug-in was captured")
    text = "\n".join(line for line in decoded.splitlines() if not line.strip().startswith(ANNOUNCEMENT_REPEATED))
    for marker in ("Malformed", "pointer that loops", "Expert Info (Error", "Expert Info (Warning"):
        check(marker not in text, "tshark reports %r in a packet of the plug-in:\n%s" % (marker, excerpt(text, marker)))
    return text


def answer_on_link(capture, query_id):
    """What the capture on the peer's end saw of a question with this ID and of the answer
    that echoes it: whether the answer left the plug-in late or never, when the querier
    heard none."""
    capture.stop()
    rows = [line.split("\t") for line in capture.decode("mdns && dns.id == %d" % query_id).splitlines()]
    asked = [float(row[0]) for row in rows if row[2] in ("0", "False")]
    answered = [float(row[0]) for row in rows if row[2] in ("1", "True")]
    if not asked:
        return "the question is not on the link"
    if not answered:
        return "no answer is on the link"
    return "on the link the answer left %.0f ms after the question" % ((answered[0] - asked[0]) * 1000)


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


def scenario_last_instance_closes_as_browse_ends(net, probe_path, controller_probe):
    """The process's only instance goes away, cycle after cycle, right as its
    controller's first browse ends and the renderer's answer moves the link
    from the browse thread: the host survives every cycle (under
    ThreadSanitizer: no thread reopens the link's sockets while another closes
    them)."""
    check(controller_probe, "needs --controller-probe")
    cycles = 24
    registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--instance", "Studio",
                                        "--seconds", str(cycles * 4)], stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
    output = net.run(net.plugin, [controller_probe, "close-as-browse-ends", str(cycles)], timeout=cycles * 8)
    caught = [line.split() for line in output.splitlines() if line.startswith("CAUGHT ")]
    check(caught and int(caught[0][1]) >= cycles // 2, "the browse's end was seen too rarely: %s" % output)
    check(output.rstrip().splitlines()[-1].startswith("DESTROYED"), "the probe did not end cleanly:\n" + output)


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
    The question is asked from port 5353 and padded to hold its answer, so the unicast answer
    carries no question, and the cache-flush bit on the host's records and not on the shared
    PTR record."""
    capture = Capture(net)
    try:
        probe = Probe(net, probe_path, "handler", 7)
        check(probe.wait_for(lambda: len(probe.reports()) == 1, 4), "no first report")
        answers = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--id", "4660", "--pad", str(PADDED),
                                 "--wait", "0.5"])
        check(probe.wait_for(lambda: len(probe.reports()) == 2, BROWSE_INTERVAL + 1), "the question started no browse")
        if len(answers) != 1:
            raise ScenarioFailed("answers: %s (%s)" % (answers, answer_on_link(capture, 4660)))
    finally:
        capture.stop()
        capture.remove()
    answer = answers[0]
    check(answer["id"] == 4660 and answer["port"] == 5353 and answer["sender"] == PLUGIN, "answer header %s" % answer)
    check(answer["questions"] == 0, "an mDNS answer repeated the question: %s" % answer)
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
    answers = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--pad", str(PADDED), "--wait", "0.4"])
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
    """Every packet the plug-in sends decodes in tshark without warnings: browse queries
    (padded), service answers in every form, the announcements of what this computer's
    session drives, the query for the other computers' and the goodbye, the enumeration
    answer, and the enumeration sent at stop. A legacy querier (another port than 5353) that
    pads its question is answered straight, its question repeated."""
    capture = Capture(net)
    try:
        registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--seconds", "8"],
                                 stdout=subprocess.PIPE, text=True)
        check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
        # As a plug-in host that answers for its computer: it announces what it drives.
        probe = SessionProbe(net, probe_path, net.plugin, HOST, 5, "3,9")
        time.sleep(1.5)
        probe.drive("9")
        padding = ["--pad", str(PADDED)]
        net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.2"] + padding)
        net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.2"])
        net.peer_tool(["ask", "--unicast", "--wait", "0.2"] + padding)
        # The answer that is checked is waited for as long as a legacy querier
        # would: under Wine on two busy cores, 0.2 s once heard none.
        to_legacy_querier = net.peer_tool(["ask", "--id", str(LEGACY_QUERY_ID), "--wait", "1.0"] + padding)
        net.peer_tool(["ask", "--enumeration", "--wait", "0.2"] + padding)
        over_ipv6 = net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.5",
                                   "--ipv6-interface", net.peer_link] + padding)
        net.peer_tool(["browse", "--seconds", "1"])
        check(probe.process.wait(timeout=15) == 0 and probe.lines()[-1].startswith("DESTROYED"),
              "probe did not end cleanly:\n%s" % "\n".join(probe.lines()))
        capture.stop()
        check(len(over_ipv6) == 1 and over_ipv6[0]["sender"].split("%")[0] == net.link_local(net.plugin),
              "IPv6 question answered by %s" % over_ipv6)
        # A legacy querier, answered straight, gets its question back.
        if [a["questions"] for a in to_legacy_querier] != [1]:
            raise ScenarioFailed("answer to a legacy querier: %s (%s)"
                                 % (to_legacy_querier, answer_on_link(capture, LEGACY_QUERY_ID)))
        text = expect_clean_decoding(capture, net)
        for expected in ("_cmremote._udp.local: type PTR", "<Root>: type OPT", "plughost._cmplugin._udp.local: type SRV",
                         "_services._dns-sd._udp.local: type PTR", "Domain Name: _cmplugin._udp.local",
                         "TXT: txtvers=1", "Time to live: 0"):
            check(expected in text, "no packet of the plug-in shows %r" % expected)
    finally:
        capture.remove()


AVAHI_REJECTIONS = ("Received invalid packet", "invalid source port", "Invalid legacy unicast query",
                    "Invalid response packet", "Packet too short or invalid", "with invalid TTL",
                    "Received packet from invalid interface", "Received non-local response")
AVAHI_CONFLICTS = ("conflict", "Conflict", "Withdrawing", "Host name changed")


def avahi_config(directory, link):
    """avahi-daemon on the plug-in's link, owning the host name the plug-in advertises."""
    path = os.path.join(directory, "avahi-daemon.conf")
    with open(path, "w") as config:
        config.write("[server]\nhost-name=%s\nuse-ipv4=yes\nuse-ipv6=yes\nallow-interfaces=%s\n"
                     "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-workstation=yes\n"
                     "publish-hinfo=no\n" % (HOST, link))
    return path


def scenario_beside_avahi(net, probe_path):
    """avahi-daemon owns the plug-in's host name and shares port 5353 with it in one namespace:
    the peer finds both services on that host, avahi-browse lists every service type, among them
    the plug-in's, and resolves it; avahi keeps its name, sees no conflict and rejects none of the
    plug-in's packets."""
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
            "timeout 5 avahi-browse --all --parsable --resolve --terminate\n"
            "echo browsed\n"
            "read -r command\n" % (config, avahi_log, avahi_log))
        avahi = net.spawn(net.plugin, ["unshare", "-m", "sh", "-c", script],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        check(avahi.stdout.readline().strip() == "ready", "avahi-daemon did not start")

        probe = Probe(net, probe_path, "handler", 9)
        time.sleep(0.5)
        found = net.peer_tool(["browse", "--types", "_cmplugin._udp.local.", "_workstation._tcp.local.", "--seconds", "2"])[0]
        avahi.stdin.write("browse\n")
        avahi.stdin.flush()
        browsed = []
        for line in avahi.stdout:
            if line.strip() == "browsed":
                break
            browsed.append(line)
        avahi.stdin.write("done\n")
        avahi.stdin.flush()
        avahi.wait(timeout=10)
        probe.finish()

        servers = sorted((s["type"], s["server"]) for s in found)
        check(servers == [("_cmplugin._udp.local.", HOST + ".local."), ("_workstation._tcp.local.", HOST + ".local.")],
              "the peer found %s" % found)
        check(any(line.startswith("+;") and ";%s;_cmplugin._udp;local" % HOST in line for line in browsed),
              "avahi-browse --all did not list the plug-in's type:\n%s" % "".join(browsed))
        resolved = [line for line in browsed if line.startswith("=") and ";%s;_cmplugin._udp;" % HOST in line]
        check(any(";%s.local;%s;5342;" % (HOST, PLUGIN) in line for line in resolved),
              "avahi-browse did not resolve the plug-in's service:\n%s" % "".join(browsed))
        with open(avahi_log) as log:
            text = log.read()
        check("Host name is %s.local." % HOST in text, "avahi-daemon did not take the host name:\n" + text[:2000])
        for marker in AVAHI_REJECTIONS + AVAHI_CONFLICTS:
            check(marker not in text, "avahi-daemon logged %r: %s" % (marker, excerpt(text, marker)))


def scenario_question_storm(net, probe_path):
    """Hundreds of questions in a few seconds: one browse at a time, no pile-up of threads, and
    browses at least the browse interval apart."""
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
        check(len(times) >= 2, "only %d browses during the storm" % len(times))
        gaps = [b - a for a, b in zip(times, times[1:])]
        print("measured: %d browses during the storm, %s s apart" % (len(times), ", ".join("%.2f" % g for g in gaps)))
        # The interval runs from one browse's start to the next; each query leaves after the
        # interfaces are read and the sockets opened, which on a busy machine can take a few
        # tenths of a second longer for one browse than for the next. Browses that pile up
        # would be milliseconds apart.
        check(min(gaps) >= BROWSE_INTERVAL - SEND_LEEWAY, "browses came too close: queries %.2f s apart" % min(gaps))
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
    """A question from an address outside the interface's subnets is logged as such but never
    answered, and its line is not one the handler acts on; the same question from the subnet is
    answered."""
    off_link = "10.99.0.1"
    net.run(net.peer, ["ip", "addr", "add", off_link + "/32", "dev", net.peer_link])
    # The plug-in could reach the sender; it must choose not to answer.
    net.run(net.plugin, ["ip", "route", "add", off_link + "/32", "dev", net.plugin_link])
    probe = Probe(net, probe_path, "responder", 4)
    check(probe.wait_for(lambda: any("Hostname" in line for line in probe.lines()), 3), "responder did not start")
    # Padded, so that only the sender's address can withhold the answer straight back.
    padding = ["--pad", str(PADDED)]
    for unicast in (["--unicast"], []):
        answers = net.peer_tool(["ask", "--source-port", "5353", "--wait", "0.5"] + unicast + padding, source=off_link)
        check(answers == [], "off-link sender was answered: %s" % answers)
    check(len(net.peer_tool(["ask", "--unicast", "--source-port", "5353", "--wait", "0.5"] + padding)) == 1,
          "on-link sender unanswered")
    probe.finish()
    lines = probe.lines()
    asked = [i for i, line in enumerate(lines) if line.startswith("LINE %s:5353 : off-link question PTR _cmplugin" % off_link)]
    check(len(asked) == 2, "question lines: %s" % lines)
    check(not any(line.startswith("LINE %s:5353 : question" % off_link) for line in lines),
          "an off-link question was written as an on-link one: %s" % lines)
    check(all("--> answer" not in lines[i + 1] for i in asked), "an answer was logged for the off-link sender")


def scenario_response_not_answered(net, probe_path):
    """Only questions are answered. A response that repeats a question asking for a unicast
    answer (two plug-in hosts used to answer each other's answers without end) and an update
    draw no answer and no question line; the same question in a query is answered."""
    probe = Probe(net, probe_path, "responder", 4)
    check(probe.started_responder(), "responder did not start")
    for kind, to in (("response-with-question", PLUGIN), ("update", "224.0.0.251")):
        result = net.peer_tool(["exchange", "--kind", kind, "--to", to, "--wait", "0.5"])[0]
        check(result["answers"] == [], "%s was answered: %s" % (kind, result["answers"]))
    control = net.peer_tool(["exchange", "--kind", "question-unicast", "--to", PLUGIN, "--wait", "0.5"])[0]
    check(len(control["answers"]) == 1, "the question in a query drew %s" % control["answers"])
    probe.finish()
    questions = [line for line in probe.lines() if line.startswith("LINE %s:" % PEER) and "question" in line]
    check(len(questions) == 1, "question lines: %s" % questions)


def scenario_answers_bounded(net, probe_path):
    """Nothing larger than a question goes straight back to an mDNS querier: its small question
    asking for a unicast answer is answered on the group. A legacy querier, which hears nothing
    else, is answered straight whatever its size. A 2048-byte message asking one question 336
    times draws one answer; asked ten times in half a second, the group hears the answer once."""
    probe = Probe(net, probe_path, "responder", 10)
    check(probe.started_responder(), "responder did not start")

    def exchange(*options):
        return net.peer_tool(["exchange", "--to", PLUGIN, "--wait", "0.5"] + list(options))[0]

    legacy = exchange("--kind", "question-unicast", "--source-port", "0")
    legacy_padded = exchange("--kind", "question-unicast", "--source-port", "0", "--pad", str(PADDED))
    padded = exchange("--kind", "question-unicast", "--pad", str(PADDED))
    repeated = exchange("--kind", "repeated-unicast")
    started = time.monotonic()
    group = net.peer_tool(["exchange", "--kind", "repeated-multicast", "--count", "10", "--interval", "0.05",
                           "--wait", "0.3"])[0]
    asked_for = time.monotonic() - started
    time.sleep(1)  # the group may hear the answer again
    single = exchange("--kind", "question-unicast")
    probe.finish()

    def forms(result):
        return [(a["to_group"], a["questions"]) for a in result["answers"]]

    check(forms(legacy) == [(False, 1)], "a legacy querier's small question drew %s" % legacy["answers"])
    check(forms(legacy_padded) == [(False, 1)], "a legacy querier's padded question drew %s" % legacy_padded["answers"])
    check(forms(padded) == [(False, 0)], "a padded question asking for unicast drew %s" % padded["answers"])
    check(forms(single) == [(True, 0)], "a small question asking for unicast drew %s" % single["answers"])
    check(forms(repeated) == [(False, 0)], "336 questions drew %s" % repeated["answers"])
    heard = [a for a in group["answers"] if a["to_group"]]
    check(1 <= len(heard) <= 1 + int(asked_for), "the group heard %d answers in %.1f s" % (len(heard), asked_for))

    def to_sender(result):
        """Bytes sent straight back per byte received."""
        return sum(a["size"] for a in result["answers"] if not a["to_group"]) / float(result["bytes"])

    for result in (padded, single, repeated):
        check(to_sender(result) <= 1, "more went back to an mDNS querier than it sent: %s" % result)

    print("measured: bytes out per byte in to the sender's address: %d-byte question from a legacy querier %.2f, "
          "padded to %d bytes %.2f; %d-byte question asking for unicast from port 5353 %.2f (%d answer of %d bytes "
          "on the group), padded to %d bytes %.2f; a %d-byte message asking it 336 times: %d answer, %.2f. "
          "10 such messages to the group in %.1f s: %d answer, %.3f bytes out per byte in"
          % (legacy["bytes"], to_sender(legacy), legacy_padded["bytes"], to_sender(legacy_padded), single["bytes"],
             to_sender(single), len(single["answers"]), single["answers"][0]["size"], padded["bytes"],
             to_sender(padded), repeated["bytes"], len(repeated["answers"]), to_sender(repeated), asked_for, len(heard),
             sum(a["size"] for a in heard) / float(group["bytes"])))


def scenario_line_injection(net, probe_path, controller_probe):
    """A neighbour asks a question whose name reads as the line of a renderer's answer from an
    address it chose, and then for the plug-in's type. The browse that question starts finds
    the real renderer; the link never goes to the forged address."""
    check(controller_probe, "needs --controller-probe")
    probe = net.spawn(net.plugin, [controller_probe, "7"], stdout=subprocess.PIPE, text=True)
    time.sleep(2)  # the first browse, which finds nobody, is over
    registration = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "register", "--instance", "Studio",
                                        "--port", "5341", "--seconds", "6"], stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register")
    net.peer_tool(["exchange", "--kind", "line-injection", "--count", "3", "--interval", "0.2", "--wait", "0.1"])
    output, _ = probe.communicate(timeout=20)
    targets = [line.split()[2] for line in output.splitlines() if line.startswith("TARGET ")]
    check("10.231.0.66" not in targets, "the link went to the forged address: %s" % output)
    check(targets and targets[-1] == PEER, "the browse did not find the renderer: %s" % output)
    check(output.rstrip().splitlines()[-1].startswith("DESTROYED"), "the instance did not end cleanly:\n" + output)


def scenario_name_flood(net, probe_path):
    """Thousands of messages of questions whose names read as answers, each naming another
    renderer, and replies naming a thousand renderers to every browse: each report holds at
    most 32 real renderers, and the host's memory stays flat."""
    replier = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "renderers-replier", "--replies", "50",
                                   "--seconds", "10"], stdout=subprocess.PIPE, text=True)
    check(replier.stdout.readline().strip() == "listening", "the replier did not start")
    probe = Probe(net, probe_path, "handler", 12)
    check(probe.wait_for(lambda: len(probe.reports()) >= 1, 8), "no first report")
    memory_before = probe.resident_kib()
    flood = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "name-flood", "--to", PLUGIN,
                                 "--count", "2000", "--seconds", "5"], stdout=subprocess.PIPE, text=True)
    most = memory_before
    while flood.poll() is None:
        most = max(most, probe.resident_kib())
        time.sleep(0.05)
    reports_after_flood = len(probe.reports()) + 1
    check(probe.wait_for(lambda: len(probe.reports()) >= reports_after_flood, 8), "no report after the flood")
    memory_after = probe.resident_kib()
    sent = json.loads(flood.stdout.read())["sent"]
    replied = json.loads(replier.communicate(timeout=15)[0])
    probe.finish()

    entries = [report[2].rstrip(";").split(";") for report in probe.reports()]
    print("measured: %d messages of forged-answer questions and %d replies naming %d renderers; %d reports of at most %d "
          "renderers; resident memory %d KiB before, at most %d KiB during, %d KiB after"
          % (sent, replied["sent"], replied["renderers"], len(entries), max(len(e) for e in entries),
             memory_before, most, memory_after))
    check(sent >= 2000 and replied["renderers"] >= 10000, "too little was sent: %d, %s" % (sent, replied))
    check(all(len(e) <= 32 for e in entries), "a report held more than 32 renderers")
    forged = [entry for e in entries for entry in e if entry.split("|")[1] not in (PEER, "127.0.0.1")]
    check(not forged, "forged renderers were reported: %s" % forged[:5])
    # AddressSanitizer holds freed memory back for a while, which says nothing about the handler.
    if "ADDRESS_SANITIZER 0" in probe.lines():
        check(most - memory_before < 1024, "memory grew by %d KiB" % (most - memory_before))


def scenario_legacy_dig(net, probe_path):
    """dig, a one-shot querier asking from a port of its own with a query smaller than the
    answer, is answered straight: its ID and question repeated, every record with a TTL of at
    most 10 s. Asked for the service types, it hears the plug-in's."""
    probe = Probe(net, probe_path, "responder", 5)
    check(probe.started_responder(), "responder did not start")

    def dig(name):
        return net.run(net.peer, ["dig", "@" + PLUGIN, "-p", "5353", "+time=2", "+tries=1", name, "PTR"], timeout=10)

    service = dig("_cmplugin._udp.local")
    types = dig("_services._dns-sd._udp.local")
    probe.finish()

    def section(text, title):
        lines = text.split(";; %s SECTION:\n" % title, 1)[1].split("\n\n", 1)[0] if (";; %s SECTION:" % title) in text else ""
        return [line.split() for line in lines.splitlines() if line and not line.startswith(";;")]

    for text in (service, types):
        check("status: NOERROR" in text and "flags: qr aa" in text, "dig got no answer:\n" + text)
        records = section(text, "ANSWER") + section(text, "ADDITIONAL")
        check(records and all(int(record[1]) <= 10 for record in records), "a TTL above 10 s:\n" + text)
    check(section(service, "QUESTION") == [[";_cmplugin._udp.local.", "IN", "PTR"]], "question not repeated:\n" + service)
    check(section(service, "ANSWER") == [["_cmplugin._udp.local.", "10", "IN", "PTR", HOST + "._cmplugin._udp.local."]],
          "answer:\n" + service)
    additional = section(service, "ADDITIONAL")
    check(["%s.local." % HOST, "10", "IN", "A", PLUGIN] in additional, "no address record:\n" + service)
    check(any(record[3] == "SRV" and record[-2:] == ["5342", "%s.local." % HOST] for record in additional),
          "no SRV record:\n" + service)
    check(section(types, "ANSWER")[0][-1] == "_cmplugin._udp.local.", "service types:\n" + types)
    size = int(service.split("MSG SIZE  rcvd: ")[1].split()[0])
    asked = [line for line in probe.lines() if line.startswith("LINE %s:" % PEER) and "question PTR" in line]
    print("measured: dig's query answered straight with %d bytes (%d question lines)" % (size, len(asked)))


def scenario_reflection_four_hosts(net, probe_path):
    """A neighbour asks four plug-in hosts for the plug-in's type on the group, 40 times a second
    for three seconds, from the address of another host of the link: padded questions asking for
    a unicast answer from port 5353, and legacy questions. Each plug-in host answers that address
    straight at most a few times a second."""
    hosts = [("plugin", PLUGIN)] + list(MORE_PLUGIN_HOSTS)
    probes = [Probe(net, probe_path, "responder", 8, getattr(net, role), "plughost%d" % number)
              for number, (role, _) in enumerate(hosts, 1)]
    for probe in probes:
        check(probe.started_responder(), "a responder did not start")
    victim = "10.231.0.50"
    net.run(net.peer, ["ip", "addr", "add", victim + "/24", "dev", net.peer_link])
    seconds = 3.0
    result = net.peer_tool(["reflect", "--victim", victim, "--rate", "40", "--seconds", str(seconds),
                            "--pad", str(PADDED)], timeout=30)[0]
    for probe in probes:
        probe.finish()

    answers = result["answers"]
    bytes_back = sum(size for _, size in answers.values())
    print("measured: %d questions (%d bytes) to the group from a forged on-link source, 4 plug-in hosts: %d answers "
          "(%s per host), %d bytes straight back, %.3f bytes out per byte in"
          % (result["sent"], result["bytes"], sum(count for count, _ in answers.values()),
             "/".join(str(answers.get(address, (0, 0))[0]) for _, address in hosts), bytes_back,
             bytes_back / float(result["bytes"])))
    check(sorted(answers) == sorted(address for _, address in hosts), "answered by %s" % sorted(answers))
    most = STRAIGHT_ANSWERS_PER_SECOND * (seconds + 1.5)
    for address, (count, _) in sorted(answers.items()):
        check(count <= most, "%s answered the victim %d times in %.0f s" % (address, count, seconds))


def scenario_ipv6_flood_ipv4_answered(net, probe_path):
    """A neighbour asks for the plug-in's type on the IPv6 group ten times a second; an IPv4
    querier that asks once a second on the IPv4 group still hears an answer there every time."""
    probe = Probe(net, probe_path, "responder", 9)
    check(probe.started_responder(), "responder did not start")
    flood = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "ipv6-flood", "--interface", net.peer_link,
                                 "--rate", "10", "--seconds", "6"], stdout=subprocess.PIPE, text=True)
    time.sleep(0.5)
    asked = 4
    result = net.peer_tool(["exchange", "--kind", "question-multicast", "--to", "224.0.0.251", "--count", str(asked),
                            "--interval", "1.2", "--wait", "0.5"], timeout=30)[0]
    sent = json.loads(flood.communicate(timeout=15)[0])["sent"]
    probe.finish()
    heard = [a for a in result["answers"] if a["to_group"] and a["sender"] == PLUGIN]
    print("measured: %d IPv6 questions in 6 s; %d of %d IPv4 questions a second apart answered on the IPv4 group"
          % (sent, len(heard), asked))
    check(sent >= 50, "only %d IPv6 questions" % sent)
    check(len(heard) == asked, "the IPv4 group heard %d answers to %d questions" % (len(heard), asked))


def scenario_digit_flood(net, probe_path):
    """A neighbour sends 40 queries a second, each of 297 digit-only names: each query writes a
    line for only a few of its names, the plug-in host's CPU time stays small, and it still
    browses when asked. A second responder beside the handler shows the lines."""
    probe = Probe(net, probe_path, "handler", 12)
    check(probe.wait_for(lambda: len(probe.reports()) >= 1, 4), "no first report")
    lines = Probe(net, probe_path, "responder", 10, host="plughost2")
    check(lines.started_responder(), "the second responder did not start")
    quiet_start = probe.cpu_seconds()
    time.sleep(2)
    quiet = (probe.cpu_seconds() - quiet_start) / 2
    flood_start = probe.cpu_seconds()
    started = time.monotonic()
    result = net.peer_tool(["digit-flood", "--rate", "40", "--seconds", "5"], timeout=30)[0]
    busy = (probe.cpu_seconds() - flood_start) / (time.monotonic() - started)
    reports = len(probe.reports())
    net.peer_tool(["ask", "--wait", "0.1"])
    check(probe.wait_for(lambda: len(probe.reports()) > reports, BROWSE_INTERVAL + 2), "no browse after the flood")
    probe.finish()
    lines.finish()
    written = len([line for line in lines.lines() if line.startswith("LINE %s:5353 : question" % PEER)])
    print("measured: %d queries of %d bytes (297 digit-only names each) at 40 a second: %d question lines, the host "
          "used %.1f %% of one core (%.1f %% before the flood)"
          % (result["sent"], result["size"], written, 100 * busy, 100 * quiet))
    check(result["sent"] >= 150, "only %d queries sent" % result["sent"])
    check(0 < written <= result["sent"] * QUESTION_LINES_PER_QUERY, "%d question lines for %d queries" % (written, result["sent"]))

def targets_of(output):
    return [line.split()[2] for line in output.splitlines() if line.startswith("TARGET ")]


def menus_of(output):
    return [line.split(" ", 2)[2] if len(line.split(" ", 2)) > 2 else "" for line in output.splitlines()
            if line.startswith("MENU ")]


class ControllerProbe:
    """cm_controller_probe in the plug-in namespace, its output read as it comes."""

    def __init__(self, net, path, seconds, *options):
        check(path, "needs --controller-probe")
        self.output = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(net.plugin, [path, str(seconds)] + list(options), stdout=self.output,
                                 stderr=subprocess.STDOUT)

    def text(self):
        self.output.seek(0)
        return self.output.read()

    def targets(self):
        return targets_of(self.text())

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not predicate():
            time.sleep(0.05)
        return predicate()

    def finish(self, timeout=30):
        code = self.process.wait(timeout=timeout)
        output = self.text()
        check(code == 0 and output.rstrip().splitlines()[-1].startswith("DESTROYED"),
              "the instance did not end cleanly:\n" + output)
        return output


def register(net, namespace, address, instance, seconds):
    registration = net.spawn(namespace, [PYTHON, PEER_SCRIPT, "--source", address, "register", "--instance", instance,
                                         "--server", instance.lower() + ".local.", "--seconds", str(seconds)],
                             stdout=subprocess.PIPE, text=True)
    check(registration.stdout.readline().strip() == "registered", "zeroconf did not register " + instance)
    return registration


def ask_every_second(net, seconds):
    """A neighbour that asks for the plug-in every second, as browsers on other computers do."""
    return net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "storm", "--count", str(seconds),
                                "--seconds", str(seconds)])


def scenario_broadcast_reply_refused(net, probe_path, controller_probe):
    """A neighbour answers the plug-in's browses from the subnet's broadcast address, then from
    its network address, forged into raw datagrams that echo the query's ID: the link never
    goes there. The same reply from an ordinary host address is taken, as the control."""
    for conf in ("all", "default", net.plugin_link):
        net.run(net.plugin, ["sysctl", "-qw", "net.ipv4.conf.%s.rp_filter=0" % conf])
    forged = "10.231.0.255,10.231.0.0,10.231.0.77"
    replier = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "forged-replier", "--plugin", PLUGIN,
                                   "--sources", forged, "--seconds", "12"], stdout=subprocess.PIPE, text=True)
    check(replier.stdout.readline().strip() == "listening", "the replier did not start")
    probe = ControllerProbe(net, controller_probe, 11)
    asker = ask_every_second(net, 9)
    replies = json.loads(replier.communicate(timeout=20)[0])
    asker.wait(timeout=15)
    output = probe.finish()
    targets = targets_of(output)
    check([reply["source"] for reply in replies] == forged.split(","), "the replier answered %s" % replies)
    check("10.231.0.255" not in targets and "10.231.0.0" not in targets, "the link went to %s" % targets)
    check(targets[-1] == "10.231.0.77", "the ordinary forged reply was not taken either: %s" % targets)


def scenario_typed_renderer_kept(net, probe_path, controller_probe):
    """The user types the address of a renderer that does not advertise itself; a renderer
    that does is found by every browse while a neighbour asks for the plug-in every second: the
    link stays on the typed address."""
    register(net, net.peer, PEER, "Main", 12)
    probe = ControllerProbe(net, controller_probe, 9, "--type", "10.231.0.9")
    ask_every_second(net, 8)
    output = probe.finish()
    targets = targets_of(output)
    check(targets[-1] == "10.231.0.9" and PEER not in targets, "the link moved: %s" % targets)
    check(any("Main|%s:5341" % PEER in menu for menu in menus_of(output)), "the main renderer was never found:\n" + output)


def scenario_restored_renderer_kept(net, probe_path, controller_probe):
    """A session saved with the backup renderer picked from the drop-down is restored right after
    the instance is made, with the main and the backup renderer on the network and a neighbour
    asking every second. The backup goes away: the link stays on it all along, and the
    drop-down marks it as gone, ticked, once no recent browse found it."""
    register(net, net.peer, PEER, "Main", 20)
    backup = register(net, net.backup, BACKUP, "Backup", 20)
    probe = ControllerProbe(net, controller_probe, 14, "--restore", BACKUP, "Backup")
    ask_every_second(net, 13)
    check(probe.wait_for(lambda: "Backup|%s:5341|ticked" % BACKUP in probe.text(), 5),
          "the first browse did not find the backup:\n" + probe.text())
    backup.kill()
    output = probe.finish()
    targets = targets_of(output)
    check(targets == [BACKUP], "the link went %s" % targets)
    check(menus_of(output)[-1] == "Main|%s:5341;Backup (gone)|%s|ticked|disabled" % (PEER, BACKUP),
          "the drop-down ended as %s" % menus_of(output)[-1])


def scenario_chosen_renderer_followed(net, probe_path, controller_probe):
    """The user picks the backup renderer from the drop-down. While it is away the link stays on
    it, however often a neighbour asks for the plug-in; when it comes back at another address
    under its name, the link follows it there once its old record is gone (it missed two browses
    over ten seconds) and the new address alone has claimed the name over two browses."""
    register(net, net.peer, PEER, "Main", 36)
    backup = register(net, net.backup, BACKUP, "Backup", 36)
    probe = ControllerProbe(net, controller_probe, 30, "--choose", "Backup")
    ask_every_second(net, 29)
    check(probe.wait_for(lambda: "CHOSE " in probe.text(), 8), "the backup was never listed:\n" + probe.text())
    backup.kill()
    time.sleep(2 * BROWSE_INTERVAL)
    check(probe.targets()[-1] == BACKUP, "the link left the chosen renderer: %s" % probe.targets())

    moved = "10.231.0.4"
    # Removing the primary address would otherwise take its secondaries with it.
    net.run(net.backup, ["sysctl", "-qw", "net.ipv4.conf.%s.promote_secondaries=1" % net.backup_link])
    net.run(net.backup, ["ip", "addr", "add", moved + "/24", "dev", net.backup_link])
    net.run(net.backup, ["ip", "addr", "del", BACKUP + "/24", "dev", net.backup_link])
    register(net, net.backup, moved, "Backup", 20)
    back = time.monotonic()
    check(probe.wait_for(lambda: probe.targets()[-1] == moved, 5 * BROWSE_INTERVAL),
          "the link did not follow the backup: %s" % probe.targets())
    print("measured: the link followed the backup %.1f s after it came back at its new address" % (time.monotonic() - back))
    output = probe.finish()
    chose_at = output.index("CHOSE ")
    check(PEER not in targets_of(output[chose_at:]), "the link went to the main renderer: %s" % targets_of(output))
    check("Backup|%s:5341|ticked" % moved in menus_of(output)[-1], "the drop-down ended as %s" % menus_of(output)[-1])


class SessionProbe:
    """cm_discovery_probe session on one computer: it announces what it drives, changed by
    writing "drive N,N,..." to it, and prints the other computers it hears of."""

    def __init__(self, net, path, namespace, host, seconds, objects=""):
        self.output = tempfile.TemporaryFile(mode="w+")
        self.process = net.spawn(namespace, Probe.runner.command([path, "session", host, str(seconds)]),
                                 stdin=subprocess.PIPE, stdout=self.output, stderr=subprocess.STDOUT, text=True)
        if objects:
            self.drive(objects)

    def drive(self, objects):
        self.process.stdin.write("drive %s\n" % objects)
        self.process.stdin.flush()

    def lines(self):
        self.output.seek(0)
        return self.output.read().splitlines()

    def shown(self):
        """Every list of other computers it printed, each as [(name, address, driven objects)]."""
        lists = []
        for line in self.lines():
            if line.startswith("OTHERS "):
                entries = line.split(" ", 2)[2] if line.count(" ") >= 2 else ""
                lists.append([tuple(entry.split("|")) for entry in filter(None, entries.split(";"))])
        return lists

    def others(self):
        """The last list of other computers: name -> (address, driven objects)."""
        shown = self.shown()
        return {name: (address, objects) for name, address, objects in (shown[-1] if shown else [])}

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self.others()):
                return time.monotonic()
            time.sleep(0.02)
        return None


def scenario_computers_share_sessions(net, probe_path):
    """Two computers, each a plug-in host announcing what it drives in its service's TXT
    record: a number driven on both is seen on both within 2 s of the second one setting it;
    switching it off clears it on the other within 2 s; a computer that leaves with a goodbye
    disappears from the other's list within 2 s."""
    first = SessionProbe(net, probe_path, net.plugin, "playback", 20, "3,9")
    second = SessionProbe(net, probe_path, net.peer, "live", 14)
    check(first.wait_for(lambda others: "live" in others, 4)
          and second.wait_for(lambda others: others.get("playback") == (PLUGIN, "3,9"), 4),
          "the computers did not find each other: %s / %s" % (first.lines(), second.lines()))

    set_at = time.monotonic()
    second.drive("9")
    seen = first.wait_for(lambda others: others.get("live", ("", ""))[1] == "9", 2)
    check(seen is not None, "the first never saw object 9 driven by the second: %s" % first.lines()[-3:])
    shown_after = seen - set_at

    set_at = time.monotonic()
    second.drive("")
    cleared = first.wait_for(lambda others: others.get("live", ("", "x"))[1] == "", 2)
    check(cleared is not None, "switching off did not reach the first: %s" % first.lines()[-3:])
    cleared_after = cleared - set_at

    second.process.wait(timeout=20)
    left = time.monotonic()
    gone = first.wait_for(lambda others: "live" not in others, 2)
    check(gone is not None, "the second's goodbye did not reach the first: %s" % first.lines()[-3:])
    first.process.kill()
    print("measured: seen %.2f s after it was set, cleared %.2f s after, gone %.2f s after the goodbye"
          % (shown_after, cleared_after, gone - left))


def scenario_session_flood(net, probe_path):
    """A neighbour sends 1,000 hand-made session announcements a second for 5 s, each from a
    forged address of the link: new names from ever new addresses, oversized ones (63-byte
    names, junk strings, records for all 128 objects, two records a message) and rapid changes
    from one address. The plug-in host lists at most 16 other computers with names of at most
    63 bytes, and its memory stays flat and its CPU time small."""
    allow_forged_sources(net)
    probe = SessionProbe(net, probe_path, net.plugin, "playback", 14, "3")
    time.sleep(1)
    sampler = Probe.__new__(Probe)
    sampler.process = probe.process
    memory_before = sampler.resident_kib()
    cpu_before = sampler.cpu_seconds()
    started = time.monotonic()
    flood = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "session-flood", "--to", PLUGIN, "--rate", "1000",
                                 "--seconds", "5"], stdout=subprocess.PIPE, text=True)
    most = memory_before
    while flood.poll() is None:
        most = max(most, sampler.resident_kib())
        time.sleep(0.05)
    busy = (sampler.cpu_seconds() - cpu_before) / (time.monotonic() - started)
    result = json.loads(flood.stdout.read())
    shown = probe.shown()
    listed = max((len(computers) for computers in shown), default=0)
    names = [name for computers in shown for name, _, _ in computers]
    probe.process.kill()
    print("measured: %d announcements (%d bytes) in 5 s: at most %d computers listed, the longest name %d bytes; the host "
          "used %.1f %% of one core; resident memory %d KiB before, at most %d KiB during"
          % (result["sent"], result["bytes"], listed, max(len(name) for name in names), 100 * busy, memory_before, most))
    check(result["sent"] >= 3000, "only %d announcements sent" % result["sent"])
    check(0 < listed <= 16, "%d computers listed" % listed)
    check(max(len(name) for name in names) <= 63, "a name longer than 63 bytes was listed")
    # AddressSanitizer holds freed memory back for a while, which says nothing about the table.
    if "ADDRESS_SANITIZER 0" in probe.lines():
        check(most - memory_before < 1024, "memory grew by %d KiB" % (most - memory_before))


def scenario_computer_killed_expires(net, probe_path):
    """A computer whose plug-in host is killed, without a goodbye, disappears from the other's
    list once its announcement expires (60 s on the group); a third computer that lives on is
    asked for again before its announcement expires, and stays listed."""
    first = SessionProbe(net, probe_path, net.plugin, "playback", 80, "3")
    second = SessionProbe(net, probe_path, net.peer, "live", 80, "9")
    third = SessionProbe(net, probe_path, net.backup, "edit", 80, "12")
    check(first.wait_for(lambda others: others.get("live", ("", ""))[1] == "9" and "edit" in others, 4),
          "the first never heard the others: %s" % first.lines()[-3:])
    second.process.kill()
    killed = time.monotonic()
    gone = first.wait_for(lambda others: "live" not in others, 70)
    check(gone is not None, "the killed computer stayed listed: %s" % first.lines()[-3:])
    time.sleep(3)
    listed = first.others()
    first.process.kill()
    third.process.kill()
    print("measured: a killed computer left the list %.1f s after it died" % (gone - killed))
    check(gone - killed >= 40, "it went %.1f s after it died, before its announcement expired" % (gone - killed))
    check(listed.get("edit") == (BACKUP, "12"), "the computer that lives on was not kept: %s" % listed)


class Impostor:
    """A neighbour that answers each of the plug-in's browses with a claim of its own on a
    renderer's name (mdns_peer.py impostor)."""

    def __init__(self, net, instance, seconds, *options):
        self.process = net.spawn(net.peer, [PYTHON, PEER_SCRIPT, "--source", PEER, "impostor", "--plugin", PLUGIN,
                                            "--instance", instance, "--seconds", str(seconds)] + list(options),
                                 stdout=subprocess.PIPE, text=True)
        check(self.process.stdout.readline().strip() == "listening", "the impostor did not start")

    def finish(self):
        return json.loads(self.process.communicate(timeout=30)[0])


def allow_forged_sources(net):
    """The plug-in's host takes datagrams whose source a neighbour wrote, as any host on a link must."""
    for conf in ("all", "default", net.plugin_link):
        net.run(net.plugin, ["sysctl", "-qw", "net.ipv4.conf.%s.rp_filter=0" % conf])


def scenario_impostor_while_renderer_restarts(net, probe_path, controller_probe):
    """A session restored with the backup renderer as the user's choice; a neighbour claims the
    name "Backup" in every browse. The backup renderer restarts (gone for a few seconds, as a
    process that is killed and started again): the link stays on it, since its record still
    lives and the name was never claimed by one host alone."""
    backup = register(net, net.backup, BACKUP, "Backup", 30)
    impostor = Impostor(net, "Backup", 26)
    probe = ControllerProbe(net, controller_probe, 24, "--restore", BACKUP, "Backup")
    ask_every_second(net, 23)
    check(probe.wait_for(lambda: "Backup|%s:5341" % PEER in probe.text(), 8), "no browse heard the impostor")
    backup.kill()
    time.sleep(6)
    register(net, net.backup, BACKUP, "Backup", 20)
    output = probe.finish()
    answered = impostor.finish()["answered"]
    targets = targets_of(output)
    print("measured: the impostor claimed the name in %d browses, the link went %s" % (answered, " ".join(targets)))
    check(answered >= 5, "the impostor answered only %d browses" % answered)
    check(PEER not in targets, "the link went to the impostor: %s" % targets)


def scenario_impostor_fills_the_browse(net, probe_path, controller_probe):
    """While the backup renderer is up, a neighbour answers every browse at once with 31 other
    renderers ahead of its own claim on the name "Backup": one reply as large as a browse keeps.
    The backup's own answer, which comes after, is still read, and the link stays on it."""
    register(net, net.backup, BACKUP, "Backup", 20)
    impostor = Impostor(net, "Backup", 16, "--fillers", "31")
    probe = ControllerProbe(net, controller_probe, 14, "--restore", BACKUP, "Backup")
    ask_every_second(net, 13)
    output = probe.finish()
    answered = impostor.finish()["answered"]
    targets = targets_of(output)
    print("measured: 32 names in each of %d replies, the link went %s" % (answered, " ".join(targets)))
    check(answered >= 3, "the impostor answered only %d browses" % answered)
    check(PEER not in targets, "the link went to the impostor: %s" % targets)
    check(any("Backup|%s:5341|ticked" % BACKUP in menu for menu in menus_of(output)),
          "no browse found the backup behind the fillers:\n" + output)


def scenario_impostor_says_goodbye(net, probe_path, controller_probe):
    """A neighbour claims the name "Backup" with TTL 0 in every browse, a goodbye, while the
    backup renderer is gone for good: a goodbye withdraws a record and never announces one, so
    the link stays on the backup."""
    backup = register(net, net.backup, BACKUP, "Backup", 20)
    impostor = Impostor(net, "Backup", 20, "--ttl", "0")
    probe = ControllerProbe(net, controller_probe, 18, "--restore", BACKUP, "Backup")
    ask_every_second(net, 17)
    check(probe.wait_for(lambda: "Backup|%s:5341|ticked" % BACKUP in probe.text(), 8), "the backup was never found")
    backup.kill()
    output = probe.finish()
    answered = impostor.finish()["answered"]
    targets = targets_of(output)
    print("measured: %d goodbyes for the name, the link went %s" % (answered, " ".join(targets)))
    check(answered >= 4, "the impostor answered only %d browses" % answered)
    check(PEER not in targets, "the link went to the impostor: %s" % targets)
    check(not any("Backup|%s" % PEER in menu for menu in menus_of(output)), "a goodbye was listed as a renderer")


def scenario_typed_address_named_by_one_reply(net, probe_path, controller_probe):
    """The user types the address of a renderer that does not announce itself. A neighbour
    answers one browse with a datagram forged from that address that names it "Evil", then
    claims "Evil" at its own address in every browse: one answer names nothing, and the link
    stays on the typed address."""
    allow_forged_sources(net)
    typed = "10.231.0.9"
    impostor = Impostor(net, "Evil", 16, "--first-from", typed)
    probe = ControllerProbe(net, controller_probe, 14, "--type", typed)
    ask_every_second(net, 13)
    output = probe.finish()
    result = impostor.finish()
    targets = targets_of(output)
    print("measured: one reply from the typed address and %d from the neighbour, the link went %s"
          % (result["answered"] - 1, " ".join(targets)))
    check(result["answered"] >= 3 and typed in result["sources"], "the impostor answered %s" % result)
    check(targets[-1] == typed and PEER not in targets, "the link left the typed address: %s" % targets)


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}
# Scenarios that run a whole plug-in instance, and the hosts some scenarios add to the link.
CONTROLLER_SCENARIOS = ("controller_adopts_renderer", "line_injection", "last_instance_closes_as_browse_ends",
                        "broadcast_reply_refused", "typed_renderer_kept", "restored_renderer_kept",
                        "chosen_renderer_followed", "impostor_while_renderer_restarts", "impostor_fills_the_browse",
                        "impostor_says_goodbye", "typed_address_named_by_one_reply")
MORE_HOSTS = {
    "reflection_four_hosts": MORE_PLUGIN_HOSTS,
    "restored_renderer_kept": (("backup", BACKUP),),
    "chosen_renderer_followed": (("backup", BACKUP),),
    "impostor_while_renderer_restarts": (("backup", BACKUP),),
    "impostor_fills_the_browse": (("backup", BACKUP),),
    "impostor_says_goodbye": (("backup", BACKUP),),
    "computer_killed_expires": (("backup", BACKUP),),
}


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
        with DiscoveryNamespaces(*MORE_HOSTS.get(args.scenario, ())) as net:
            Probe.runner.start(net, args.probe)
            if args.scenario in CONTROLLER_SCENARIOS:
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
