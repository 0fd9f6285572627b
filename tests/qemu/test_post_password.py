"""The POST password on the real machine: with a user password stored in NVRAM the POST asks
for it before the wait; the right one (in any case) boots the disk, and three wrong ones leave
the machine refused, never booting and deaf to the setup key."""

import time

import pytest

from qemu_machine import MachineError

BOOT_TIMEOUT = 120
KEY_TIMEOUT = 30
ASKED = r"^password: asked$"
ACCEPTED = r"^password: accepted, access level ([0-9a-f]{16})$"
REFUSED = r"^password: refused$"
BOOT_APPLICATION = r"^boot application started$"
WAIT_LINE = r"^post: waiting for hot keys"
# Without an administrator password the user's gives full access.
ADMINISTRATOR = 2
# How long a refused machine is watched for a boot that must not come.
REFUSED_WATCH = 15


def press_and_see(machine, key, tmp_path):
    """Presses one key and waits until the screen shows that it was read: keys typed while
    the prompt is busy are dropped, as on a real keyboard buffer that is drained."""
    before = machine.screendump(tmp_path / "before.png").read_bytes()
    machine.send_keys([key])
    deadline = time.monotonic() + KEY_TIMEOUT
    while time.monotonic() < deadline:
        if machine.screendump(tmp_path / "after.png").read_bytes() != before:
            return
        time.sleep(0.2)
    raise AssertionError(f"the screen did not change after '{key}'")


def test_the_right_password_in_any_case_boots_the_disk(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "user_password_probe.efi"])
    asked = machine.wait_for_log(ASKED, BOOT_TIMEOUT)
    machine.wait_until_settled(directory=tmp_path)
    for key in ["shift-a", "b", "c"]:
        press_and_see(machine, ["shift", "a"] if key == "shift-a" else key, tmp_path)
    machine.send_keys(["ret"])

    accepted = machine.wait_for_log(ACCEPTED, KEY_TIMEOUT, asked.end())
    assert int(accepted.group(1), 16) == ADMINISTRATOR
    machine.wait_for_log(BOOT_APPLICATION, BOOT_TIMEOUT, accepted.end())


def test_three_wrong_passwords_leave_the_machine_refused(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "user_password_probe.efi"])
    asked = machine.wait_for_log(ASKED, BOOT_TIMEOUT)
    machine.wait_until_settled(directory=tmp_path)
    for attempt in range(3):
        press_and_see(machine, "x", tmp_path)
        if attempt < 2:
            # "Invalid Password" stays until Enter; the next attempt starts after it.
            press_and_see(machine, "ret", tmp_path)
            machine.send_keys(["ret"])
            machine.wait_until_settled(directory=tmp_path)
        else:
            machine.send_keys(["ret"])

    refused = machine.wait_for_log(REFUSED, KEY_TIMEOUT, asked.end())
    machine.send_keys(["delete"])
    with pytest.raises(MachineError):
        machine.wait_for_log(f"{BOOT_APPLICATION}|{WAIT_LINE}|^post: entering setup", REFUSED_WATCH, refused.end())
    assert "password: accepted" not in machine.log_text()
