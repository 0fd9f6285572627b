"""The board's on-screen keyboard on the real firmware: off until setup switches it on; then a click
on a number's box brings up the numeric keyboard, and presses on its keys type a new value that
reaches the working cache, with no key from the keyboard of the machine."""

import re

from PIL import Image

from conftest import enter_setup, keys

BOOT_TIMEOUT = 180
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"

# The numeric keyboard: four columns of 30-pixel keys 32 apart inside a 4-pixel margin, placed
# where the full keyboard (ten columns) is centred, 40 pixels above the bottom of the 1024 x 768
# screen.
KEYBOARD_X = (1024 - (8 + 10 * 32 - 2)) // 2
KEYBOARD_Y = 768 - (8 + 4 * 32 - 2) - 40


def key(row, column):
    return KEYBOARD_X + 4 + column * 32 + 15, KEYBOARD_Y + 4 + row * 32 + 15


SEVEN, BACKSPACE, FIVE, ENTER = key(0, 0), key(0, 3), key(1, 1), key(1, 3)


def test_a_number_is_typed_with_the_pointer_alone(start_machine, tmp_path):
    machine = start_machine()
    enter_setup(machine, BOOT_TIMEOUT)
    assert "board: on-screen keyboard off in setup" in machine.log_text()
    # Switched on in setup: the Tools tab's last row, below the two checkboxes, the flash utility and
    # the profile item; saved with F10 and Ok, it is there from the start after the reset.
    keys(machine, ["right"] * 6)
    mark = len(machine.log_text())
    keys(machine, ["down"] * 4 + ["ret"])
    changed = machine.wait_for_log(CHANGED, 60, mark)
    keys(machine, ["f10"])
    machine.send_keys(["ret"])
    installed = machine.wait_for_log(r"^board: on-screen keyboard installed$", BOOT_TIMEOUT, changed.end())
    enter_setup(machine, BOOT_TIMEOUT, installed.end())
    # The Boot tab (Main, Tuning, Devices, Sensors, Boot); its first row is a number.
    for _ in range(4):
        machine.send_keys(["right"])
        machine.wait_until_settled(60)
    mark = len(machine.log_text())
    machine.click(620, 152 + 12 + 20)
    shot = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    shot.save(tmp_path / "keyboard_shown.png")
    # The key faces are light grey on the keyboard's dark ground.
    assert shot.getpixel((SEVEN[0] - 12, SEVEN[1] - 12)) == (0xDA, 0xDD, 0xE0)
    for place in [BACKSPACE] * 3 + [FIVE, ENTER]:
        machine.click(*place)
        machine.wait_until_settled(60)
    Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB").save(tmp_path / "keyboard_typed.png")
    done = [int(m.group(1), 16) & 0xFFFFFFFF for m in re.finditer(CHANGED, machine.log_text()[mark:], re.M)]
    assert done == [5], machine.log_text()[mark:]
    assert "runtime: fatal" not in machine.log_text()
