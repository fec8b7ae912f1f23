#!/usr/bin/python3
"""One computer's host processes as one session, between two network
namespaces joined by a veth pair: the renderer (session_peer.py) on a host of
its own, and several cm_session_probe on the computer, each a host process
with one instance. The namespaces are made for the run, with names unique to
it, and removed at the end, whatever happens.

    session_scenarios.py --probe PATH [--wine-prefix DIR] SCENARIO

With --wine-prefix the probe is the Windows program, run under wine64 with that
Wine prefix, beside a Wine server of the prefix started on the computer.

Each scenario prints what it measured as "measured: ...". Exit status 0 when
the scenario holds, 1 when it does not, 77 when this machine cannot make
namespaces (not root).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from netns import SKIP, Namespaces, ScenarioFailed, check, sh  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's interpreter
PEER_SCRIPT = os.path.join(HERE, "session_peer.py")
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
RENDERER = "10.234.0.1"
COMPUTER = "10.234.0.2"
OBJECTS = 6
# Within this long of the process that holds the report port ending, another
# holds it and every other process hears the renderer again.
TAKE_OVER_SECONDS = 1.0
# A value no report of the renderer carries (its x stays below 0.95).
STRANGERS_X = "0.990"
NOBODY = "65534"


class NativeProgram:
    def command(self, argv):
        return argv

    def start(self, net, probe_path):
        pass

    def end(self):
        pass


class Wine:
    """Runs the Windows probe under wine64. Wine's server opens the sockets of
    every program of its prefix in the namespace where it was started: one of
    the prefix left from elsewhere is ended first, and this one, started on
    the computer, with the scenario. Wine's own services come up before any
    scenario's clock runs."""

    def __init__(self, prefix):
        self.environment = ["env", "WINEPREFIX=" + prefix, os.environ.get("CM_WINEDEBUG", "WINEDEBUG=-all")]

    def command(self, argv):
        return self.environment + [WINE] + argv

    def start(self, net, probe_path):
        self.end()
        for argv in (self.environment + [WINESERVER, "-p"], self.command([probe_path])):
            subprocess.run(net.command(net.computer, argv), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def end(self):
        subprocess.run(self.environment + [WINESERVER, "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(self.environment + [WINESERVER, "-w"], stderr=subprocess.DEVNULL, timeout=30)


class Lines:
    """A program's output, each line with the moment it arrived."""

    def __init__(self, process):
        self.process = process
        self.lock = threading.Lock()
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append((time.monotonic(), line.rstrip("\n")))

    def all(self):
        with self.lock:
            return list(self.lines)

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for arrived, line in self.all():
                if predicate(line):
                    return arrived, line
            check(self.process.poll() is None, "%s: the program ended (%s) before %s" % (self.name(), self.process.poll(), what))
            time.sleep(0.02)
        raise ScenarioFailed("%s: no %s within %.0f s:\n%s" % (self.name(), what, timeout, "\n".join(l for _, l in self.all()[-30:])))

    def name(self):
        return "process %d" % self.process.pid


class Renderer(Lines):
    def __init__(self, net):
        super().__init__(net.spawn(net.renderer, [PYTHON, PEER_SCRIPT, "renderer", "--to", COMPUTER, "--objects", str(OBJECTS)],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
        self.wait_for(lambda line: line == "RENDERING", 10, "start")

    def first_sent(self, number, x, before):
        """When the renderer began to report this x for the object, in its latest
        run of that value before the moment given."""
        starts = [arrived for arrived, line in self.all()
                  if line.startswith("SENT ") and line.split()[2:] == [str(number), x] and arrived <= before]
        return starts[-1] if starts else None


class Probe(Lines):
    """One host process of the computer, with one instance."""

    def __init__(self, net, runner, path, environment=()):
        argv = ["env"] + list(environment) + runner.command([path, RENDERER])
        super().__init__(net.spawn(net.computer, argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True))
        self.pid = self.wait_for(lambda line: line.startswith("READY "), 90, "READY")[1].split()[1]

    def name(self):
        return "probe %s" % getattr(self, "pid", "?")

    def latest(self, heading):
        values = [line[len(heading) + 1:] for _, line in self.all() if line.startswith(heading + " ")]
        return values[-1] if values else None

    def wait_latest(self, heading, predicate, timeout, what):
        return self.wait_for(lambda line: line.startswith(heading + " ") and predicate(line[len(heading) + 1:]), timeout, what)

    def number(self):
        return int(self.wait_latest("NUMBER", lambda value: value.startswith("1 "), 10, "number")[1].split()[2])

    def role(self):
        self.wait_latest("ROLE", lambda value: True, 10, "role")
        return self.latest("ROLE")

    def session(self):
        entries = (self.latest("SESSION") or "").split(";")
        return [tuple(entry.split("|")) for entry in entries if entry]

    def hears_from(self, renderer, number, after, timeout):
        """The moment this process first showed an x that the renderer began to
        report for its object after the given moment."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for arrived, line in self.all():
                if arrived > after and line.startswith("X 1 "):
                    began = renderer.first_sent(number, line.split()[2][:4], arrived)
                    if began is not None and began > after:
                        return arrived
            check(self.process.poll() is None, "%s ended" % self.name())
            time.sleep(0.02)
        raise ScenarioFailed("%s did not hear the renderer report object %d within %.0f s:\n%s"
                             % (self.name(), number, timeout, "\n".join(l for _, l in self.all()[-20:])))

    def quit(self):
        self.process.stdin.write("QUIT\n")
        self.process.stdin.flush()
        self.wait_for(lambda line: line == "DESTROYED", 30, "the end")
        check(self.process.wait(timeout=30) == 0, "%s exited with %s" % (self.name(), self.process.returncode))

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=10)


def ask_for_plugin(net, seconds=1.0):
    """A question for the plug-in on the link: who answers (address -> answers)
    and from which ports each address looks for the renderer afterwards."""
    output = net.run(net.renderer, [PYTHON, PEER_SCRIPT, "ask", "--interface-address", RENDERER, "--seconds", str(seconds)],
                     timeout=30 + seconds)
    return json.loads(output.strip().splitlines()[-1])


def one_voice(net, within):
    """Exactly one answer for the computer, from its address, within the time
    given (the answers to the group are paced to one a second on a link)."""
    deadline = time.monotonic() + within
    while True:
        answers = ask_for_plugin(net)["answers"]
        if answers == {COMPUTER: 1} or time.monotonic() >= deadline:
            return answers
        time.sleep(0.3)


def sessions_agree(probes, expected, timeout):
    """Every process lists every instance of the computer with its track."""
    tracks = {"p%s-1" % probe.pid: number for probe, number in expected}
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        seen = [{track: int(number) for number, track, _ in probe.session()} for probe in probes]
        if all(listed == tracks for listed in seen):
            return True
        time.sleep(0.05)
    raise ScenarioFailed("the processes list %s, not %s" % ([probe.session() for probe in probes], tracks))


def first_hub_after(probes, moment, timeout):
    """When the first of the processes said it holds the report port, after the moment given."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        said = [arrived for probe in probes for arrived, line in probe.all() if arrived > moment and line == "ROLE hub"]
        if said:
            return min(said)
        time.sleep(0.02)
    raise ScenarioFailed("no process took over the report port within %.0f s" % timeout)


def start_probes(net, runner, path, count, environment=()):
    probes = []
    for expected in range(1, count + 1):
        probe = Probe(net, runner, path, environment)
        number = probe.number()
        check(number == expected, "the %d. process's new instance is object %d" % (expected, number))
        probes.append(probe)
    return probes


def scenario_three_processes(net, runner, path):
    """Three host processes on one computer number their new instances 1, 2 and
    3, each hears the renderer report its object, each lists all three, and
    one answers for the computer. The one that holds the report port is
    killed: within a second another holds it, and the other hears the renderer
    again. A process started then joins with the next number."""
    renderer = Renderer(net)
    probes = start_probes(net, runner, path, 3)
    check([probe.role() for probe in probes] == ["hub", "member", "member"],
          "roles %s" % [probe.role() for probe in probes])
    check(all(probe.latest("BOUND") == "1" for probe in probes), "the report port is not open in the session")

    started = time.monotonic()
    for number, probe in enumerate(probes, 1):
        probe.hears_from(renderer, number, started, 10)
    sessions_agree(probes, [(probe, number) for number, probe in enumerate(probes, 1)], 5)
    deadline = time.monotonic() + 3
    while not all(heard == "1" for probe in probes for _, _, heard in probe.session()) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(all(heard == "1" for probe in probes for _, _, heard in probe.session()),
          "the lists do not show every instance heard: %s" % [probe.session() for probe in probes])
    # One answers for the computer; every process looks for the renderer
    # again, each with a browse of its own (a browse waits for 3 s after the
    # one before it).
    answers = one_voice(net, 10)
    check(answers == {COMPUTER: 1}, "answers for the computer before: %s" % answers)
    asked = ask_for_plugin(net, 5)
    browsers = len(asked["browses"].get(COMPUTER, []))
    print("measured: after a question for the plug-in, %d processes of the computer looked for the renderer" % browsers)
    check(browsers == 3, "after a question for the plug-in %d processes looked for the renderer again, not 3: %s"
          % (browsers, asked["browses"]))

    killed = time.monotonic()
    probes[0].kill()
    survivors = probes[1:]
    took_over = first_hub_after(survivors, killed, 10)
    heard = [survivor.hears_from(renderer, number, killed, 10) - killed for number, survivor in enumerate(survivors, 2)]
    print("measured: the report port held again %.0f ms after the kill; the other processes heard the renderer "
          "again after %s ms" % (1000 * (took_over - killed), ", ".join("%.0f" % (1000 * seconds) for seconds in heard)))
    check(sorted(survivor.latest("ROLE") for survivor in survivors) == ["hub", "member"],
          "roles after the kill: %s" % [survivor.latest("ROLE") for survivor in survivors])
    check(took_over - killed <= TAKE_OVER_SECONDS, "the report port was held again only %.2f s after the kill" % (took_over - killed))
    check(max(heard) <= TAKE_OVER_SECONDS, "a process heard the renderer again only %.2f s after the kill" % max(heard))
    answers = one_voice(net, 10)
    check(answers == {COMPUTER: 1}, "answers for the computer after the take-over: %s" % answers)

    late = Probe(net, runner, path)
    check(late.number() == 4, "the later process's instance is object %d, not 4" % late.number())
    late.hears_from(renderer, 4, time.monotonic(), 10)
    everyone = survivors + [late]
    sessions_agree(everyone, [(survivors[0], 2), (survivors[1], 3), (late, 4)], 5)

    for probe in everyone:
        probe.quit()


def udp_ports(net, pids):
    """The UDP ports the processes have open on the computer."""
    ports = set()
    for line in net.run(net.computer, ["ss", "-uanpH"]).splitlines():
        owner = re.search(r"pid=(\d+)", line)
        local = line.split()[3] if len(line.split()) > 3 else ""
        if owner and owner.group(1) in pids and ":" in local:
            ports.add(local.rsplit(":", 1)[1])
    return sorted(ports)


def scenario_local_stranger(net, runner, path):
    """A program of another user on the computer makes the session's folder
    first, then writes to every port the processes have open, while the
    renderer runs on another host: the processes still form one session, in
    a folder of their own, nothing the stranger sends moves an object, and
    the stranger cannot read the session's folder."""
    temporary = tempfile.mkdtemp(prefix="cm-session-")
    try:
        # A temporary folder everyone may write in, as /tmp.
        os.chmod(temporary, 0o1777)
        squatted = os.path.join(temporary, "corvanth-ruvirev-%d" % os.geteuid())
        as_nobody = ["setpriv", "--reuid=" + NOBODY, "--regid=" + NOBODY, "--clear-groups"]
        net.run(net.computer, as_nobody + ["mkdir", "-m", "777", squatted])
        environment = ["-u", "XDG_RUNTIME_DIR", "TMPDIR=" + temporary]

        renderer = Renderer(net)
        probes = start_probes(net, runner, path, 3, environment)
        check([probe.role() for probe in probes] == ["hub", "member", "member"], "the processes formed no session")
        folder = squatted + "-1"
        status = os.lstat(folder)
        check(status.st_uid == os.geteuid() and status.st_mode & 0o777 == 0o700, "the session's folder is not theirs alone")
        check(os.listdir(squatted) == [] and os.lstat(squatted).st_uid == int(NOBODY), "the squatted folder was used")

        started = time.monotonic()
        for number, probe in enumerate(probes, 1):
            probe.hears_from(renderer, number, started, 10)

        # The stranger's script where it may read it.
        script = os.path.join(temporary, "session_peer.py")
        shutil.copy(PEER_SCRIPT, script)
        os.chmod(script, 0o644)
        ports = udp_ports(net, {probe.pid for probe in probes})
        check(len(ports) >= 3, "the processes' ports were not found: %s" % ports)
        result = json.loads(net.run(net.computer, as_nobody + [PYTHON, script, "stranger", "--ports", ",".join(ports),
                                                              "--to", "127.0.0.1," + COMPUTER, "--x", STRANGERS_X,
                                                              "--rounds", "300", "--folder", folder], timeout=60))
        print("measured: the stranger sent %d datagrams to 5342 and to the %d ports the processes have open"
              % (result["sent"], len(ports)))
        check(not result["folder_readable"], "the stranger read the session's folder")

        after = time.monotonic()
        for number, probe in enumerate(probes, 1):
            probe.hears_from(renderer, number, after, 10)
        for probe in probes:
            moved = [line for _, line in probe.all() if line == "X 1 " + STRANGERS_X]
            check(not moved, "%s applied what the stranger sent" % probe.name())
            check([line for _, line in probe.all() if line.startswith("ROLE ")] == ["ROLE " + probe.role()],
                  "%s changed its part in the session" % probe.name())
        for probe in probes:
            probe.quit()
    finally:
        shutil.rmtree(temporary, ignore_errors=True)


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine-prefix")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root for network namespaces")
        return SKIP
    runner = Wine(args.wine_prefix) if args.wine_prefix else NativeProgram()
    try:
        with Namespaces("cms", ("renderer", RENDERER), ("computer", COMPUTER)) as net:
            runner.start(net, args.probe)
            try:
                SCENARIOS[args.scenario](net, runner, args.probe)
            finally:
                runner.end()
    except ScenarioFailed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("scenario %s held" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
