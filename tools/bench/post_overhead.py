#!/usr/bin/python3
"""post_overhead_share: the setup driver's entry plus the POST flow with a wait of 0 seconds, up
to the start of the boot image, over the stock firmware's own time from power-on to the launcher,
both measured on one machine under QEMU (the real driver and board, a fresh state folder).

The entry runs from the driver's first line to the end of the setup volume's dispatch; the flow
from the board's call of the POST services to the boot image's first line. Between the two the
board's boot manager connects the controllers, as any firmware's boot manager does: that is
the platform's time, not the driver's.

  post_overhead.py [--build build/firmware]

The machine boots the board with one further driver that sets the POST wait to 0 before the
setup driver starts. Times are taken when each debug-console line first appears in the log.
"""

import re
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "qemu"))

from machine_figure import run_figure  # noqa: E402
from qemu_machine import Machine, MachineConfig, MachineError  # noqa: E402

TIMEOUT = 300
POLL_INTERVAL = 0.005
PATTERNS = {
    "launcher": r"^launcher: ",
    "timeout set": r"^zero timeout: set 0000000000000000$",
    "entry": r"^engine: driver entry$",
    "dispatched": r"^launcher: setup volume dispatched",
    "flow": r"^post: flow started$",
    "no wait": r"^post: waiting for hot keys, ticks 0000000000000000$",  # the flow really ran without a wait
    "booted": r"^boot application started$",
}


def seen_times(machine, patterns, power_on):
    """The time after power-on at which each pattern's first line appeared, polling the log
    more often than the spans are long."""
    expressions = {name: re.compile(pattern, re.MULTILINE) for name, pattern in patterns.items()}
    times = {}
    deadline = time.monotonic() + TIMEOUT
    while len(times) < len(expressions):
        now = time.monotonic()
        if now > deadline:
            missing = sorted(set(expressions) - set(times))
            raise MachineError(f"no {missing} within {TIMEOUT} s; the log:\n{machine.log_text()}")
        text = machine.log_text()
        for name, expression in expressions.items():
            if name not in times and expression.search(text):
                times[name] = now - power_on
        time.sleep(POLL_INTERVAL)
    return times


def measure(build):
    with tempfile.TemporaryDirectory() as state:
        config = MachineConfig(state_dir=Path(state), build_dir=build, headless=True,
                               drivers=[build / "zero_timeout.efi"])
        power_on = time.monotonic()
        with Machine(config) as machine:
            seen = seen_times(machine, PATTERNS, power_on)
    entry = seen["dispatched"] - seen["entry"]
    flow = seen["booted"] - seen["flow"]
    return (entry + flow) / seen["launcher"]


def main(argv):
    return run_figure("post_overhead", "post_overhead_share", measure, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
