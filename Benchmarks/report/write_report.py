#!/usr/bin/python3
"""Writes the figures of one benchmark run into BENCHMARKS.md.

    write_report.py RESULTS_DIR BENCHMARKS_MD

RESULTS_DIR holds what Tools/benchmark.sh collected: Google Benchmark's JSON
files and one JSON object per harness program. The table replaces whatever
stands between the figures markers of BENCHMARKS.md; the rest of the file is
left as it is. Each row compares a figure with its limit, where the limit is
measured in the same run when the target is relative (the empty plug-in's
host, the bare sends, one copy of the audio, the untouched board).
"""

import json
import pathlib
import statistics
import sys

BEGIN = "<!-- figures: written by Tools/benchmark.sh -->"
END = "<!-- end of figures -->"

# The whole tick's CPU (the message thread's and the sending thread's) against
# bare sendto calls of the same datagrams, at 128 instances.
TICK_LIMIT = 0.7
# The message thread's part of that tick, in µs and as a share of the whole.
MESSAGE_THREAD_LIMIT_US = 1000.0
MESSAGE_THREAD_SHARE_LIMIT = 0.1
# Datagrams per call of the sending thread's socket (UdpSendingSocket).
SENDING_BATCH = 64
LINEARITY_LIMIT = 1.25
ADM_PER_DATAGRAM_LIMIT = 1.25
IDLE_LIMIT_PERCENT = 0.5
POST_TAIL_FACTOR = 2.0
LATENCY_P99_LIMIT_MS = 70.0
LATENCY_MEDIAN_LIMIT_MS = 50.0
INCOMING_LIMIT = 20 * 128 * 50
SESSION_P99_LIMIT_MS = 50.0
SURFACE_LIMIT = 2.0
SURFACE_AT_TWICE_THE_SIZE_LIMIT = 4.0
ADM_PATTERN_LIMIT = 3.0


def harness(results, name):
    """The last JSON object that a harness program printed."""
    lines = (results / f"{name}.json").read_text().splitlines()
    return json.loads([line for line in lines if line.startswith("{")][-1])


def medians(results, name):
    """Google Benchmark's median aggregates, by the benchmark's run name."""
    data = json.loads((results / f"{name}.json").read_text())
    found = {}
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            raise SystemExit(f"{name}: {entry['run_name']}: {entry.get('error_message')}")
        if entry.get("aggregate_name") == "median":
            found[entry["run_name"]] = entry
    return found


def run_named(entries, prefix):
    return next(entry for name, entry in entries.items() if name.startswith(prefix))


