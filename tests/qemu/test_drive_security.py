"""The board's lockable drive on the real machine: the Security tab has a row named after the
drive, which opens the drive's page; the user password set there goes to the drive, which then
asks for it at the next start, before the POST wait, and opens with it."""

from test_post_password import press_and_see
from test_save_and_reset import keys

BOOT_TIMEOUT = 180
KEY_TIMEOUT = 30
WAIT_LINE = r"^post: waiting for hot keys"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"
DRIVE_PAGE = r"^pages: drive page opened for drive ([0-9a-f]{16})$"
ASKED = r"^drive security: password asked$"
UNLOCKED = r"^drive security: drive unlocked$"
LEFT_LOCKED = r"^drive security: drive left locked$"
PASSWORD = "secret"


def test_a_user_password_set_on_the_drives_page_is_asked_for_at_the_next_start(start_machine, tmp_path):
    machine = start_machine()
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    assert ASKED[1:-1] not in machine.log_text(), "a drive without a password asks for none"
    machine.send_keys(["delete"])
    machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)

    # Right from Main to Security (Tuning, Devices, Sensors, Boot, Security).
    keys(machine, ["right"] * 5)
    machine.screendump(tmp_path / "security_tab.png")

    # The drive's row follows the two setup passwords; Enter opens the drive's page.
    mark = len(machine.log_text())
    keys(machine, ["down", "down", "ret"])
    opened = machine.wait_for_log(DRIVE_PAGE, 60, mark)
    assert int(opened.group(1), 16) == 0
    machine.screendump(tmp_path / "drive_page.png")

    # The user password row comes after the drive's state; the popup asks for the new password
    # twice, and Ok gives it to the drive.
    keys(machine, ["down", "ret"])
    machine.screendump(tmp_path / "password_popup.png")
    keys(machine, list(PASSWORD) + ["down"] + list(PASSWORD))
    machine.screendump(tmp_path / "password_typed.png")
    keys(machine, ["ret"])

    # Back on the Security tab, the page opened again shows the drive's new state.
    keys(machine, ["esc"])
    machine.screendump(tmp_path / "security_tab_again.png")
    mark = len(machine.log_text())
    keys(machine, ["down", "down", "ret"])
    machine.wait_for_log(DRIVE_PAGE, 60, mark)
    machine.screendump(tmp_path / "drive_page_again.png")

    # At the next start the drive is locked: it asks for the password before the POST wait.
    mark = len(machine.log_text())
    machine.reset()
    asked = machine.wait_for_log(ASKED, BOOT_TIMEOUT, mark)
    machine.wait_until_settled(60, directory=tmp_path)
    machine.screendump(tmp_path / "unlock_prompt.png")
    for key in PASSWORD:
        press_and_see(machine, key, tmp_path)
    machine.send_keys(["ret"])
    unlocked = machine.wait_for_log(f"{UNLOCKED}|{LEFT_LOCKED}", KEY_TIMEOUT, asked.end())
    assert unlocked.group(0) == UNLOCKED[1:-1]
    machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, unlocked.end())
    assert "runtime: fatal" not in machine.log_text()
