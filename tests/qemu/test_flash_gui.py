"""The flash utility the user's way: Del in the POST wait, right to the Tools tab, its flash item,
the stick's drive in the drive list, then a damaged capsule, which is refused, and the build's
signed sample capsule, which is read, confirmed, written while the bar fills, and followed by a
reset. The board's flash part then holds exactly the capsule's ROM."""

import shutil
import subprocess

BOOT_TIMEOUT = 240
FLASH_TIMEOUT = 600
WAIT_LINE = r"^post: waiting for hot keys"
SHOWN = r"^pages: advanced root shows form"
OPENED = r"^flash: utility opened, volumes ([0-9a-f]{16})$"
ROM_OFFSET = 32
ROM_SIZE = 262144
TOOLS_TAB = 6  # Main, Tuning, Devices, Sensors, Boot, Security, Tools
STICK_DRIVE = 2  # fs0 and fs1 are the firmware's own disks, fs2 the stick


def message(text):
    return r"^flash: message .*" + text


def keys(machine, names):
    for name in names:
        machine.send_keys([name])
        machine.wait_until_settled(90)


def test_the_tools_item_flashes_the_sample_capsule_and_refuses_a_damaged_one(start_machine, build_dir, tmp_path):
    good = (build_dir / "sample_stick" / "M900KL58.CAP").read_bytes()
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "A_BAD.CAP").write_bytes(bytes(range(256)) * 64)
    shutil.copyfile(build_dir / "sample_stick" / "M900KL58.CAP", stick / "M900KL58.CAP")
    state = tmp_path / "state"
    machine = start_machine(state_dir=state, stick_dir=stick)

    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    keys(machine, ["right"] * TOOLS_TAB)
    machine.screendump(tmp_path / "tools.png")
    keys(machine, ["down", "down", "ret"])
    opened = machine.wait_for_log(OPENED, 120)
    assert int(opened.group(1), 16) >= STICK_DRIVE + 1
    machine.wait_until_settled(90)

    # The drive list has the focus: the stick, then its files.
    keys(machine, ["down"] * STICK_DRIVE + ["ret", "tab"])
    machine.screendump(tmp_path / "stick.png")

    mark = len(machine.log_text())
    keys(machine, ["ret"])
    machine.wait_for_log(message("Do you want to read this file"), 60, mark)
    keys(machine, ["ret"])
    refused = machine.wait_for_log(message("Selected file is not a UEFI BIOS!"), 120, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "refused.png")
    keys(machine, ["ret"])

    mark = len(machine.log_text())
    keys(machine, ["down", "ret"])
    machine.wait_for_log(message("Do you want to read this file"), 60, mark)
    keys(machine, ["ret"])
    machine.wait_for_log(message("BIOS information: .*Model: VORNI M900K-L"), 120, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "confirm.png")
    machine.send_keys(["ret"])
    machine.wait_for_log(message("Update successfully! System will be reset!"), FLASH_TIMEOUT, mark)
    machine.screendump(tmp_path / "flashed.png")
    # The notice closes by itself and the machine starts again.
    machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    assert refused is not None
    assert "runtime: fatal" not in machine.log_text()
    machine.stop()

    kept = tmp_path / "FLASH.ROM"
    subprocess.run(["mcopy", "-n", "-i", state / "boot.img", "::/FLASH.ROM", kept], check=True)
    assert kept.read_bytes() == good[ROM_OFFSET : ROM_OFFSET + ROM_SIZE]
