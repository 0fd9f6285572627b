"""A stock form used through setup: Del in the POST wait, the Tools tab's row of the network card's
IPv4 configuration, "Configured" on, a static address, mask and gateway typed into its string
questions, and its own "Save Changes and Exit", whose submit request asks "Save & Exit Setup"; Ok
saves and leaves setup. After a reset the form shows the same address again."""

import re

from PIL import Image

from conftest import enter_setup, keys

BOOT_TIMEOUT = 240
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"
TOOLS_TAB = 6  # Main, Tuning, Devices, Sensors, Boot, Security, Tools
# The Tools tab's own six rows, then the firmware's formsets: the IPv4 configuration is the ninth.
IPV4_ROW = 14
ADDRESS, MASK, GATEWAY = "192.168.50.7", "255.255.255.0", "192.168.50.1"
CONFIGURED_QUESTION = 0x100
# The text of the address field's row, and the dialog's space.
ADDRESS_FIELD = (500, 290, 764, 318)
DIALOG_AREA = (220, 240, 800, 300)


def typed(text):
    return ["dot" if c == "." else c for c in text] + ["ret"]


def screen(machine, path):
    return Image.open(machine.wait_until_settled(90, path.parent)).convert("RGB")


def open_ipv4_form(machine, start=0):
    enter_setup(machine, BOOT_TIMEOUT, start)
    # Enter opens the form with the focus on its path; Down reaches "Configured".
    keys(machine, ["right"] * TOOLS_TAB + ["down"] * IPV4_ROW + ["ret", "down"])


def test_a_static_address_set_in_the_firmwares_ipv4_form_is_there_after_a_reset(start_machine, tmp_path):
    machine = start_machine()
    open_ipv4_form(machine)
    empty = screen(machine, tmp_path / "form.png")
    empty.save(tmp_path / "ipv4_form.png")

    mark = len(machine.log_text())
    keys(machine, ["ret", "down", "down"])
    keys(machine, typed(ADDRESS) + ["down"] + typed(MASK) + ["down"] + typed(GATEWAY))
    edited = screen(machine, tmp_path / "edited.png")
    edited.save(tmp_path / "ipv4_edited.png")
    changes = [int(m.group(1), 16) for m in re.finditer(CHANGED, machine.log_text()[mark:], re.M)]
    # The switch, then the three strings: each reached the working cache through the driver.
    assert len(changes) == 4, machine.log_text()[mark:]
    assert changes[0] == (CONFIGURED_QUESTION << 32) | 1
    assert edited.crop(ADDRESS_FIELD) != empty.crop(ADDRESS_FIELD)

    # The form's own save action asks to save and leave setup.
    keys(machine, ["down", "down", "ret"])
    asked = screen(machine, tmp_path / "asked.png")
    asked.save(tmp_path / "ipv4_save_asked.png")
    assert asked.crop(DIALOG_AREA) != edited.crop(DIALOG_AREA)
    machine.send_keys(["ret"])
    left = machine.wait_for_log(r"^post: setup returned 0000000000000000$", 90, mark)

    machine.reset()
    open_ipv4_form(machine, left.end())
    again = screen(machine, tmp_path / "again.png")
    again.save(tmp_path / "ipv4_after_reset.png")
    assert again.crop(ADDRESS_FIELD) == edited.crop(ADDRESS_FIELD)
    assert "runtime: fatal" not in machine.log_text()
