"""The flash utility the user's way: Del in the POST wait, right to the Tools tab, its flash item,
the stick's drive in the drive list and a capsule in its file list. A damaged capsule is refused;
the build's signed sample capsule is read, confirmed, written while the bar fills, and followed by
a reset, after which the board's flash part holds exactly the capsule's ROM. Each capsule is tried
on a stick of its own, from a fresh visit to the utility."""

import subprocess

from conftest import WAIT_LINE, enter_setup, keys

BOOT_TIMEOUT = 240
FLASH_TIMEOUT = 600
OPENED = r"^flash: utility opened, volumes ([0-9a-f]{16})$"
ROM_OFFSET = 32
ROM_SIZE = 262144
TOOLS_TAB = 6  # Main, Tuning, Devices, Sensors, Boot, Security, Tools
STICK_DRIVE = 2  # fs0 and fs1 are the firmware's own disks, fs2 the stick
EXIT_BUTTON = (940, 734)


def message(text):
    return r"^flash: message .*" + text


def open_stick_file(start_machine, tmp_path, capsule_name, capsule):
    """Boots a machine whose stick holds the one capsule, walks to it in the flash utility and
    chooses it; returns the machine, its state folder and where the log stood before the choice."""
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / capsule_name).write_bytes(capsule)
    state = tmp_path / "state"
    machine = start_machine(state_dir=state, stick_dir=stick)

    enter_setup(machine, BOOT_TIMEOUT)
    keys(machine, ["right"] * TOOLS_TAB)
    machine.screendump(tmp_path / "tools.png")
    keys(machine, ["down", "down", "ret"])
    opened = machine.wait_for_log(OPENED, 120)
    assert int(opened.group(1), 16) >= STICK_DRIVE + 1
    machine.wait_until_settled(90)
    # The board offers the online update: "via Storage Devices(s)" twice leads to the drives.
    keys(machine, ["ret", "ret"])

    # The drive list has the focus; choosing the stick moves it to the stick's file list.
    keys(machine, ["down"] * STICK_DRIVE + ["ret"])
    machine.screendump(tmp_path / "stick.png")
    mark = len(machine.log_text())
    keys(machine, ["ret"])
    machine.wait_for_log(message("Do you want to read this file"), 60, mark)
    keys(machine, ["ret"])
    return machine, state, mark


def test_the_tools_item_refuses_a_damaged_capsule(start_machine, tmp_path):
    machine, _, mark = open_stick_file(start_machine, tmp_path, "A_BAD.CAP", bytes(range(256)) * 64)
    machine.wait_for_log(message("Selected file is not a UEFI BIOS!"), 120, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "refused.png")
    # Ok gives the focus back to the drive list, which sits in a panel of its own: Tab leads out of
    # it to the file list, where Enter offers the capsule again, and Yes brings the refusal back.
    mark = len(machine.log_text())
    keys(machine, ["ret", "tab", "ret"])
    machine.wait_for_log(message("Do you want to read this file"), 60, mark)
    keys(machine, ["ret"])
    machine.wait_for_log(message("Selected file is not a UEFI BIOS!"), 120, mark)
    machine.wait_until_settled(90, tmp_path)
    # Ok gives the focus back to the drive list: Enter chooses the stick again, and a second Enter
    # in its file list offers the capsule again (had the focus stayed on the file list, the second
    # Enter would have answered that question and brought the refusal back).
    mark = len(machine.log_text())
    keys(machine, ["ret", "ret", "ret"])
    machine.wait_for_log(message("Do you want to read this file"), 60, mark)
    machine.wait_until_settled(90, tmp_path)
    assert "not a UEFI BIOS" not in machine.log_text()[mark:]
    keys(machine, ["right", "ret"])
    # Esc asks before leaving; No stays.
    mark = len(machine.log_text())
    keys(machine, ["esc"])
    machine.wait_for_log(message("Do you want to leave Ryn Flash 3"), 60, mark)
    keys(machine, ["right", "ret"])
    machine.screendump(tmp_path / "stayed.png")
    assert "flash: message Update successfully" not in machine.log_text()
    assert "runtime: fatal" not in machine.log_text()


def test_the_tools_item_flashes_the_sample_capsule(start_machine, build_dir, tmp_path):
    good = (build_dir / "sample_stick" / "M900KL58.CAP").read_bytes()
    machine, state, mark = open_stick_file(start_machine, tmp_path, "M900KL58.CAP", good)
    machine.wait_for_log(message("BIOS information: .*Model: VORNI M900K-L"), 120, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "confirm.png")
    machine.send_keys(["ret"])
    # Keys and a click on Exit while the bar fills are read and dropped: no question, no page.
    writing = machine.wait_for_log(r"^flash: writing", FLASH_TIMEOUT, mark)
    machine.send_keys(["esc"])
    machine.send_keys(["f10"])
    machine.send_keys(["f12"])
    machine.click(*EXIT_BUTTON)
    machine.send_keys(["ret"])
    sent = len(machine.log_text())
    machine.wait_for_log(r"^flash: write ended", FLASH_TIMEOUT, writing.end())
    assert "flash: write ended" not in machine.log_text()[:sent], "the write ended before the keys came"
    machine.wait_for_log(message("Update successfully! System will be reset!"), FLASH_TIMEOUT, mark)
    assert "Do you want to leave" not in machine.log_text()[mark:]
    machine.screendump(tmp_path / "flashed.png")
    # The notice closes by itself and the machine starts again.
    machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    assert "runtime: fatal" not in machine.log_text()
    machine.stop()

    kept = tmp_path / "FLASH.ROM"
    subprocess.run(["mcopy", "-n", "-i", state / "boot.img", "::/FLASH.ROM", kept], check=True)
    assert kept.read_bytes() == good[ROM_OFFSET : ROM_OFFSET + ROM_SIZE]
