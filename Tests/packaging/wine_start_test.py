#!/usr/bin/python3
"""Starting Wine (Tools/wine-start.sh): a start that fails is tried again a few
times at most, each failed try said with Wine's words and exit status, and a
start that never succeeds fails and says so. Wine and its server are stand-ins
that follow a plan, one line for each time they are called."""

import subprocess
import tempfile
import unittest
from pathlib import Path

LIBRARY = Path(__file__).resolve().parents[2] / "Tools" / "wine-start.sh"

# Follows the next line of its plan: "hang", or "STATUS|WORDS" (WORDS on
# stderr, "\r\n" ending each line as Windows programs end theirs). Every call
# is logged.
STAND_IN = r"""#!/bin/bash
name=$(basename "$0")
echo "$name $*" >> "$CALLS"
[ "${1:-}" = -k ] || [ "${1:-}" = -w ] && exit 0
plan="$PLANS/$name"
[ -s "$plan" ] || exit 0
line=$(head -n 1 "$plan")
sed -i 1d "$plan"
[ "$line" = hang ] && exec sleep 30
[ -n "${line#*|}" ] && printf '%s\r\n' "${line#*|}" >&2
exit "${line%%|*}"
"""

FAILED_TRY = "Wine did not start"
GAVE_UP = "Wine could not be started in 3 tries: nothing ran in it"


def start(wine_plan, server_plan=(), persistent=False):
    """Runs start_wine against the stand-ins; gives its exit status, its
    stderr lines and the calls the stand-ins saw."""
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        (work / "plans").mkdir()
        for name, plan in (("wine64", wine_plan), ("wineserver", server_plan)):
            program = work / name
            program.write_text(STAND_IN)
            program.chmod(0o755)
            (work / "plans" / name).write_text("".join(line + "\n" for line in plan))
        script = (f"source '{LIBRARY}'; wine='{work}/wine64'; wineserver='{work}/wineserver'; "
                  f"wine_start_seconds=1; start_wine {'--persistent' if persistent else ''}")
        result = subprocess.run(["bash", "-c", script], capture_output=True, timeout=60,
                                env={"PATH": "/usr/bin:/bin", "WINEPREFIX": str(work / "prefix"),
                                     "CALLS": str(work / "calls"), "PLANS": str(work / "plans")})
        calls = (work / "calls").read_text().splitlines() if (work / "calls").exists() else []
        # Read as bytes and split on line feeds alone: a carriage return left
        # in Wine's words is a fault.
        said = result.stderr.decode().split("\n")[:-1]
        return result.returncode, said, calls


class StartWineTest(unittest.TestCase):
    def test_tries_again_until_wine_starts_or_the_tries_run_out(self):
        cases = [
            # (situation, Wine's plan, exit status, what stderr says)
            ("starts at once", ["0|"], 0, []),
            ("fails once with words, then starts",
             ["1|wine: failed to open L\"C:\\windows\\syswow64\\rundll32.exe\": c0000135", "0|"], 0,
             ["Wine did not start (try 1 of 3, exit status 1); Wine said:",
              "    wine: failed to open L\"C:\\windows\\syswow64\\rundll32.exe\": c0000135"]),
            ("fails twice without a word, then starts", ["5|", "1|", "0|"], 0,
             ["Wine did not start (try 1 of 3, exit status 5); Wine said nothing",
              "Wine did not start (try 2 of 3, exit status 1); Wine said nothing"]),
            ("hangs once, then starts", ["hang", "0|"], 0,
             ["Wine did not start (try 1 of 3, no answer within 1 s); Wine said nothing"]),
            ("never starts", ["1|", "1|", "1|", "0|"], 1,
             ["Wine did not start (try 1 of 3, exit status 1); Wine said nothing",
              "Wine did not start (try 2 of 3, exit status 1); Wine said nothing",
              "Wine did not start (try 3 of 3, exit status 1); Wine said nothing",
              GAVE_UP]),
            ("what a start that succeeds says is passed on", ["0|wine: configuration has been updated."], 0,
             ["wine: configuration has been updated."]),
        ]
        for situation, plan, status, said in cases:
            with self.subTest(situation):
                got_status, got_said, calls = start(plan)
                self.assertEqual(got_status, status)
                self.assertEqual(got_said, said)
                tries = min(len(plan), 3)
                self.assertEqual(calls.count("wine64 cmd /c exit"), tries)
                # Each failed try leaves no server behind for the next try.
                self.assertEqual(calls.count("wineserver -k"), tries - (status == 0))
                self.assertEqual(calls.count("wineserver -w"), tries - (status == 0))

    def test_a_persistent_start_starts_the_server_before_each_try(self):
        status, said, calls = start(["1|", "0|"], server_plan=["0|", "0|"], persistent=True)
        self.assertEqual(status, 0)
        self.assertEqual(calls, ["wineserver -p", "wine64 cmd /c exit", "wineserver -k", "wineserver -w",
                                 "wineserver -p", "wine64 cmd /c exit"])

        status, said, calls = start(["0|"], server_plan=["1|wineserver: could not create the socket", "0|"],
                                    persistent=True)
        self.assertEqual(status, 0)
        self.assertEqual(said, ["Wine did not start (try 1 of 3, exit status 1); Wine said:",
                                "    wineserver: could not create the socket"])
        self.assertEqual(calls, ["wineserver -p", "wineserver -k", "wineserver -w",
                                 "wineserver -p", "wine64 cmd /c exit"])

    def test_a_start_that_is_not_persistent_leaves_the_server_to_wine(self):
        status, _, calls = start(["0|"])
        self.assertEqual(status, 0)
        self.assertEqual(calls, ["wine64 cmd /c exit"])


if __name__ == "__main__":
    unittest.main()
