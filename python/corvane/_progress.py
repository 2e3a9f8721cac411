"""Progress and Ctrl-C during a call into the core.

Every call runs inside a watch (``_corvane._Watch``): about every 50 ms the running call takes
the GIL to run pending signal handlers (Ctrl-C's ``KeyboardInterrupt`` ends the call there,
with the interpreter as it was) and, when progress is shown, to draw the running stage.

``progress=None`` (the default) shows progress where a person is watching: in a Jupyter
notebook, or in an interactive session whose standard error is a terminal, and only for calls
from the main thread. Scripts, pipes, tests and worker threads show nothing. ``True`` always
shows it, ``False`` never. Each call counts its own work and draws its own bar, so calls
from several threads with ``progress=True`` each show their own stages. The bars are tqdm's when tqdm is installed (widgets in a notebook when ipywidgets is
installed too), otherwise lines of plain text on ``sys.stderr`` like the command line's.
"""

import sys
import threading
import time

from . import _corvane

_NAME_WIDTH = 18
_BAR_WIDTH = 24
_REDRAW_INTERVAL = 0.1


def _in_notebook():
    ipython = sys.modules.get("IPython")
    shell = ipython.get_ipython() if ipython is not None else None
    return shell is not None and "IPKernelApp" in getattr(shell, "config", {})


def _interactive_terminal():
    interactive = hasattr(sys, "ps1") or bool(sys.flags.interactive)
    stderr = sys.stderr
    return interactive and stderr is not None and stderr.isatty()


def _shown(progress):
    if progress is None:
        return (threading.current_thread() is threading.main_thread()
                and (_in_notebook() or _interactive_terminal()))
    if not isinstance(progress, bool):
        raise TypeError(f"progress must be None, True or False, not {type(progress).__name__}")
    return progress


def _tqdm_class():
    """tqdm's bar, in its notebook form when that can draw; None without tqdm."""
    try:
        if _in_notebook():
            import ipywidgets  # noqa: F401  (tqdm's notebook bars are its widgets)
            from tqdm.notebook import tqdm
            return tqdm
    except ImportError:
        pass
    try:
        from tqdm.std import tqdm
    except ImportError:
        return None
    return tqdm


def _seconds(seconds):
    return f"{seconds:.2f} s"


class TqdmBars:
    """A tqdm bar per stage, left in place when the stage ends, with tqdm's own clock set to
    the stage's start."""

    def __init__(self, tqdm):
        self._tqdm = tqdm
        self._bar = None
        self._drawn = 0.0

    def _open(self, name, total, seconds):
        bar_format = ("{desc} {percentage:3.0f}%|{bar}| {elapsed}" if total
                      else "{desc} {elapsed}")
        self._bar = self._tqdm(total=total or None, desc=name.ljust(_NAME_WIDTH), leave=True,
                               bar_format=bar_format, mininterval=0)
        self._bar.start_t -= seconds

    def _set(self, done, total):
        if total:
            self._bar.n = min(done, total)
        self._bar.refresh()

    def show(self, name, done, total, seconds):
        now = time.monotonic()
        if self._bar is None:
            self._open(name, total, seconds)
        elif now - self._drawn < _REDRAW_INTERVAL:
            return
        self._set(done, total)
        self._drawn = now

    def done(self, name, total, seconds, finished):
        if self._bar is None:
            self._open(name, total, seconds)
        self._set(total if finished else self._bar.n, total)
        self._bar.close()
        self._bar = None

    def close(self, completed):
        if self._bar is not None:
            self._bar.close()
            self._bar = None


class TextBars:
    """The command line's lines: the running stage redrawn in place, a line per ended stage
    with its time, and the whole call's."""

    def __init__(self, stream):
        self._stream = stream
        self._start = time.monotonic()
        self._drawn = 0.0
        self._width = 0

    def _draw(self, line, end=""):
        # Spaces over what is left of a longer line: not every console knows erase sequences.
        self._stream.write("\r" + line.ljust(self._width) + end)
        self._stream.flush()
        self._width = 0 if end else len(line)

    def show(self, name, done, total, seconds):
        now = time.monotonic()
        if now - self._drawn < _REDRAW_INTERVAL:
            return
        self._drawn = now
        line = name.ljust(_NAME_WIDTH) + " "
        if total:
            done = min(done, total)
            filled = done * _BAR_WIDTH // total
            line += f"[{'#' * filled}{'-' * (_BAR_WIDTH - filled)}] {done * 100 // total}% "
        elif done:
            line += f"{done} "
        self._draw(line + _seconds(seconds))

    def done(self, name, total, seconds, finished):
        stopped = "" if finished else " (stopped)"
        self._draw(f"{name.ljust(_NAME_WIDTH)} {_seconds(seconds)}{stopped}", end="\n")
        self._drawn = 0.0

    def close(self, completed):
        if completed:
            total = _seconds(time.monotonic() - self._start)
            self._draw(f"{'total'.ljust(_NAME_WIDTH)} {total}", end="\n")
        elif self._width:
            self._draw("", end="\r")


def _reporter(progress):
    if not _shown(progress):
        return None
    tqdm = _tqdm_class()
    return TqdmBars(tqdm) if tqdm is not None else TextBars(sys.stderr)


def watching(progress=False):
    """The context of one call into the core: Ctrl-C always, progress as `progress` says."""
    return _corvane._Watch(_reporter(progress))
