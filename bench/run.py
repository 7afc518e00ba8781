"""Runs every measurement beside its baseline and prints one table of ratios.

In-process work (turn statement, first load, ticket) runs under Google Benchmark with its
repetitions randomly interleaved; the process-level figures (start, memory, touch to ticket) are
taken here, kiosk and baseline launches alternating, on a private Xvfb. The private database and
print queue come from the environment (ODBCINI, XDG_CONFIG_HOME, CUPS_SERVER, KIOSK_CUPS_DIR).

    run.py BUILD_DIR [--turns N] [--starts N] [--repetitions N]
"""

import argparse
import json
import os
import statistics
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

PICTURE = os.path.join(ROOT, "screens", "pictures", "form1.jpg")
# Two far corners of the welcome picture, where it is red; the bare display is black there.
PROBES = ((10, 10), (1270, 790))
RED = (0xE5, 0x13, 0x14)
WAIT_MS = 1000


def quartiles(values):
    ordered = sorted(values)
    if len(ordered) < 2:
        return ordered[0], ordered[0], ordered[0]
    q = statistics.quantiles(ordered, n=4, method="inclusive")
    return q[0], q[1], q[2]


def ratio_of(kiosk, baseline):
    """The ratio of the medians, and the interquartile range of every kiosk/baseline pair."""
    pairs = [k / b for k in kiosk for b in baseline]
    low, _, high = quartiles(pairs)
    return statistics.median(kiosk) / statistics.median(baseline), low, high


def google_benchmark(binary, repetitions, extra_env=None, min_time=None):
    """Per-repetition real times in ns, by benchmark name (without its suffixes)."""
    argv = [binary, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
            "--benchmark_enable_random_interleaving=true"]
    if min_time is not None:
        argv.append(f"--benchmark_min_time={min_time}")
    env = dict(os.environ)
    env.update(extra_env or {})
    out = subprocess.run(argv, env=env, capture_output=True, text=True, check=True,
                         timeout=600).stdout
    times = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"].split("/")[0]
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]]
        times.setdefault(name, []).append(run["real_time"] * scale)
    return times


# The harness reads the kiosk's path when it is imported.
def import_harness(kiosk):
    os.environ["KIOSK_BINARY"] = kiosk
    import harness  # noqa: E402
    import turns  # noqa: E402
    return harness, turns


def process_figures(build, turns_count, starts):
    kiosk = os.path.join(build, "turn-kiosk")
    minimal = os.path.join(build, "bench", "minimal-picture")
    os.environ["KIOSK_E2E_WORKDIR"] = os.path.join(build, "bench-work")
    harness, turns = import_harness(kiosk)

    class Probe(harness.X11Client):
        def pixel(self, x, y):
            """The root window's pixel as (r, g, b), by one GetImage request."""
            self._socket.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, x, y, 1, 1,
                                             0xFFFFFFFF))
            data = self._reply()[32:36]
            return data[2], data[1], data[0]

        def touch(self, x, y):
            """Moves the pointer and presses and releases the left button through XTEST; returns
            once the server has taken the release (a round trip after it)."""
            if not hasattr(self, "_xtest"):
                name = b"XTEST"
                padded = name + b"\0" * (-len(name) % 4)
                self._socket.sendall(struct.pack("<BxHHxx", 98, 2 + len(padded) // 4,
                                                 len(name)) + padded)
                reply = self._reply()
                if not reply[8]:
                    raise RuntimeError("the X server has no XTEST")
                self._xtest = reply[9]
            for kind, detail in ((6, 0), (4, 1), (5, 1)):  # motion, press, release
                self._socket.sendall(struct.pack("<BBHBBxxIIIIhhIHBB", self._xtest, 2, 9, kind,
                                                 detail, 0, self.root, 0, 0, x, y, 0, 0, 0, 0))
            self._socket.sendall(struct.pack("<BxH", 43, 1))  # GetInputFocus as a round trip
            self._reply()

    class Bench(turns.TurnTestCase):
        def runTest(self):
            pass

        def painted(self):
            return all(all(abs(c - e) <= 12 for c, e in zip(self.probe.pixel(*p), RED))
                       for p in PROBES)

        def black(self):
            return all(self.probe.pixel(*p) == (0, 0, 0) for p in PROBES)

        def viewable(self, name):
            info = self._tool(["xwininfo", "-name", name], check=False)
            return info.returncode == 0 and "IsViewable" in info.stdout

        def launch(self, argv, name):
            """Seconds from the launch to the window mapped and its picture on the screen, and
            the process's peak resident memory then (KiB). The process is stopped after."""
            env = self._x_env({"XDG_RUNTIME_DIR": os.path.join(self.work, "runtime")})
            started = time.monotonic()
            process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, cwd=self.work)
            try:
                harness.wait_until(lambda: self.viewable(name), 20, f"{name} mapped",
                                   interval=0.002)
                harness.wait_until(self.painted, 20, f"{name} painted", interval=0.001)
                elapsed = time.monotonic() - started
                hwm = turns.status_kib(process.pid, "VmHWM")
            finally:
                harness._stop(process)
            harness.wait_until(self.black, 10, "the screen black again")
            return elapsed, hwm

    case = Bench("runTest")
    case.setUp()
    try:
        case.start_display()
        case.probe = Probe(case.display_number)
        case.addCleanup(case.probe.close)
        os.makedirs(os.path.join(case.work, "runtime"), mode=0o700, exist_ok=True)
        programs = {"kiosk": ([kiosk], "Form1"), "minimal": ([minimal, PICTURE], "minimal")}
        for key in programs:  # one launch each to warm the caches
            case.launch(*programs[key])
        start = {"kiosk": [], "minimal": []}
        peak = {"kiosk": [], "minimal": []}
        for i in range(starts):
            order = ["kiosk", "minimal"] if i % 2 == 0 else ["minimal", "kiosk"]
            for key in order:
                elapsed, hwm = case.launch(*programs[key])
                start[key].append(elapsed * 1000)
                peak[key].append(hwm)

        # The turns: a visitor's walk, the channel touch timed to the captured job.
        touch = []
        for i in range(turns_count):
            case.to_form3(first=(i == 0))
            area = turns.AREAS[turns.CHANNELS[i % len(turns.CHANNELS)]]
            jobs = len(case.printed_jobs())
            case.probe.touch(*area)
            touched = time.monotonic()
            harness.wait_until(lambda: len(case.printed_jobs()) > jobs, 20, "the ticket",
                               interval=0.001)
            touch.append((time.monotonic() - touched) * 1000 - WAIT_MS)
            case.wait_front("Form1")
        after_turns = turns.status_kib(case.kiosk.pid, "VmHWM")
    finally:
        case.doCleanups()
    return {"start_ms": start, "peak_kib_at_start": peak, "touch_ms": touch,
            "kiosk_peak_kib_after_turns": after_turns, "turns": turns_count}



