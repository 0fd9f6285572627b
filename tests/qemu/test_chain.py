"""The firmware build chain on the real firmware: the launcher takes a volume from the
firmware disk, the firmware's dispatcher loads the driver from it, and the driver reads its
own sections and finds the HII package list from its resource section."""

import re

from conftest import make_volume

PROBE_FILE = "3F0C2A4E-6B31-4E8D-9A27-5C1D8E4B7F60"
BOOT_TIMEOUT = 120


def test_dispatched_driver_reads_its_volume_file_and_hii_resource(start_machine, build_dir, tmp_path):
    raw = bytes(range(256)) * 20
    (tmp_path / "raw.bin").write_bytes(raw)
    volume = make_volume(
        tmp_path / "probe.fv",
        "--file", PROBE_FILE, "driver",
        "--pe32", build_dir / "chain_probe.efi", "--ui", "ChainProbe", "--depex-true",
        "--raw", tmp_path / "raw.bin",
    )  # fmt: skip
    machine = start_machine(setup_volume=volume, with_board=False)

    machine.wait_for_log(r"^launcher: firmware disk found$", BOOT_TIMEOUT)
    size = machine.wait_for_log(r"^chain probe: raw section size ([0-9a-f]{16})$", BOOT_TIMEOUT)
    head = machine.wait_for_log(r"^chain probe: raw section head ([0-9a-f]{16})$", BOOT_TIMEOUT)
    hii = re.search(r"^chain probe: HII package list length ([0-9a-f]{16})$", machine.log_text(), re.M)
    machine.wait_for_log(r"^launcher: setup volume dispatched", BOOT_TIMEOUT)

    assert int(size.group(1), 16) == len(raw)
    assert int(head.group(1), 16) == int.from_bytes(raw[:8], "little")
    package_list = (build_dir / "tests" / "qemu" / "probe_package.bin").read_bytes()
    assert hii is not None, machine.log_text()
    assert int(hii.group(1), 16) == len(package_list)


def test_launcher_starts_drivers_in_name_order_then_boots_on(start_machine, build_dir, tmp_path):
    volume = make_volume(tmp_path / "empty.fv", "--file", PROBE_FILE, "freeform", "--raw", build_dir / "boot_app.efi")
    machine = start_machine(
        setup_volume=volume, with_board=False, drivers=[build_dir / "chain_probe.efi", build_dir / "chain_probe.efi"]
    )

    first = machine.wait_for_log(r"^launcher: driver 10-CHAIN_PROBE\.EFI: started", BOOT_TIMEOUT)
    machine.wait_for_log(r"^launcher: driver 11-CHAIN_PROBE\.EFI: started", BOOT_TIMEOUT, first.end())
    # Started from a disk, the probe finds no firmware volume of its own.
    assert "chain probe: not loaded from a firmware volume" in machine.log_text()
    machine.wait_for_log(r"^launcher: no board boot manager, returning to the firmware$", BOOT_TIMEOUT)
    # Without a board boot manager the firmware boots the boot disk.
    machine.wait_for_log(r"^boot application started$", BOOT_TIMEOUT)
