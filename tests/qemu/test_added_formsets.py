"""Other drivers' forms the user's way: with the sample driver loaded, Del in the POST wait, right to
the Tools tab, which lists the formsets of the firmware's drivers and, last, the sample's; Enter on
that row opens its page under the path "Tools\\Sample Device"; below the path, the driver's checkbox
comes first, and Enter on it changes the question there."""

from conftest import enter_setup, keys

BOOT_TIMEOUT = 240
CHANGED = r"^pages: question changed"
TOOLS_TAB = 6  # Main, Tuning, Devices, Sensors, Boot, Security, Tools
# The two checkboxes, the flash item, the profile action, the keyboard's checkbox and the shell
# item come before the formsets' rows; the focus stops at the last row.
FORMSET_ROWS = 6
PAST_THE_LAST_ROW = 24


def test_the_tools_page_leads_to_the_forms_of_a_loaded_driver(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "sample_driver.efi"])
    enter_setup(machine, BOOT_TIMEOUT)
    keys(machine, ["right"] * TOOLS_TAB + ["down"] * (FORMSET_ROWS + PAST_THE_LAST_ROW))
    machine.screendump(tmp_path / "tools.png")
    mark = len(machine.log_text())
    keys(machine, ["ret"])
    machine.screendump(tmp_path / "sample.png")
    assert machine.log_text().find("pages: question changed", mark) < 0
    keys(machine, ["down", "ret"])
    machine.wait_for_log(CHANGED, 60, mark)
