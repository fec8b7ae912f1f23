#!/usr/bin/python3
"""One computer's host processes as one session, between two network
namespaces joined by a veth pair: the renderer or an ADM-OSC controller
(session_peer.py) on a host of its own, and several cm_session_probe on the
computer, each a host process with one instance. The scenarios of the session
across computers make two computers instead, each with its host name and its
host processes. The namespaces are made for the run, with names unique to it,
and removed at the end, whatever happens.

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
# Two computers of one session across computers, and what their host names say.
PLAYBACK, LIVE = "10.234.0.2", "10.234.0.3"
# Within this long of a change on one computer, the other shows it.
ACROSS_SECONDS = 2.0
# How long the plug-in service's record lives on the group: a computer
# killed without a goodbye leaves the others' lists within it.
RECORD_SECONDS = 60
OBJECTS = 6
# Within this long of the process that holds the report port ending, another
# holds it and every other process hears the renderer again.
TAKE_OVER_SECONDS = 1.0
# A value no report of the renderer carries (its x stays below 0.95).
STRANGERS_X = "0.990"
NOBODY = "65534"
# The port every process of the computer listens on for ADM-OSC.
ADM_PORT = "4002"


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
    def __init__(self, net, mode=("renderer",), started="RENDERING"):
        super().__init__(net.spawn(net.renderer, [PYTHON, PEER_SCRIPT] + list(mode) + ["--to", COMPUTER, "--objects", str(OBJECTS)],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
        self.wait_for(lambda line: line == started, 10, "start")

    def first_sent(self, number, x, before):
        """When the renderer began to report this x for the object, in its latest
        run of that value before the moment given."""
        starts = [arrived for arrived, line in self.all()
                  if line.startswith("SENT ") and line.split()[2:] == [str(number), x] and arrived <= before]
        return starts[-1] if starts else None


class Controller(Renderer):
    """An ADM-OSC controller on the renderer's host: it sends positions as the
    renderer reports them, asks for each object's width once a second, and
    hears the answers on its port 4001."""

    def __init__(self, net):
        super().__init__(net, ("controller", "--port", ADM_PORT), "CONTROLLING")

    def answers_between(self, start, end):
        """Each answer's path and sender, between the two moments."""
        return [tuple(line.split()[2:4]) for arrived, line in self.all()
                if line.startswith("ANSWER ") and start <= arrived <= end]

    def asked_between(self, start, end):
        return [arrived for arrived, line in self.all() if line.startswith("ASKED ") and start <= arrived <= end]


