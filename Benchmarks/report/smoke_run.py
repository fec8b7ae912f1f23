#!/usr/bin/python3
"""Runs one benchmark program briefly, as ctest's smoke test of it: the program
must exit with 0 and print what Tools/benchmark.sh reads from it.

    smoke_run.py google <program> [arguments]   a Google Benchmark program: it
        prints JSON with at least one benchmark and none that reported an error
    smoke_run.py harness <program> [arguments]  a harness program: it prints one
        JSON object

The figures of such a short run mean nothing; they are not looked at."""

import json
import subprocess
import sys

TIME_LIMIT_SECONDS = 240


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check_google_benchmark(output):
    benchmarks = output.get("benchmarks", [])
    if not benchmarks:
        fail("no benchmark ran")
    for benchmark in benchmarks:
        if benchmark.get("error_occurred"):
            fail(f"{benchmark.get('name')}: {benchmark.get('error_message')}")
    print(f"{len(benchmarks)} results, no errors")


def check_harness(output):
    if not isinstance(output, dict) or not output:
        fail("the program printed no JSON object with figures")
    print(f"figures: {', '.join(output)}")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("google", "harness"):
        fail(__doc__)
    kind, command = sys.argv[1], sys.argv[2:]
    if kind == "google":
        command += ["--benchmark_format=json"]

    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, timeout=TIME_LIMIT_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        fail(f"still running after {TIME_LIMIT_SECONDS} s")
    if run.returncode != 0:
        fail(f"exit status {run.returncode}")

    try:
        output = json.loads(run.stdout)
    except json.JSONDecodeError as error:
        fail(f"the output is not JSON ({error}): {run.stdout[:200]!r}")

    if kind == "google":
        check_google_benchmark(output)
    else:
        check_harness(output)


if __name__ == "__main__":
    main()
