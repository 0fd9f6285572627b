"""The product on the real firmware: the dispatcher loads setup.efi from setup.fv, its entry
reads the setup data through the firmware-volume protocol and publishes the POST services
that the board's boot manager calls. A volume without the setup-data section makes the entry
fail, and the board then finds nothing of it installed."""

from conftest import make_volume

SETUP_FILE = "4423C8A9-65AD-4639-91AE-1F8387AD8C4A"
BOOT_TIMEOUT = 180


def boot_flow(machine):
    start = machine.wait_for_log(r"^launcher: setup volume dispatched [0-9a-f]{16}$", BOOT_TIMEOUT).end()
    start = machine.wait_for_log(r"^board: boot manager started$", BOOT_TIMEOUT, start).end()
    return machine.wait_for_log(r"^board: (no post services|post services found)$", BOOT_TIMEOUT, start)


def test_setup_volume_is_dispatched_and_publishes_post_services(start_machine, build_dir):
    machine = start_machine(setup_volume=build_dir / "setup.fv")
    assert boot_flow(machine).group(1) == "post services found"
    assert "runtime: fatal" not in machine.log_text()


def test_without_its_setup_data_the_driver_leaves_nothing_installed(start_machine, build_dir, tmp_path):
    volume = make_volume(
        tmp_path / "no_data.fv",
        "--file", SETUP_FILE, "driver", "--pe32", build_dir / "setup.efi", "--ui", "Setup", "--depex-true",
    )  # fmt: skip
    machine = start_machine(setup_volume=volume)
    assert boot_flow(machine).group(1) == "no post services"
    machine.wait_for_log(r"^boot application started$", BOOT_TIMEOUT)
