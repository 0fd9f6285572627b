#!/usr/bin/python3
"""setup_entry_share: the time from Del in the POST wait to the first complete page of setup,
over the stock firmware's own time from power-on to the launcher, both measured on one machine
under QEMU (the real driver, a fresh state folder).

  setup_entry.py [--build build/firmware]

Times are taken when each debug-console line appears, so both spans carry the same polling
delay; the page counts as complete once two screendumps a twentieth of a second apart agree
after the driver showed it. The page's clock and live values tick once a second, so a longer
gap would time the next tick rather than the painting.
"""

import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "qemu"))

from machine_figure import run_figure  # noqa: E402
from qemu_machine import Machine, MachineConfig  # noqa: E402

TIMEOUT = 300
PAINTED_INTERVAL = 0.05
LAUNCHER = r"^launcher: "
WAIT_LINE = r"^post: waiting for hot keys"
SHOWN = r"^pages: advanced root shows form"


def measure(build):
    with tempfile.TemporaryDirectory() as state:
        config = MachineConfig(state_dir=Path(state), build_dir=build, headless=True)
        power_on = time.monotonic()
        with Machine(config) as machine:
            machine.wait_for_log(LAUNCHER, TIMEOUT)
            firmware = time.monotonic() - power_on
            machine.wait_for_log(WAIT_LINE, TIMEOUT)
            pressed = time.monotonic()
            machine.send_keys(["delete"])
            machine.wait_for_log(SHOWN, TIMEOUT)
            machine.wait_until_settled(TIMEOUT, interval=PAINTED_INTERVAL)
            entry = time.monotonic() - pressed
    return entry / firmware


def main(argv):
    return run_figure("setup_entry", "setup_entry_share", measure, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