class Probe(Lines):
    """One host process of the computer, with one instance, or as many as
    given, on a computer of the host name given (its own UTS namespace)."""

    def __init__(self, net, runner, path, environment=(), namespace=None, host=None, renderer=RENDERER, instances=1):
        argv = ["env"] + list(environment) + runner.command([path, renderer, str(instances)])
        if host:
            argv = ["unshare", "--uts", "--", "sh", "-c", 'hostname "$0" && exec "$@"', host] + argv
        super().__init__(net.spawn(namespace or net.computer, argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def numbers(self):
        """Each instance's latest object number, by instance."""
        latest = {}
        for _, line in self.all():
            if line.startswith("NUMBER "):
                _, instance, number = line.split()
                latest[int(instance)] = int(number)
        return latest

    def others(self):
        """The other computers' objects it lists: name -> the object numbers, as text."""
        entries = (self.latest("OTHERS") or "").split(";")
        return dict(entry.split("|") for entry in entries if entry)

    def showed_after(self, line, moment, timeout):
        """When it first printed the line after the moment given."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = [arrived for arrived, printed in self.all() if arrived > moment and printed == line]
            if shown:
                return shown[0]
            check(self.process.poll() is None, "%s ended" % self.name())
            time.sleep(0.02)
        raise ScenarioFailed("%s did not print %r within %.0f s:\n%s"
                             % (self.name(), line, timeout, "\n".join(l for _, l in self.all()[-20:])))

    def warning(self, instance):
        latest = [line.split(" ", 2)[2] for _, line in self.all() if line.startswith("WARNING %d " % instance)]
        return latest[-1] if latest else None

    def quit(self):
        self.command("QUIT")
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


def first_said_after(probes, wanted, moment, timeout, what):
    """When the first of the processes printed the line, after the moment given."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        said = [arrived for probe in probes for arrived, line in probe.all() if arrived > moment and line == wanted]
        if said:
            return min(said)
        time.sleep(0.02)
    raise ScenarioFailed("no process %s within %.0f s" % (what, timeout))


def first_hub_after(probes, moment, timeout):
    """When the first of the processes said it holds the report port, after the moment given."""
    return first_said_after(probes, "ROLE hub", moment, timeout, "took over the report port")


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


def adm_states(probes):
    return sorted(probe.latest("ADM") or "" for probe in probes)


def wait_adm_states(probes, expected, timeout, what):
    """Until the processes' ADM-OSC states are these, in any order."""
    deadline = time.monotonic() + timeout
    while adm_states(probes) != sorted(expected) and time.monotonic() < deadline:
        time.sleep(0.02)
    check(adm_states(probes) == sorted(expected), "%s: ADM-OSC %s, not %s" % (what, adm_states(probes), sorted(expected)))


def first_adm_holder_after(probes, moment, timeout):
    """When the first of the processes said it holds the ADM-OSC port, after the moment given."""
    return first_said_after(probes, "ADM hearing", moment, timeout, "held the ADM-OSC port")


def check_answers(net, runner, controller, numbered, start, end):
    """Every round of queries between the moments drew one answer for each
    object, from the process whose instance it is (natively: from a port
    that process has open)."""
    asked = controller.asked_between(start, end)
    answers = controller.answers_between(start, end + 0.5)
    check(len(asked) >= 2, "the controller asked %d times" % len(asked))
    for number, probe in numbered:
        from_object = [sender for path, sender in answers if path == "/adm/obj/%d/w" % number]
        check(len(asked) <= len(from_object) <= len(asked) + 1,
              "object %d: %d answers to %d rounds of queries" % (number, len(from_object), len(asked)))
        check(all(sender.startswith(COMPUTER + ":") for sender in from_object), "answers from %s" % from_object)
        if isinstance(runner, NativeProgram):
            ports = udp_ports(net, {probe.pid})
            check(all(sender.rsplit(":", 1)[1] in ports for sender in from_object),
                  "object %d was answered from %s, not from its process's ports %s" % (number, from_object, ports))
    return len(asked)


def scenario_adm_three_processes(net, runner, path):
    """Three host processes of one computer switch ADM-OSC on at one listen
    port, which a program outside the session holds: each says the port is
    in use. Once it is free, one holds it and the others hear through it,
    each applies what an ADM-OSC controller on another host sends for its
    object, and each answers the queries of its object from its own sending
    path. The holder is killed: within a second another holds the port, and
    the other hears the controller again."""
    program = Lines(net.spawn(net.computer, [PYTHON, PEER_SCRIPT, "hold", "--port", ADM_PORT],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    program.wait_for(lambda line: line == "HOLDING", 10, "start")
    probes = start_probes(net, runner, path, 3)
    numbered = list(enumerate(probes, 1))
    for probe in probes:
        probe.command("ADM %s %s" % (RENDERER, ADM_PORT))
    wait_adm_states(probes, ["in-use"] * 3, 10, "with the port held by another program")

    freed = time.monotonic()
    program.process.kill()
    program.process.wait(timeout=10)
    held = first_adm_holder_after(probes, freed, 10)
    wait_adm_states(probes, ["hearing", "relayed", "relayed"], 5, "once the port is free")

    controller = Controller(net)
    started = time.monotonic()
    heard = [probe.hears_from(controller, number, started, 10) - started for number, probe in numbered]
    settled = time.monotonic()
    time.sleep(3)
    rounds = check_answers(net, runner, controller, numbered, settled, time.monotonic())
    print("measured: the ADM-OSC port held %.0f ms after the program outside the session let it go; the controller "
          "heard by the processes after %s ms; %d rounds of queries, each object answered once a round by its own "
          "process" % (1000 * (held - freed), ", ".join("%.0f" % (1000 * seconds) for seconds in heard), rounds))
    check(held - freed <= TAKE_OVER_SECONDS, "the free port was held only %.2f s after" % (held - freed))

    holder = next(probe for probe in probes if probe.latest("ADM") == "hearing")
    killed = time.monotonic()
    holder.kill()
    survivors = [(number, probe) for number, probe in numbered if probe is not holder]
    took_over = first_adm_holder_after([probe for _, probe in survivors], killed, 10)
    again = [probe.hears_from(controller, number, killed, 10) - killed for number, probe in survivors]
    print("measured: the ADM-OSC port held again %.0f ms after its holder was killed; the other processes heard the "
          "controller again after %s ms" % (1000 * (took_over - killed), ", ".join("%.0f" % (1000 * seconds) for seconds in again)))
    check(took_over - killed <= TAKE_OVER_SECONDS, "the ADM-OSC port was held again only %.2f s after the kill" % (took_over - killed))
    check(max(again) <= TAKE_OVER_SECONDS, "a process heard the controller again only %.2f s after the kill" % max(again))
    wait_adm_states([probe for _, probe in survivors], ["hearing", "relayed"], 5, "after the kill")
    settled = time.monotonic()
    time.sleep(2.5)
    check_answers(net, runner, controller, survivors, settled, time.monotonic())

    for _, probe in survivors:
        probe.quit()


def scenario_local_stranger(net, runner, path):
    """A program of another user on the computer makes the session's folder
    first, then writes to every port the processes have open, ADM-OSC's
    listen port among them, while the renderer (and ADM-OSC's target) runs
    on another host: the processes still form one session, in a folder of
    their own, nothing the stranger sends moves an object, and the stranger
    cannot read the session's folder."""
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
        for probe in probes:
            probe.command("ADM %s %s" % (RENDERER, ADM_PORT))
        wait_adm_states(probes, ["hearing", "relayed", "relayed"], 10, "with ADM-OSC on")

        # The stranger's script where it may read it.
        script = os.path.join(temporary, "session_peer.py")
        shutil.copy(PEER_SCRIPT, script)
        os.chmod(script, 0o644)
        ports = udp_ports(net, {probe.pid for probe in probes})
        check(len(ports) >= 3, "the processes' ports were not found: %s" % ports)
        result = json.loads(net.run(net.computer, as_nobody + [PYTHON, script, "stranger", "--ports", ",".join(ports),
                                                              "--to", "127.0.0.1," + COMPUTER, "--x", STRANGERS_X,
                                                              "--rounds", "300", "--folder", folder, "--adm-port", ADM_PORT],
                                  timeout=60))
        print("measured: the stranger sent %d datagrams to 5342, 4002 and the %d ports the processes have open"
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


class Computer:
    """The host processes of one computer of a session across computers."""

    def __init__(self, net, runner, path, namespace, host):
        self.net, self.runner, self.path, self.namespace, self.host = net, runner, path, namespace, host
        self.processes = []

    def start(self, instances=1):
        self.processes.append(Probe(self.net, self.runner, self.path, namespace=self.namespace, host=self.host,
                                    renderer="127.0.0.1", instances=instances))
        return self.processes[-1]


def until(condition, timeout, what):
    """When the condition first held, polling it; a failure names what was awaited."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return time.monotonic()
        time.sleep(0.02)
    raise ScenarioFailed("no %s within %.0f s" % (what, timeout))


def across_computers(net, runner, path):
    return Computer(net, runner, path, net.playback, "playback"), Computer(net, runner, path, net.live, "live")


def scenario_computers_warn(net, runner, path):
    """Two computers, playback (two host processes, objects 1 to 3) and live, see what the
    other drives, every process of playback too. A new instance on live takes the number after
    playback's highest. A number that live sets and playback drives shows the warning on both
    within 2 s, naming the other computer; live's "osc on" off clears it on both. When
    playback's process that answers for it is killed, the one that takes over announces what
    playback still drives; live's goodbye takes it off playback's list within 2 s."""
    playback, live = across_computers(net, runner, path)
    first = playback.start(2)
    second = playback.start()
    until(lambda: first.numbers() == {1: 1, 2: 2}, 10, "objects 1 and 2 on playback's first process: %s" % first.numbers())
    check(second.number() == 3, "playback's second process took %s" % second.numbers())
    check([first.role(), second.role()] == ["hub", "member"], "playback's roles: %s, %s" % (first.role(), second.role()))

    singer = live.start()
    until(lambda: singer.others() == {"playback": "1,2,3"}, 10, "playback's objects on live: %s" % singer.others())
    singer.command("ADD")
    until(lambda: len(singer.numbers()) == 2, 10, "second instance on live")
    added = singer.numbers()[2]
    check(added == 4, "live's new instance took %d, not the one after playback's highest, 4" % added)
    singer.command("SET 1 10")
    for process in (first, second):
        until(lambda: process.others() == {"live": "4,10"}, 10, "live's objects on %s: %s" % (process.name(), process.others()))
    check(all(probe.warning(1) == "-" for probe in (first, second, singer)) and first.warning(2) == "-",
          "a warning while no number is driven twice")

    set_at = time.monotonic()
    singer.command("SET 1 2")
    on_playback = first.showed_after("WARNING 2 object 2 is also driven from live", set_at, ACROSS_SECONDS + 3) - set_at
    on_live = singer.showed_after("WARNING 1 object 2 is also driven from playback", set_at, ACROSS_SECONDS + 3) - set_at
    check(first.warning(1) == "-" and second.warning(1) == "-", "a warning on an object nobody else drives")

    off_at = time.monotonic()
    singer.command("OSC 1 0")
    cleared_live = singer.showed_after("WARNING 1 -", off_at, ACROSS_SECONDS + 3) - off_at
    cleared_playback = first.showed_after("WARNING 2 -", off_at, ACROSS_SECONDS + 3) - off_at
    until(lambda: second.others() == {"live": "4"}, ACROSS_SECONDS + 3, "live's objects without the one switched off")

    killed = time.monotonic()
    first.kill()
    until(lambda: second.latest("ROLE") == "hub", 5, "take-over on playback")
    taken_over = until(lambda: singer.others() == {"playback": "3"}, 10,
                       "what playback drives after the take-over: %s" % singer.others()) - killed
    relisted = until(lambda: second.others() == {"live": "4"}, 10,
                     "live's objects on the process that took over: %s" % second.others()) - killed

    left = time.monotonic()
    singer.quit()
    gone = second.showed_after("OTHERS ", left, ACROSS_SECONDS + 3) - left
    second.quit()
    print("measured: the warning showed on playback %.2f s and on live %.2f s after live set the number; cleared %.2f s "
          "and %.2f s after live's osc went off; live saw playback's take-over %.2f s after the kill, and the process that "
          "took over listed live again %.2f s after it; live left playback's list %.2f s after its goodbye"
          % (on_playback, on_live, cleared_playback, cleared_live, taken_over, relisted, gone))
    for what, seconds in (("warning on playback", on_playback), ("warning on live", on_live),
                          ("cleared on playback", cleared_playback), ("cleared on live", cleared_live),
                          ("goodbye", gone)):
        check(seconds <= ACROSS_SECONDS, "%s took %.2f s" % (what, seconds))


def scenario_computer_killed(net, runner, path):
    """A computer whose host process is killed, without a goodbye, leaves the other's list
    once its announcement's lifetime is over, not before."""
    playback, live = across_computers(net, runner, path)
    player = playback.start()
    singer = live.start()
    singer.command("SET 1 20")
    until(lambda: player.others() == {"live": "20"} and singer.others() == {"playback": "1"}, 10,
          "the computers' objects on each other: %s / %s" % (player.others(), singer.others()))
    killed = time.monotonic()
    singer.kill()
    gone = until(lambda: player.others() == {}, RECORD_SECONDS + 10, "the killed computer gone: %s" % player.others()) - killed
    player.quit()
    print("measured: the killed computer left the list %.1f s after it died" % gone)
    check(gone >= RECORD_SECONDS / 2, "it left after %.1f s, before its announcement's lifetime was over" % gone)


SCENARIOS = {name[len("scenario_"):]: function for name, function in globals().items() if name.startswith("scenario_")}
# The scenarios across computers make two computers; the others, a renderer and a computer.
ACROSS = {"computers_warn", "computer_killed"}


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
        roles = (("playback", PLAYBACK), ("live", LIVE)) if args.scenario in ACROSS else (("renderer", RENDERER), ("computer", COMPUTER))
        with Namespaces("cms", *roles) as net:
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
