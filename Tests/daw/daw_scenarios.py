#!/usr/bin/python3
"""The built VST3 in a real DAW: Ardour 7 (Debian's ardour), headless through
ardour7-lua on its dummy backend, with a liblo peer in the renderer's place.

    daw_scenarios.py --bundle Corvanth-Ruvirev-v2.vst3 link|automation|session

  link        three tracks numbered 1 to 3; a change the host makes reaches
              the renderer; the renderer's report moves the addressed track
  automation  the renderer moves object 1 for three seconds while the track's
              "x" automation is in Touch, in Write and in Manual mode, each in
              an Ardour of its own, side by side: Ardour survives each, the
              parameter follows in Write and Manual, and a move is recorded
              only where Ardour took it on a thread of its own (headless
              Ardour has no UI thread: the script's, as it reads "x")
  session     the session saved and loaded again brings back every instance's
              object number, layer and "osc on"; the track whose "osc on" is
              off stays off the renderer

Ardour, the plug-in in it and the peer run in a network namespace with only
loopback up (this script makes one when it runs in the machine's own), as the
plug-in's discovery sends multicast. Ardour runs with HOME in a folder of the
run's own, whose ~/.vst3 holds a copy of the bundle that Ardour's scanner has
indexed. Every wait is bounded; exit status 0 passed, 1 failed, 77 skipped.
"""

import argparse
import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from netns import SKIP, ScenarioFailed, check  # noqa: E402

import liblo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PLUGIN_NAME = "Corvanth-Ruvirev-v2"
RENDERER_PORT, PLUGIN_PORT = 5341, 5342
ARDOUR_LIMIT_S = 90
MODES = ("Touch", "Write", "Manual")
# The renderer moves object 1 along these x values, one every 100 ms, for 3 s;
# none is the parameter's default, 0.5.
MOVES = [round(0.21 + 0.06 * (step % 11), 3) for step in range(30)]
# Whether the track's "x" follows the renderer in each mode. In Touch, while
# nothing touches "x", Ardour plays its automation back (here the guard point
# it writes as the transport starts), and the host's value wins, as it does
# in Play.
FOLLOWS = {"Touch": False, "Write": True, "Manual": True}
# Whether the mode writes the move that Ardour's own thread takes from the
# plug-in, a second after the last move: Write records every edit; Touch only
# within a gesture, and the move's has ended by then; Manual writes nothing.
RECORDS_WHAT_ARDOUR_TOOK = {"Touch": False, "Write": True, "Manual": False}


class Renderer:
    """The renderer's side of the link on loopback: records what the plug-ins
    send and sends reports to their port."""

    def __init__(self):
        self.lock = threading.Lock()
        self.received = []
        self.server = liblo.ServerThread(RENDERER_PORT)
        self.server.add_method(None, None, self._record)
        self.target = liblo.Address("127.0.0.1", PLUGIN_PORT, liblo.UDP)
        self.server.start()

    def _record(self, path, args):
        with self.lock:
            self.received.append((time.monotonic(), path, list(args)))

    def messages(self, since=0.0):
        with self.lock:
            return [(path, args) for stamp, path, args in self.received if stamp >= since]

    def report_position(self, obj, x, y=0.5, z=0.5):
        liblo.send(self.target, "/cm/plugin/obj/pos/xyz/%d" % obj, ("f", x), ("f", y), ("f", z))

    def close(self):
        self.server.stop()
        self.server.free()


class Ardour:
    """One ardour7-lua run of a scenario of daw_session.lua. The lines that
    start with "@" are the scenario's results; each one also goes to the
    listener as it comes."""

    def __init__(self, home, scenario, mode="", listener=None):
        self.home = home
        self.listener = listener or (lambda words: None)
        self.results = []
        self.output = []
        session_dir = os.path.join(home, "sessions", scenario)
        preamble = os.path.join(home, "%s-%s.lua" % (scenario, mode or "run"))
        with open(preamble, "w") as script:
            for name, value in (("SCENARIO", scenario), ("MODE", mode), ("SESSION_DIR", session_dir),
                                ("SESSION_NAME", scenario), ("PLUGIN_NAME", PLUGIN_NAME)):
                script.write("%s = %s\n" % (name, lua_string(value)))
            script.write("dofile (%s)\n" % lua_string(os.path.join(HERE, "daw_session.lua")))
        self.argv = ["ardour7-lua", preamble]

    def run(self):
        started = time.monotonic()
        process = subprocess.Popen(self.argv, env=dict(os.environ, HOME=self.home), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True, errors="replace")
        timer = threading.Timer(ARDOUR_LIMIT_S, process.kill)
        timer.start()
        try:
            for line in process.stdout:
                self.output.append(line.rstrip("\n"))
                if line.startswith("@ "):
                    words = line.split()[1:]
                    self.results.append(words)
                    self.listener(words)
            self.returncode = process.wait()
        finally:
            timer.cancel()
        self.seconds = time.monotonic() - started
        return self

    def lines(self, tag):
        return [words[1:] for words in self.results if words and words[0] == tag]

    def check_survived(self, what):
        tail = "\n".join(self.output[-25:])
        check(self.returncode >= 0, "%s: Ardour died of signal %d\n%s" % (what, -self.returncode, tail))
        failed = self.lines("failed")
        check(not failed, "%s: %s\n%s" % (what, " ".join(failed[0]) if failed else "", tail))
        check(self.returncode == 0 and self.lines("finished"),
              "%s: Ardour ended with status %d before the scenario's end\n%s" % (what, self.returncode, tail))


