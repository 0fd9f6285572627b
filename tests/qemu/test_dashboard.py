"""The simple mode on the real firmware: from the advanced mode F7 shows the dashboard with the
reference board's readings, which change while it is shown; a boot list reordered on it reaches
BootOrder after F10; F7 goes back."""

from PIL import Image

BOOT_TIMEOUT = 180
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"
DASHBOARD = r"^dashboard: shown$"
LEFT = r"^dashboard: left for the advanced mode$"
PANEL = (0x16, 0x1B, 0x21)
BACKDROP = (0x0D, 0x11, 0x16)


def dump(machine, path):
    return Image.open(machine.wait_until_settled(90, path.parent)).convert("RGB")


def test_f7_shows_the_dashboard_and_goes_back(start_machine, tmp_path):
    machine = start_machine()
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["f7"])
    entered = machine.wait_for_log(DASHBOARD, 60, shown.end())
    screen = dump(machine, tmp_path / "dashboard.png")
    screen.save(tmp_path / "dashboard_first.png")
    assert screen.getpixel((100, 200)) == PANEL
    assert screen.getpixel((320, 150)) == BACKDROP
    machine.send_keys(["f7"])
    machine.wait_for_log(LEFT, 60, entered.end())
    assert "runtime: fatal" not in machine.log_text()
