"""The main road on the real machine: the board's boot manager hands over to the POST flow,
the POST screen shows the logo and the prompt line through the factory wait, and the disk's
boot application starts; the setup and boot-menu keys are seen during the wait; BootNext is
used once and an option that cannot start falls through to the next."""

import re

import pytest
from PIL import Image

BOOT_TIMEOUT = 120
KEY_TIMEOUT = 30
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
ENTERING_SETUP = r"^post: entering setup, POST state ([0-9a-f]{16})$"
BOOT_APPLICATION = r"^boot application started$"
# Tenths of a second: the factory wait is 3 s.
FACTORY_WAIT_TICKS = 30
POST_STATE_ENTERING_SETUP = 4
POST_STATE_BOOT_MENU = 6
# The board's logo is blue on black; the prompt line is grey text below it.
PROMPT_GREY = (0x98, 0x98, 0x98)


def booting_lines(log, start=0):
    """The option numbers that the POST flow tried, in order."""
    return [int(m.group(1), 16) for m in re.finditer(r"^post: booting option ([0-9a-f]{16})$", log[start:], re.M)]


def logo_and_prompt(path):
    """Whether the screen shows blue logo pixels in its upper half and grey prompt text in its
    lower half."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.load()
    blue = grey = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            r, g, b = pixels[x, y]
            if y < height // 2 and b > 200 and b > r + 80:
                blue += 1
            elif y > height // 2 and (r, g, b) == PROMPT_GREY:
                grey += 1
    return blue > 0, grey > 0


def test_post_screen_shows_logo_and_prompt_then_the_disk_boots(start_machine, tmp_path):
    machine = start_machine()

    disk = machine.wait_for_log(r"^board: boot disk option Boot([0-9A-F]{4})$", BOOT_TIMEOUT)
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, disk.end())
    assert int(wait.group(1), 16) == FACTORY_WAIT_TICKS
    # The POST screen is drawn before the wait begins.
    logo, prompt = logo_and_prompt(machine.screendump(tmp_path / "post.png"))
    assert logo, "no logo on the POST screen"
    assert prompt, "no prompt line on the POST screen"

    machine.wait_for_log(BOOT_APPLICATION, BOOT_TIMEOUT, wait.end())
    log = machine.log_text()
    assert not re.search(ENTERING_SETUP, log, re.M)
    assert booting_lines(log, wait.end()) == [int(disk.group(1), 16)]


@pytest.mark.parametrize(
    "key, state",
    [("delete", POST_STATE_ENTERING_SETUP), ("f2", POST_STATE_ENTERING_SETUP), ("f8", POST_STATE_BOOT_MENU)],
)
def test_a_hot_key_in_the_wait_asks_for_setup(start_machine, key, state):
    machine = start_machine()
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)

    machine.send_keys([key])

    entry = machine.wait_for_log(ENTERING_SETUP, KEY_TIMEOUT, wait.end())
    assert int(entry.group(1), 16) == state
    # Setup is asked for instead of the boot, not after it.
    assert booting_lines(machine.log_text()[: entry.start()], wait.end()) == []


def test_boot_next_once_then_a_dead_option_falls_through(start_machine, build_dir, tmp_path):
    state = tmp_path / "board"
    # A first start gives the board its boot-disk option.
    first = start_machine(state_dir=state)
    first.wait_for_log(BOOT_APPLICATION, BOOT_TIMEOUT)
    first.stop()

    machine = start_machine(state_dir=state, drivers=[build_dir / "boot_options_probe.efi"])
    prepared = machine.wait_for_log(r"^boot options probe: dead option first, BootNext ([0-9a-f]{16})$", BOOT_TIMEOUT)
    disk = int(prepared.group(1), 16)
    order = machine.wait_for_log(r"^board: boot order (.*)$", BOOT_TIMEOUT, prepared.end())
    assert order.group(1).split()[:2] == ["Boot0007", f"Boot{disk:04X}"]
    booted = machine.wait_for_log(BOOT_APPLICATION, BOOT_TIMEOUT, order.end())
    # BootNext goes first, past the dead option at the head of BootOrder.
    assert booting_lines(machine.log_text()[: booted.start()], order.end()) == [disk]

    machine.reset()
    again = machine.wait_for_log(r"^boot options probe: already done$", BOOT_TIMEOUT, booted.end())
    booted = machine.wait_for_log(BOOT_APPLICATION, BOOT_TIMEOUT, again.end())
    log = machine.log_text()[: booted.start()]
    # BootNext is gone: BootOrder runs, and the option that cannot start gives way to the disk.
    assert booting_lines(log, again.end()) == [7, disk]
    failed = re.search(r"^post: boot option returned ([0-9a-f]{16})$", log[again.end() :], re.M)
    assert failed is not None and int(failed.group(1), 16) >> 63 == 1
