"""Fixtures of the QEMU tests: a machine on a fresh state folder, and a screenshot and the
debug log kept under build/qemu-failures/ when a test fails."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "qemu"))

from qemu_machine import Machine, MachineConfig, MachineError  # noqa: E402

BUILD = Path(os.environ.get("VEXA_FIRMWARE_BUILD", REPO / "build" / "firmware"))
FAILURES = REPO / "build" / "qemu-failures"
MAKE_FV = REPO / "tools" / "fv" / "make_fv.py"
PYTHON = "/usr/bin/python3"


# The POST's wait for a hot key, and the advanced root naming the form it shows.
WAIT_LINE = r"^post: waiting for hot keys"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"


def keys(machine, names, timeout=90):
    """Presses each key in turn, and waits after each for the screen to settle."""
    for name in names:
        machine.send_keys([name])
        machine.wait_until_settled(timeout)


def enter_setup(machine, timeout, start=0):
    """Del in the first POST wait after `start` in the log; returns the match of the advanced root's
    line, which names the form it opened on, once the screen has settled."""
    wait = machine.wait_for_log(WAIT_LINE, timeout, start)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, timeout, wait.end())
    machine.wait_until_settled(90)
    return shown


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


def make_volume(output, *arguments):
    """Runs the firmware-volume tool; `arguments` are its --file and section options."""
    subprocess.run([PYTHON, str(MAKE_FV), "--output", str(output), *map(str, arguments)], check=True)
    return output


@pytest.fixture
def build_dir():
    if not (BUILD / "launcher.efi").exists():
        pytest.fail(f"{BUILD} holds no firmware build: run cmake --preset firmware and build it")
    return BUILD


@pytest.fixture
def start_machine(request, tmp_path, build_dir):
    """start_machine(setup_volume=..., drivers=[...]) boots a machine headless; it is stopped
    after the test, with a screenshot and its log kept if the test failed."""
    machines = []

    def start(**options):
        config = MachineConfig(state_dir=tmp_path / f"state{len(machines)}", build_dir=build_dir, headless=True)
        for key, value in options.items():
            setattr(config, key, value)
        machine = Machine(config).start()
        machines.append(machine)
        return machine

    yield start

    report = getattr(request.node, "report_call", None)
    for index, machine in enumerate(machines):
        if report is not None and report.failed:
            FAILURES.mkdir(parents=True, exist_ok=True)
            stem = f"{request.node.name}-{index}"
            try:
                machine.screendump(FAILURES / f"{stem}.png")
            except (MachineError, OSError):
                pass
            if machine.debug_log.exists():
                shutil.copyfile(machine.debug_log, FAILURES / f"{stem}.log")
        machine.stop()
