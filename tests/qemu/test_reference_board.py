"""The reference board on the real firmware: its driver starts first, supplies what the setup
utility expects of the platform, and its boot manager runs once the volume is dispatched. A
probe driver, started after the board's, logs what it finds. The setup volume here holds no
driver, so the boot manager finds no POST services and the firmware boots the boot disk."""

import re

from conftest import make_volume

EMPTY_FILE = "3F0C2A4E-6B31-4E8D-9A27-5C1D8E4B7F60"
BOOT_TIMEOUT = 120
PROBE_DONE = r"^board probe: done$"


def start_board(start_machine, build_dir, tmp_path):
    volume = tmp_path / "empty.fv"
    if not volume.exists():
        make_volume(volume, "--file", EMPTY_FILE, "freeform", "--raw", build_dir / "boot_app.efi")
    return start_machine(
        state_dir=tmp_path / "board",
        setup_volume=volume,
        drivers=[build_dir / "board_probe.efi"],
    )


def probe_line(machine, pattern):
    match = re.search(r"^board probe: " + pattern + "$", machine.log_text(), re.M)
    assert match is not None, f"no probe line {pattern!r}:\n{machine.log_text()}"
    return match


def test_board_supplies_the_platform_and_runs_its_boot_manager(start_machine, build_dir, tmp_path):
    machine = start_board(start_machine, build_dir, tmp_path)
    machine.wait_for_log(r"^board: factory settings written$", BOOT_TIMEOUT)
    machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT)

    probe_line(machine, "key-code protocol on the console input")
    probe_line(machine, "console control mode 0 graphics 1")
    # Every output, the display's and the console's, lists 1024x768 first and sets what it lists.
    outputs = re.findall(r"^board probe: output \d+ first wide mode \d+ lists (\S+) sets (\S+)", machine.log_text(), re.M)
    assert outputs and all(listed == "1024x768" and set_ == "1024x768" for listed, set_ in outputs), outputs
    probe_line(machine, "PlatformLangCodes size 53 bytes 101 110 45 85 83 .*")
    probe_line(machine, "OsIndicationsSupported size 8 bytes 1 0 0 0 0 0 0 0")
    probe_line(machine, "Timeout size 2 bytes 3 0")
    probe_line(machine, "PlatformLang size 6 bytes 101 110 45 85 83 0")
    probe_line(machine, "cmos before 0 after 167")
    # The host bridge, read through the product's PCI window.
    probe_line(machine, "pci host bridge id 0000000029c08086")
    # The board's machine: a processor warmer than the room, its fan running, one module.
    reading = probe_line(machine, r"cpu temperature (\d+) tenths, cpu fan (\d+) rpm")
    assert 280 <= int(reading.group(1)) <= 900 and int(reading.group(2)) > 0, reading.group(0)
    probe_line(machine, "memory channel a ranks 3")
    probe_line(machine, "processor signature 0000000000800f82")

    start = machine.wait_for_log(r"^board: boot manager started$", BOOT_TIMEOUT).end()
    for step in (r"^board: watchdog stopped$", r"^board: controllers connected$"):
        start = machine.wait_for_log(step, BOOT_TIMEOUT, start).end()
    disk = machine.wait_for_log(r"^board: boot disk option (Boot[0-9A-F]{4})$", BOOT_TIMEOUT, start)
    # On a new board the disk's option leads the boot order.
    machine.wait_for_log(r"^board: boot order " + disk.group(1) + r"( Boot[0-9A-F]{4})*$", BOOT_TIMEOUT, disk.end())
    machine.wait_for_log(r"^board: no post services$", BOOT_TIMEOUT, disk.end())
    machine.wait_for_log(r"^boot application started$", BOOT_TIMEOUT)


def test_a_seeded_board_keeps_its_settings_across_a_restart(start_machine, build_dir, tmp_path):
    first = start_board(start_machine, build_dir, tmp_path)
    first.wait_for_log(r"^board: boot disk option (Boot[0-9A-F]{4})$", BOOT_TIMEOUT)
    option = re.search(r"^board: boot disk option (Boot[0-9A-F]{4})$", first.log_text(), re.M).group(1)
    first.stop()

    # The stock firmware rewrites its own timeout at every start; the board's stays.
    second = start_board(start_machine, build_dir, tmp_path)
    second.wait_for_log(r"^board: settings kept$", BOOT_TIMEOUT)
    second.wait_for_log(PROBE_DONE, BOOT_TIMEOUT)
    probe_line(second, "Timeout size 2 bytes 3 0")
    probe_line(second, "cmos before 167 after 167")
    second.wait_for_log(r"^board: boot disk option " + option + "$", BOOT_TIMEOUT)
