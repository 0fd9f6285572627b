#!/usr/bin/python3
"""Takes the README's screenshots from the real driver: boots the firmware build on a fresh
machine under QEMU, walks to each screen by key as a user would, and saves what the machine's
display shows.

  take_screenshots.py [--build build/firmware] [--output docs/screenshots]

Each screen is saved once the display has settled. The machine is headless and its state folder
is temporary, so the board starts factory-new.
"""

import argparse
import shutil
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "qemu"))

from qemu_machine import Machine, MachineConfig, MachineError  # noqa: E402

BOOT_TIMEOUT = 240
SETTLE_TIMEOUT = 90
WAIT_LINE = r"^post: waiting for hot keys"
SETUP_SHOWN = r"^pages: advanced root shows form"

# Each step: the screenshot's name, the keys that lead to it from the previous one, and what it shows.
SCREENS = [
    ("advanced-start", [], "The advanced mode on its start page"),
    ("advanced-boot", ["right"] * 4, "The boot settings"),
    ("dashboard", ["f7"], "The simple mode's dashboard"),
]


def settle(machine, directory, name):
    path = machine.wait_until_settled(SETTLE_TIMEOUT, directory)
    target = directory / f"{name}.png"
    shutil.copyfile(path, target)
    return target


def take(build, output):
    output.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as state:
        config = MachineConfig(state_dir=Path(state), build_dir=build, headless=True)
        with Machine(config) as machine:
            machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
            post = settle(machine, output, "post")
            print(f"{post}: the POST screen and its prompt")
            machine.send_keys(["delete"])
            machine.wait_for_log(SETUP_SHOWN, BOOT_TIMEOUT)
            for name, keys, what in SCREENS:
                for key in keys:
                    machine.send_keys([key])
                    machine.wait_until_settled(SETTLE_TIMEOUT)
                print(f"{settle(machine, output, name)}: {what}")
    for leftover in output.glob("settle-*.png"):
        leftover.unlink()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=REPO / "build" / "firmware")
    parser.add_argument("--output", type=Path, default=REPO / "docs" / "screenshots")
    args = parser.parse_args(argv)
    if not (args.build / "setup.fv").exists():
        print(f"{args.build} holds no firmware build: run cmake --preset firmware and build it", file=sys.stderr)
        return 2
    try:
        take(args.build, args.output)
    except MachineError as error:
        print(f"take_screenshots: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
