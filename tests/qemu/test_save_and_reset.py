"""The end of the main road on the real firmware: a setting changed in the advanced mode, F10, Ok on
the review, and the machine resets; after the reset the board's "Setup" variable holds the new value.
A probe driver started before the POST at every boot writes the variable's bytes on the debug
console."""

import re

from conftest import enter_setup, keys

BOOT_TIMEOUT = 180
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"
PROBE_LINE = r"^setup variable probe: ([0-9a-f]{4}) ([0-9a-f]+)$"
PROBE_DONE = r"^setup variable probe: done$"
SETUP_SIZE = 459
BOOT_TIMEOUT_OFFSET = 3  # the Boot tab's first row, "Boot Menu Timeout", a 16-bit number


def setup_bytes(log, start, end):
    """The "Setup" bytes that the probe wrote between start and end of the log."""
    data = bytearray()
    for match in re.finditer(PROBE_LINE, log[start:end], re.M):
        assert int(match.group(1), 16) == len(data)
        data += bytes.fromhex(match.group(2))
    return bytes(data)


def timeout_of(data):
    return int.from_bytes(data[BOOT_TIMEOUT_OFFSET:BOOT_TIMEOUT_OFFSET + 2], "little")


def test_a_saved_change_is_in_nvram_after_the_reset(start_machine, build_dir):
    machine = start_machine(drivers=[build_dir / "setup_variable_probe.efi"])
    first = machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT)
    before = setup_bytes(machine.log_text(), 0, first.end())
    assert len(before) == SETUP_SIZE
    new = 17 if timeout_of(before) != 17 else 12

    enter_setup(machine, BOOT_TIMEOUT, first.end())

    # Right to the Boot tab (Main, Tuning, Devices, Sensors, Boot); its first row is the timeout,
    # typed over in its box and kept by Enter.
    keys(machine, ["right"] * 4)
    mark = len(machine.log_text())
    keys(machine, ["backspace", "backspace"] + list(str(new)) + ["ret"])
    changed = machine.wait_for_log(CHANGED, 60, mark)
    assert int(changed.group(1), 16) & 0xFFFF == new

    # F10 shows the review with Ok focused; Enter saves and resets the machine.
    keys(machine, ["f10"])
    machine.send_keys(["ret"])
    second = machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT, changed.end())
    after = setup_bytes(machine.log_text(), changed.end(), second.end())
    assert len(after) == SETUP_SIZE
    assert timeout_of(after) == new
    assert "runtime: fatal" not in machine.log_text()
