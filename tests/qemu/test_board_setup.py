"""The board's handlers in the setup utility on the real machine: entering setup loads the fan
settings from the board's variables and publishes the fan tables to other drivers, and the
board's boot notices hear of an EFI boot before it starts."""

import pytest

BOOT_TIMEOUT = 120
KEY_TIMEOUT = 60
WAIT_LINE = r"^post: waiting for hot keys"
FAN_TABLES = r"^board probe: fan tables published, fans 14 and 15$"
# The front end reports EFI_NOT_READY while it has no pages to show.
NO_PAGES = r"^post: setup returned 8000000000000006$"


def test_entering_setup_publishes_the_fan_tables(start_machine, build_dir):
    machine = start_machine(drivers=[build_dir / "board_probe.efi"])
    machine.wait_for_log(r"^board probe: done$", BOOT_TIMEOUT)
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    outcome = machine.wait_for_log(FAN_TABLES + "|" + NO_PAGES, KEY_TIMEOUT, wait.end())
    if outcome.group(0).startswith("post: setup returned"):
        pytest.skip("the front end has no pages to show in this build")


def test_the_board_hears_of_an_efi_boot_before_it_starts(start_machine):
    machine = start_machine()
    announced = machine.wait_for_log(r"^board: efi boot announced$", BOOT_TIMEOUT)
    machine.wait_for_log(r"^boot application started$", BOOT_TIMEOUT, announced.end())