class Table:
    def __init__(self):
        self.rows = []

    def add(self, item, what, target, measured, limit, ratio, met):
        self.rows.append((item, what, target, measured, limit, f"{ratio:.2f}" if ratio is not None else "—",
                          "—" if met is None else ("yes" if met else "**no**")))

    def markdown(self):
        head = ("#", "figure", "target", "measured", "limit in this run", "ratio (measured / limit)", "met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def at_most(table, item, what, target, measured, limit, unit, digits=1):
    ratio = measured / limit if limit > 0 else (0.0 if measured == 0 else float("inf"))
    table.add(item, what, target, f"{measured:.{digits}f} {unit}".strip(), f"{limit:.{digits}f} {unit}".strip(),
              ratio, measured <= limit)


def idle_rows(table, results):
    ours = [share for r in (1, 2) for share in harness(results, f"idle-ours-{r}")["cpu_share"]]
    empty = [share for r in (1, 2) for share in harness(results, f"idle-baseline-{r}")["cpu_share"]]
    ours_percent = 100 * statistics.median(ours)
    empty_percent = 100 * statistics.median(empty)
    added = ours_percent - empty_percent
    at_most(table, "1", f"idle host, 128 instances: CPU beyond the empty plug-in's host ({ours_percent:.2f} % against "
            f"{empty_percent:.2f} % of one core)", f"≤ {IDLE_LIMIT_PERCENT:g} % of one core added", added,
            IDLE_LIMIT_PERCENT, "%", 2)

    paired = harness(results, "idle-paired")
    median, q1, q3 = (100 * paired[key] for key in ("difference_median", "difference_q1", "difference_q3"))
    at_most(table, "1", f"idle hosts side by side, 128 instances each, {len(paired['difference'])} windows of "
            f"{paired['window_seconds']:g} s: ours less the empty plug-in's in the same window, median (quartiles "
            f"{q1:.2f} to {q3:.2f} %; ours {100 * paired['ours_share_median']:.2f} % against "
            f"{100 * paired['empty_share_median']:.2f} %)", f"≤ {IDLE_LIMIT_PERCENT:g} % of one core added", median,
            IDLE_LIMIT_PERCENT, "%", 2)

    spread = harness(results, "idle-spread")
    median, q1, q3 = (100 * spread[key] for key in ("difference_median", "difference_q1", "difference_q3"))
    at_most(table, "1", f"idle, {spread['instances']} instances over {spread['processes']} host processes of one computer "
            f"against one host process: what the plug-in costs in the {spread['processes']} less in the one (each ours less "
            f"the empty plug-in's beside it), {len(spread['difference'])} windows of {spread['window_seconds']:g} s, median "
            f"(quartiles {q1:.2f} to {q3:.2f} %; {100 * spread['spread_cost_median']:.2f} % against "
            f"{100 * spread['alone_cost_median']:.2f} %)", f"≤ {IDLE_LIMIT_PERCENT:g} % of one core more",
            median, IDLE_LIMIT_PERCENT, "%", 2)

    # The direct figure: what the plug-in's own threads and its tick use.
    threads = statistics.median(harness(results, f"idle-ours-{r}")["own_threads_cpu_us_per_s_per_instance"]
                                for r in (1, 2))
    tick = harness(results, "idle-tick")
    tick_per_instance = tick["tick_cpu_us_per_s_per_instance_median"]
    each = "; ".join(f"{name} {usage['cpu_us_per_s']:.1f} µs/s, {usage['wake_ups_per_s']:.1f} wake-ups/s"
                     for name, usage in sorted(harness(results, "idle-ours-1")["own_threads"].items()))
    limit = 10000 * IDLE_LIMIT_PERCENT / 128
    at_most(table, "1", f"idle, 128 instances: the tick ({tick['tick_cpu_us_median']:.1f} µs a tick) and the "
            f"plug-in's own threads ({each}), CPU per instance", f"≤ {IDLE_LIMIT_PERCENT:g} % of one core over 128",
            tick_per_instance + threads, limit, "µs/s", 2)


def tick_rows(table, results):
    ticks = medians(results, "cm_tick_benchmark")
    per_instance = {}
    for count in (1, 8, 32, 128):
        entry = run_named(ticks, f"controllerTick/instances:{count}/")
        tick_us, bare_us = entry["real_time"], entry["bare_sends_us"]
        per_instance[count] = tick_us / count
        what = (f"tick, {count} instance{'s' if count > 1 else ''} ({int(entry['datagrams'])} datagrams): the message "
                f"thread {entry['message_thread_us']:.0f} µs and the sending thread {entry['sending_thread_us']:.0f} µs; "
                f"bare sendto of the same: {bare_us:.0f} µs")
        if count == 128:
            at_most(table, "2", what, f"≤ {TICK_LIMIT:g} × the bare sends", tick_us, TICK_LIMIT * bare_us, "µs", 0)
        else:
            # A small tick pays the sending thread's wake-up, which a large one shares out.
            table.add("2", what, "—", f"{tick_us:.0f} µs ({tick_us / bare_us:.2f} × the bare sends)", "—", None, None)
    whole = run_named(ticks, "controllerTick/instances:128/")
    message_us = whole["message_thread_us"]
    at_most(table, "2", "tick, 128 instances: the message thread's part", f"≤ {MESSAGE_THREAD_LIMIT_US:g} µs", message_us,
            MESSAGE_THREAD_LIMIT_US, "µs", 0)
    at_most(table, "2", f"tick, 128 instances: the message thread's part of the whole tick's CPU ({message_us:.0f} of "
            f"{whole['real_time']:.0f} µs)", f"≤ {MESSAGE_THREAD_SHARE_LIMIT:g}", message_us / whole["real_time"],
            MESSAGE_THREAD_SHARE_LIMIT, "", 3)
    at_most(table, "2", f"tick per instance at 128 ({per_instance[128]:.1f} µs) against at 8 "
            f"({per_instance[8]:.1f} µs): linear growth", "≤ 1.25 × (linear)", per_instance[128] / per_instance[8],
            LINEARITY_LIMIT, "", 2)
    native = whole
    adm = run_named(ticks, "controllerTickWithAdm/instances:128/bundling:0/")
    native_per_datagram = native["real_time"] / native["datagrams"]
    adm_datagrams = adm["datagrams"] + adm["adm_datagrams"]
    at_most(table, "2", f"tick with ADM-OSC on, 128 instances ({int(adm['datagrams'])} + {int(adm['adm_datagrams'])} "
            f"datagrams): {adm['real_time']:.0f} µs against {native['real_time']:.0f} µs for the renderer's link alone; "
            f"per datagram", "≤ 1.25 × the link alone's per datagram", adm["real_time"] / adm_datagrams,
            ADM_PER_DATAGRAM_LIMIT * native_per_datagram, "µs", 2)
    bundled = run_named(ticks, "controllerTickWithAdm/instances:128/bundling:1/")
    table.add("2", f"tick with ADM-OSC on and bundling, 128 instances: {int(bundled['adm_messages'])} ADM-OSC messages "
              f"in {int(bundled['adm_datagrams'])} datagrams (without bundling {int(adm['adm_datagrams'])})",
              "—", f"{bundled['real_time']:.0f} µs (without {adm['real_time']:.0f} µs)", "—", None, None)
    batches = {int(entry["batch"]): entry for name, entry in ticks.items() if name.startswith("sendingBatch/")}
    each = "; ".join(f"{size}: {entry['real_time'] / entry['datagrams']:.2f}" for size, entry in sorted(batches.items()))
    chosen = batches[SENDING_BATCH]
    table.add("2", f"the sending batch: a tick's {int(chosen['datagrams'])} datagrams through the sending socket, "
              f"CPU per datagram by datagrams a call ({each} µs; bare sendto "
              f"{chosen['bare_sends_us'] / chosen['datagrams']:.2f} µs)", f"{SENDING_BATCH} a call",
              f"{chosen['real_time'] / chosen['datagrams']:.2f} µs ({chosen['real_time'] / chosen['bare_sends_us']:.2f} × "
              f"bare sendto)", "—", None, None)


def audio_rows(table, results):
    audio = medians(results, "cm_audio_benchmark")
    copy = run_named(audio, "copyAudioOnce")
    for events in (0, 16, 256):
        entry = run_named(audio, f"processBlock/midi_events:{events}/")
        calls = entry["heap_calls_per_iteration"]
        table.add("3", f"processBlock, 512 × 2 samples, {events} MIDI events: heap calls per block", "0", f"{calls:g}",
                  "0", None, calls == 0)
        if events == 0:
            at_most(table, "3", "processBlock, no MIDI: CPU time against one copy of the block's audio",
                    "≤ one audio copy", entry["cpu_time"], copy["cpu_time"], "ns", 1)
        else:
            table.add("3", f"processBlock, {events} MIDI events: CPU time", "—", f"{entry['cpu_time'] / 1000:.2f} µs",
                      "—", None, None)
    post = harness(results, "post-latency")
    table.add("3", f"board post, {post['post']['count']:,} posts over {post['boards']} boards: heap calls", "0",
              f"{post['heap_calls']}", "0", None, post["heap_calls"] == 0)
    posts, untouched = post["post"], post["untouched_board"]
    beside = (f"the same post to a board no other thread touches: 99.99th percentile {untouched['p9999_ns'] / 1000:.2f} µs, "
              f"worst {untouched['worst_ns'] / 1000:.2f} µs")
    at_most(table, "3", f"board post while the delivery thread runs, 99.99th percentile (median {posts['p50_ns']} ns); "
            f"{beside}", "within the untouched board's worst", posts["p9999_ns"] / 1000, untouched["worst_ns"] / 1000,
            "µs", 2)
    at_most(table, "3", "board post while the delivery thread runs, worst case", "≤ 2 × the untouched board's worst",
            posts["worst_ns"] / 1000, POST_TAIL_FACTOR * untouched["worst_ns"] / 1000, "µs", 2)


def latency_rows(table, results):
    latency = harness(results, "change-latency")
    what = f"host change to datagram at the peer, {latency['changes']:,} changes ({latency['lost']} lost)"
    at_most(table, "4", f"{what}, 99th percentile (worst {latency['worst_ms']:.1f} ms)",
            "≤ one tick + one delivery", latency["p99_ms"], LATENCY_P99_LIMIT_MS, "ms", 1)
    at_most(table, "4", f"{what}, median", "≤ one tick", latency["p50_ms"], LATENCY_MEDIAN_LIMIT_MS, "ms", 1)


def incoming_rows(table, results):
    incoming = harness(results, "incoming-throughput")
    fastest = incoming["as_fast_as_possible"]
    rate = fastest["read_per_second"]
    table.add("5", f"position reports read per second, 128 instances, sender as fast as it can "
              f"({fastest['sent']:,} sent, {fastest['dropped']:,} dropped by the socket, "
              f"{fastest['stale_objects']} objects left at an older position)", "≥ 128,000 /s", f"{rate:,.0f} /s",
              f"{INCOMING_LIMIT:,} /s", rate / INCOMING_LIMIT, rate >= INCOMING_LIMIT and fastest["stale_objects"] == 0)
    for key, name in (("at_target", "at the target rate"), ("below_throughput", "at 0.9 × the measured throughput")):
        run = incoming[key]
        lost = run["dropped"] + run["stale_objects"]
        table.add("5", f"reports lost {name}: dropped by the socket ({run['dropped']:,}) or objects left at an older "
                  f"position ({run['stale_objects']}) ({run['offered_per_second']:,.0f} /s for 2 s, {run['sent']:,} sent)",
                  "0", f"{lost:,}", "0", None, lost == 0)


def session_rows(table, results):
    session = harness(results, "session-latency")
    relayed, own = session["relayed"], session["own"]
    what = (f"renderer's report to its value in another host process, {session['instances']} instances over "
            f"{session['processes']} processes, {relayed['reports']:,} reports ({session['lost']} lost)")
    at_most(table, "10", f"{what}, 99th percentile (median {relayed['p50_us'] / 1000:.2f} ms, worst "
            f"{relayed['worst_us'] / 1000:.2f} ms; in the process that holds the port: median {own['p50_us'] / 1000:.2f} ms, "
            f"99th percentile {own['p99_us'] / 1000:.2f} ms)", "≤ one tick", relayed["p99_us"] / 1000, SESSION_P99_LIMIT_MS,
            "ms", 2)


def discovery_rows(table, results):
    discovery = medians(results, "cm_discovery_benchmark")
    for prefix, name in (("browseReply", "renderer's browse reply (PTR, SRV, A, AAAA, TXT) read and matched"),
                         ("enumerationReply", "service-type enumeration reply read")):
        entry = run_named(discovery, prefix)
        table.add("6", name, "—", f"{entry['items_per_second']:,.0f} replies/s", "—", None, None)


def memory_rows(table, results):
    for plugin, name in (("ours", "resident memory per added instance"),
                         ("baseline", "the same for the empty plug-in")):
        per_instance = statistics.median(harness(results, f"idle-{plugin}-{r}")["resident_kib_per_added_instance"]
                                         for r in (1, 2))
        table.add("7", name, "—", f"{per_instance:,.0f} KiB", "—", None, None)


def surface_rows(table, results):
    surface = medians(results, "cm_surface_benchmark")
    alone = run_named(surface, "surfaceRepaint/instances:1/")
    full = run_named(surface, "surfaceRepaint/instances:128/")
    moved = run_named(surface, "surfaceRepaintAfterOthersMoved/instances:128/")
    at_most(table, "8", f"editor surface, one full repaint with {int(full['others'])} others shown against the instance "
            f"alone ({alone['cpu_time']:.0f} µs); right after the others moved: {moved['cpu_time']:.0f} µs",
            "≤ 2 × alone", full["cpu_time"], SURFACE_LIMIT * alone["cpu_time"], "µs", 0)
    twice = run_named(surface, "surfaceRepaintAtTwiceTheSize/instances:128/")
    at_most(table, "8", f"the same at twice the editor's size (200 %, four times the pixels), {int(twice['others'])} "
            f"others shown, against the instance alone at the default size",
            "≤ 4 × alone at 100 %", twice["cpu_time"], SURFACE_AT_TWICE_THE_SIZE_LIMIT * alone["cpu_time"], "µs", 0)


def adm_inbox_rows(table, results):
    reads = medians(results, "cm_adm_inbox_benchmark")
    plain, star, listed, alternatives = (run_named(reads, f"admDatagramRead/object_part:{part}/") for part in range(4))
    at_most(table, "9", f"ADM-OSC bundle of 128 positions read as the inbox reads it, object number 15 alternatives "
            f"({int(alternatives['datagram_bytes']):,} bytes), against a plain number ({plain['cpu_time']:.1f} µs)",
            "≤ 3 × the plain number's", alternatives["cpu_time"], ADM_PATTERN_LIMIT * plain["cpu_time"], "µs", 1)
    table.add("9", "the same bundle with \"*\" (each message for every object) and with \"[1-9]\"", "—",
              f"{star['cpu_time']:.1f} µs and {listed['cpu_time']:.1f} µs", "—", None, None)


def run_lines(results):
    run = json.loads((results / "run.json").read_text())
    return (f"Run of {run['date']} on commit {run['commit']}: {run['cpu']}, {run['cores']} cores, "
            f"{run['memory_gib']} GiB, Linux {run['kernel']}. Load average (1, 5, 15 min) "
            f"{run['load_before']} before and {run['load_after']} after. The command took {run['total_seconds']} s: "
            f"{run['build_seconds']} s to build, {run['waiting_seconds']} s waiting for a quiet machine, "
            f"{run['measuring_seconds']} s of measuring.")


def main():
    results = pathlib.Path(sys.argv[1])
    report = pathlib.Path(sys.argv[2])
    table = Table()
    for rows in (idle_rows, tick_rows, audio_rows, latency_rows, incoming_rows, session_rows, discovery_rows, memory_rows,
                 surface_rows, adm_inbox_rows):
        rows(table, results)

    figures = f"{BEGIN}\n\n{run_lines(results)}\n\n{table.markdown()}\n\n{END}"
    text = report.read_text() if report.exists() else f"# Benchmarks\n\n{BEGIN}\n{END}\n"
    if BEGIN not in text or END not in text:
        raise SystemExit(f"{report} has no figures markers")
    before, rest = text.split(BEGIN, 1)
    after = rest.split(END, 1)[1]
    report.write_text(before + figures + after)
    print(table.markdown())


if __name__ == "__main__":
    main()
