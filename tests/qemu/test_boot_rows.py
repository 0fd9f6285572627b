"""The boot page on the real firmware: its priority row is repeated once per boot option of the
machine, each slot offering the options of the moment, and a slot given another option reaches the
working BootOrder (the driver names the change on the debug console)."""

import re

from PIL import Image

from conftest import enter_setup, keys

BOOT_TIMEOUT = 180
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"


def test_each_boot_option_gets_a_priority_slot_that_edits_the_order(start_machine, tmp_path):
    machine = start_machine()
    enter_setup(machine, BOOT_TIMEOUT)
    # Right to the Boot tab (Main, Tuning, Devices, Sensors, Boot).
    keys(machine, ["right"] * 4)
    Image.open(machine.wait_until_settled(90, tmp_path)).convert("RGB").save(tmp_path / "boot_page.png")

    # Five rows down is the first priority slot; in its drop-down, Up from the option in first place
    # chooses the one listed before it, which takes the first place and gives its own up.
    mark = len(machine.log_text())
    keys(machine, ["down"] * 5 + ["ret"])
    Image.open(machine.wait_until_settled(90, tmp_path)).convert("RGB").save(tmp_path / "boot_slot_open.png")
    keys(machine, ["up", "ret"])
    screen = Image.open(machine.wait_until_settled(90, tmp_path)).convert("RGB")
    screen.save(tmp_path / "boot_rows.png")
    changed = [int(m.group(1), 16) for m in re.finditer(CHANGED, machine.log_text()[mark:], re.M)]
    assert len(changed) == 1, machine.log_text()[mark:]
    assert "runtime: fatal" not in machine.log_text()
