"""The advanced mode on the real firmware: Del in the POST wait opens the graphical setup on the
reference board's start form with its tabs, the keys and the pointer move through the rows, and a
change of a list, a switch and a number reaches the engine's working cache (the driver names each
change on the debug console)."""

import re

from PIL import Image

from conftest import enter_setup, keys

BOOT_TIMEOUT = 180
KEY_TIMEOUT = 60
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"
START_FORM = 10004
PANEL = (0x16, 0x1B, 0x21)
ACCENT = (0x1C, 0xEC, 0xFE)


def changes(log, start):
    """(question id, low 32 bits of the value) of each change after start."""
    return [(int(m.group(1), 16) >> 32, int(m.group(1), 16) & 0xFFFFFFFF) for m in re.finditer(CHANGED, log[start:], re.M)]


def settle_and_dump(machine, path):
    return Image.open(machine.wait_until_settled(90, path.parent)).convert("RGB")


def test_del_opens_the_advanced_mode_and_edits_reach_the_working_cache(start_machine, tmp_path):
    machine = start_machine()
    shown = enter_setup(machine, BOOT_TIMEOUT)
    assert int(shown.group(1), 16) == START_FORM

    screen = settle_and_dump(machine, tmp_path / "root.png")
    screen.save(tmp_path / "advanced_root.png")
    assert screen.size == (1024, 768)
    # The page area and the help panel are panels; the chosen tab carries the accent bar.
    assert screen.getpixel((400, 420)) == PANEL
    assert screen.getpixel((400, 690)) == PANEL
    assert any(screen.getpixel((x, y)) == ACCENT for x in range(24, 792) for y in range(128, 152))

    # Right to the Boot tab (Main, Tuning, Devices, Sensors, Boot), then the number: typed over in its
    # box, kept by Enter.
    keys(machine, ["right"] * 4)
    mark = len(machine.log_text())
    keys(machine, ["backspace", "7", "ret"])
    # The switch below it, then the list two rows further down: Enter opens its drop-down, Down and
    # Enter choose the next option.
    keys(machine, ["down", "ret", "down", "down", "ret", "down", "ret"])
    settle_and_dump(machine, tmp_path / "edited.png").save(tmp_path / "advanced_boot_edited.png")
    done = changes(machine.log_text(), mark)
    values = [value for _, value in done]
    assert len(done) == 3, machine.log_text()[mark:]
    assert values[0] == 7
    assert values[1] in (0, 1)
    assert values[2] == 1

    # The pointer: a click on the list's field opens its drop-down, from which Up and Enter choose the
    # first option again.
    mark = len(machine.log_text())
    machine.click(620, 152 + 12 + 3 * 40 + 20)
    machine.wait_until_settled(60)
    settle_and_dump(machine, tmp_path / "open.png").save(tmp_path / "advanced_list_open.png")
    keys(machine, ["up", "ret"])
    assert [value for _, value in changes(machine.log_text(), mark)] == [0]
    assert "runtime: fatal" not in machine.log_text()


def test_the_devices_tab_leads_to_the_driver_health_list_and_the_boot_tab_to_the_delete_page(start_machine, tmp_path):
    machine = start_machine()
    enter_setup(machine, BOOT_TIMEOUT)
    # Devices is the third tab; its last row, below the five settings, opens the driver list.
    keys(machine, ["right"] * 2)
    devices = settle_and_dump(machine, tmp_path / "devices.png")
    keys(machine, ["down"] * 5 + ["ret"])
    health = settle_and_dump(machine, tmp_path / "health.png")
    health.save(tmp_path / "driver_health.png")
    assert health != devices, "Enter on the last row opened no page"
    # Esc goes back to the tab; the Boot tab's last row (Down stops there) opens the delete page,
    # whose list names the machine's boot options.
    keys(machine, ["esc", "right", "right"] + ["down"] * 16 + ["ret"])
    delete = settle_and_dump(machine, tmp_path / "delete.png")
    delete.save(tmp_path / "delete_page.png")
    # Below the page's path, the one-of: its drop-down lists the options.
    keys(machine, ["down", "ret"])
    settle_and_dump(machine, tmp_path / "choices.png").save(tmp_path / "delete_choices.png")
    assert "runtime: fatal" not in machine.log_text()