def lua_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


ISOLATED = "CM_DAW_OWN_NAMESPACE"


def in_machine_namespace():
    """As the tests' own isolation decides: a namespace that "ip netns" named,
    or one other than process 1's, is a test's; when neither can be read, the
    process is taken to share the machine's."""
    if os.environ.get(ISOLATED) == "1":
        return False
    try:
        own = os.stat("/proc/self/ns/net")
        for name in os.listdir("/run/netns") if os.path.isdir("/run/netns") else []:
            named = os.stat(os.path.join("/run/netns", name))
            if (named.st_ino, named.st_dev) == (own.st_ino, own.st_dev):
                return False
        machine = os.stat("/proc/1/ns/net")
        return (machine.st_ino, machine.st_dev) == (own.st_ino, own.st_dev)
    except OSError:
        return True


def loopback_only_command(argv):
    """The command in a network namespace of its own, with only loopback up."""
    return ["unshare", "--net", "--", "env", ISOLATED + "=1", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + argv


def prepare_home(bundle, scanner):
    """A HOME whose ~/.vst3 holds a copy of the bundle, indexed by Ardour's scanner."""
    home = tempfile.mkdtemp(prefix="cm-daw-")
    copy = os.path.join(home, ".vst3", os.path.basename(os.path.realpath(bundle)))
    shutil.copytree(os.path.realpath(bundle), copy, symlinks=True)
    # Ardour takes its scanner's index only for a bundle older than the index,
    # by whole seconds: a file time with a fraction of a second, or in the
    # second of the scan, reads as a bundle changed since.
    before = int(time.time()) - 60
    for folder, _, files in os.walk(copy):
        for name in files + [""]:
            os.utime(os.path.join(folder, name), (before, before), follow_symlinks=False)
    scan = subprocess.run([scanner, "-f", copy], env=dict(os.environ, HOME=home, LD_LIBRARY_PATH=os.path.dirname(scanner)),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    check(scan.returncode == 0, "the VST3 scanner failed:\n" + scan.stdout)
    return home


def numbers_of(ardour, tag):
    """{track: (object number, layer, osc on)} from the scenario's lines."""
    return {int(words[0]): (int(words[1]), int(words[2]), round(float(words[3])))
            for words in ardour.lines(tag)}


def link(home):
    renderer = Renderer()
    moving = threading.Event()
    stop = threading.Event()

    def move_object_one():
        moving.wait(ARDOUR_LIMIT_S)
        while not stop.wait(0.1):
            renderer.report_position(1, 0.75)

    mover = threading.Thread(target=move_object_one)
    mover.start()
    try:
        ardour = Ardour(home, "link", listener=lambda words: words[0] == "ready" and moving.set()).run()
    finally:
        moving.set()
        stop.set()
        mover.join()
        renderer.close()

    ardour.check_survived("link")
    numbers = {track: values[0] for track, values in numbers_of(ardour, "track").items()}
    check(numbers == {1: 1, 2: 2, 3: 3}, "the tracks' object numbers: %s" % numbers)

    sent = [args for path, args in renderer.messages() if path == "/cm/plugin/obj/pos/xyz/2"]
    check(any(abs(args[0] - 0.25) < 0.001 for args in sent),
          "the host's change of track 2 did not reach the renderer: %s" % sent)

    x = {int(words[0]): float(words[1]) for words in ardour.lines("x")}
    check(abs(x.get(1, -1) - 0.75) < 0.001, "the renderer's report did not move track 1: %s" % x)
    check(abs(x.get(3, -1) - 0.5) < 0.001, "the report for object 1 moved track 3: %s" % x)
    return "numbers 1-3, host change sent, report applied (%.1f s)" % ardour.seconds


def automation_case(home, mode):
    """One mode, in the namespace this process runs in."""
    renderer = Renderer()
    rolling = threading.Event()
    stop = threading.Event()

    def move_object_one():
        if not rolling.wait(ARDOUR_LIMIT_S):
            return
        for x in MOVES:
            if stop.wait(0.1):
                return
            renderer.report_position(1, x)

    mover = threading.Thread(target=move_object_one)
    mover.start()
    try:
        ardour = Ardour(home, "automation", mode, listener=lambda words: words[0] == "rolling" and rolling.set()).run()
    finally:
        rolling.set()
        stop.set()
        mover.join()
        renderer.close()

    ardour.check_survived(mode)
    final = float(ardour.lines("x")[0][1])
    followed = any(abs(final - x) < 0.001 for x in MOVES)
    check(followed == FOLLOWS[mode], "%s: x %s the renderer (%.3f)" % (mode, "followed" if followed else "did not follow", final))

    # Ardour writes a VST3 plug-in's own change as automation only when the
    # plug-in tells it with performEdit, which VST3 allows on Ardour's UI
    # thread alone. Headless Ardour has no UI thread and no editor opens: the
    # one thread of Ardour's own that calls the plug-in, besides the process
    # thread, is the script's. As the script reads "x", Ardour hands the
    # plug-in's latest output value to the plug-in's edit controller there,
    # and the plug-in tells Ardour of it as an edit, which Write records. Any
    # other move written as automation was told on a thread of the plug-in's
    # own, the fault that crashed Ardour.
    read = [float(words[1]) for words in ardour.lines("x")]
    points = [float(value) for value in ardour.lines("automation")[0]]
    moves = [value for value in points if any(abs(value - x) < 0.001 for x in MOVES)]
    stray = [value for value in moves if not any(abs(value - taken) < 0.001 for taken in read)]
    check(not stray, "%s: %d of the renderer's moves were written as automation from a thread of the plug-in's: %s"
          % (mode, len(stray), stray))
    if RECORDS_WHAT_ARDOUR_TOOK[mode]:
        check(moves, "%s: the move that Ardour took on its own thread was not written as automation" % mode)
    return "%s: survived, x %s the renderer; %d automation points, %d of them the move Ardour took on its thread" % (
        mode, "followed" if followed else "held against", len(points), len(moves))


def automation(bundle, scanner):
    """Each mode in an Ardour and a namespace of its own, side by side: a crash
    in one mode leaves the others' results."""
    def run_mode(mode):
        argv = loopback_only_command([sys.executable, os.path.abspath(__file__), "--bundle", bundle,
                                      "--scanner", scanner, "--mode", mode, "automation"])
        return mode, subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    timeout=ARDOUR_LIMIT_S + 60)

    with concurrent.futures.ThreadPoolExecutor(len(MODES)) as pool:
        results = list(pool.map(run_mode, MODES))

    for mode, result in results:
        print(result.stdout.rstrip())
    failed = [mode for mode, result in results if result.returncode != 0]
    check(not failed, "failed in %s" % ", ".join(failed))
    return "every mode passed"


def session(home):
    renderer = Renderer()
    reloaded = []
    try:
        ardour = Ardour(home, "session",
                        listener=lambda words: words[0] == "reloaded" and reloaded.append(time.monotonic())).run()
    finally:
        renderer.close()

    ardour.check_survived("session")
    saved, restored = numbers_of(ardour, "saved"), numbers_of(ardour, "restored")
    expected = {1: (7, 1, 1), 2: (2, 3, 1), 3: (3, 1, 0)}
    check(saved == expected, "the session was saved with %s, not %s" % (saved, expected))
    check(restored == expected, "the session came back with %s, not %s" % (restored, expected))

    after = renderer.messages(since=reloaded[0])
    asked = {path for path, _ in after if path.startswith("/cm/plugin/obj/request/")}
    check({"/cm/plugin/obj/request/7", "/cm/plugin/obj/request/2"} <= asked,
          "the restored objects were not asked for: %s" % sorted(asked))
    off = [path for path, _ in after if path.split("/")[-1] == "3"]
    check(not off, "the track with \"osc on\" off came back on the renderer: %s" % off)
    return "numbers, layers and \"osc on\" restored (%.1f s)" % ardour.seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--scanner", default=next(iter(sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))), ""))
    parser.add_argument("--mode", choices=MODES, help="one automation mode, in the namespace this runs in")
    parser.add_argument("family", choices=("link", "automation", "session"))
    options = parser.parse_args()

    if shutil.which("ardour7-lua") is None or not os.path.exists(options.scanner):
        print("SKIP: Ardour 7 is not installed (Tools/install-dependencies.sh installs it)")
        return SKIP

    if in_machine_namespace():
        if os.geteuid() != 0:
            print("SKIP: the plug-in sends multicast; a namespace of its own needs root")
            return SKIP
        return subprocess.call(loopback_only_command([sys.executable] + sys.argv))

    started = time.monotonic()
    try:
        if options.family == "automation" and not options.mode:
            summary = automation(options.bundle, options.scanner)
        else:
            home = prepare_home(options.bundle, options.scanner)
            try:
                if options.mode:
                    summary = automation_case(home, options.mode)
                else:
                    summary = {"link": link, "session": session}[options.family](home)
            finally:
                shutil.rmtree(home, ignore_errors=True)
    except ScenarioFailed as failure:
        print("FAIL: %s" % failure)
        return 1

    print("PASS: %s; %.1f s" % (summary, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