def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e3:.1f} µs"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--turns", type=int, default=100)
    parser.add_argument("--starts", type=int, default=16)
    parser.add_argument("--repetitions", type=int, default=25)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    rows = []

    def row(figure, kiosk, baseline, goal, unit=fmt_time):
        ratio, low, high = ratio_of(kiosk, baseline)
        rows.append((figure, unit(statistics.median(kiosk)), unit(statistics.median(baseline)),
                     f"{ratio:.3f}", f"{low:.3f}–{high:.3f}", f"≤ {goal:.2f}",
                     "met" if ratio <= goal else "missed"))

    # The process figures first: they need the display that the ticket benchmark uses too.
    process = process_figures(build, args.turns, args.starts)

    data = google_benchmark(os.path.join(build, "bench", "bench-data"), args.repetitions,
                            min_time=0.2)
    row("turn statement", data["BM_TurnStatement_Kiosk"], data["BM_TurnStatement_Baseline"], 1.05)
    row("first load", data["BM_FirstLoad_Kiosk"], data["BM_FirstLoad_Baseline"], 1.05)

    ticket = google_benchmark(os.path.join(build, "bench", "bench-ticket"), args.repetitions,
                              extra_env={"QT_QPA_PLATFORM": "offscreen"})
    row("ticket", ticket["BM_Ticket_Kiosk"], ticket["BM_Ticket_Baseline"], 1.10)

    ms = lambda v: f"{v:.0f} ms"  # noqa: E731
    kib = lambda v: f"{v / 1024:.1f} MiB"  # noqa: E731
    row("start", process["start_ms"]["kiosk"], process["start_ms"]["minimal"], 1.20, unit=ms)
    row(f"memory (after {process['turns']} turns)", [process["kiosk_peak_kib_after_turns"]],
        process["peak_kib_at_start"]["minimal"], 1.50, unit=kib)

    touch = process["touch_ms"]
    low, median, high = quartiles(touch)

    print("| figure | kiosk (median) | baseline (median) | ratio | IQR of ratio | goal | |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print(f"| touch to ticket, less the {WAIT_MS} ms wait | {median:.1f} ms "
          f"(IQR {low:.1f}–{high:.1f}, n={len(touch)}) | — | — | — | median in ms | |")
    print()
    ticket_submit = ticket["BM_Ticket_BaselineAndSubmit"]
    r, lo, hi = ratio_of(ticket["BM_Ticket_Kiosk"], ticket_submit)
    print(f"ticket beside the bare painter that also submits with cupsPrintFile: "
          f"{fmt_time(statistics.median(ticket_submit))}, ratio {r:.3f} (IQR {lo:.3f}–{hi:.3f})")
    for name, label in (("BM_Cups_DefaultCheck", "the default-printer check"),
                        ("BM_Cups_PrintJob", "one Print-Job request with the ticket's file")):
        print(f"{label} alone: {fmt_time(statistics.median(ticket[name]))}")
    print(f"kiosk peak resident memory right after start: "
          f"{kib(statistics.median(process['peak_kib_at_start']['kiosk']))}; repetitions "
          f"{args.repetitions} (in-process), {args.starts} launches each, {args.turns} turns")

    with open(os.path.join(build, "bench-results.json"), "w") as out:
        json.dump({"data": data, "ticket": ticket, "process": process}, out, indent=1)


if __name__ == "__main__":
    main()
