"""Presses Ctrl-C (SIGINT to the process) at points spread over runs of a few seconds, on
each road and in calls on a large complex, and prints a JSON report: per road (or
call), the seconds from each press to the
KeyboardInterrupt (None when the run had ended first), whether the same run gives the same
bytes afterwards, and two runs that a press must not stop."""

import json
import os
import pickle
import signal
import tempfile
import threading
import time

import corvane

FRACTIONS = (0.15, 0.4, 0.65)
ROADS = {
    "euclidean": {},
    "graph distance": {"graph_distance": True},
    "priority, graph distance": {"order": "priority", "graph_distance": True},
}


def files(run):
    if isinstance(run, bytes):
        return run
    if hasattr(run, "tobytes"):
        return run.tobytes()
    if not isinstance(run, corvane.Complex):
        return repr([getattr(item, "tolist", lambda: item)() for item in run])
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "run")
        run.write(prefix)
        return [open(prefix + end, "rb").read() for end in ("_stat.txt", "_complex.txt")]


class Presses:
    """SIGINT raises KeyboardInterrupt only while a call is meant to be stopped: a press that
    lands after the call has ended is let go."""

    def __init__(self):
        self.stopping = False
        self.handled = []
        signal.signal(signal.SIGINT, self.handle)

    def handle(self, signum, frame):
        self.handled.append(time.monotonic())
        if self.stopping:
            self.stopping = False
            raise KeyboardInterrupt

    def press_after(self, seconds, running):
        def press():
            time.sleep(seconds)
            if running.is_set():
                pressed.append(time.monotonic())
                os.kill(os.getpid(), signal.SIGINT)

        pressed = []
        presser = threading.Thread(target=press)
        presser.start()
        return presser, pressed


def stopped_after(presses, call, seconds):
    """Seconds from the press to the KeyboardInterrupt, or None when the call ended first."""
    running = threading.Event()
    running.set()
    presses.stopping = True
    presser, pressed = presses.press_after(seconds, running)
    try:
        call()
        ended = None
    except KeyboardInterrupt:
        ended = time.monotonic()
    running.clear()
    presser.join()
    presses.stopping = False
    return None if ended is None or not pressed else ended - pressed[0]


def large_complex_calls(folder):
    """Calls of a second or more on a large complex: its homology, and keeping it."""
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=25000, seed=1)
    # Every point a landmark: the complex is the Rips complex, millions of simplices.
    run = corvane.induced_complex(points, 0.1, 0, 3, threads=4, progress=False,
                                  persistence=True)
    prefix = os.path.join(folder, "large")
    run.write(prefix)
    return {
        # A Complex keeps its Betti numbers: each call asks a fresh one.
        "betti": lambda: corvane.Complex._of(run._core, run.parameters).betti(progress=False),
        "persistence": run.persistence,
        "betti at": lambda: run.betti(at=0.08),
        "pickling": lambda: pickle.dumps(run),
        "reading back": lambda: corvane.read_complex(prefix + "_complex.txt").at(0.08),
    }


def report_stops(presses, calls):
    report = {}
    for name, call in calls.items():
        start = time.monotonic()
        expected = files(call())
        duration = time.monotonic() - start
        latencies = [stopped_after(presses, call, f * duration) for f in FRACTIONS]
        report[name] = {"latencies": latencies, "same afterwards": files(call()) == expected}
    return report


def main():
    points = corvane.sample("torus-uniform", R=2, r=0.8, count=250000, seed=1)
    presses = Presses()

    def road(options):
        return lambda: corvane.induced_complex(points, 0.07, 0.15, 3, threads=4, progress=False,
                                               **options)
    calls = {name: road(options) for name, options in ROADS.items()}
    # About two seconds of drawing: the fault was a press that waited for the whole sample.
    calls["sampling"] = lambda: corvane.sample("torus-uniform", R=2, r=0.8, count=10000000)
    report = report_stops(presses, calls)
    with tempfile.TemporaryDirectory() as folder:
        report.update(report_stops(presses, large_complex_calls(folder)))

    # A handler that does not raise runs during the call, which goes on to its own result.
    run = lambda: corvane.induced_complex(points, 0.07, 0.15, 3, threads=4, progress=False)  # noqa: E731
    start = time.monotonic()
    expected = files(run())
    duration = time.monotonic() - start
    running = threading.Event()
    running.set()
    presser, pressed = presses.press_after(0.3 * duration, running)
    went_on = files(run()) == expected
    ended = time.monotonic()
    running.clear()
    presser.join()
    report["handled and went on"] = {
        "went on": went_on, "handled during the call": [t < ended for t in presses.handled[-1:]]
        if pressed else "not pressed"}

    # A press stops the main thread's run, not another thread's.
    other = {}
    worker = threading.Thread(target=lambda: other.update(files=files(run())))
    worker.start()
    report["main thread stopped"] = stopped_after(presses, run, 0.3 * duration) is not None
    worker.join()
    report["other thread's run"] = other.get("files") == expected
    print(json.dumps(report))


if __name__ == "__main__":
    main()
