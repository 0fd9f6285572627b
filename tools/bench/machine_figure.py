"""The command line of a figure measured on a machine under QEMU: `--build` names the firmware
build; the figure is printed as "name value", a machine failure goes to stderr with status 1."""

import argparse
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "qemu"))

from qemu_machine import MachineError  # noqa: E402


def run_figure(program, figure, measure, description, argv):
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--build", type=Path, default=REPO / "build" / "firmware")
    args = parser.parse_args(argv)
    try:
        value = measure(args.build)
    except MachineError as error:
        print(f"{program}: {error}", file=sys.stderr)
        return 1
    print(f"{figure} {value:.3f}")
    return 0
