"""The simple mode on the real firmware: from the advanced mode F7 shows the dashboard with the
reference board's readings and F7 goes back; a boot list dragged into a new order on it reaches the
working BootOrder when F10 asks for the save, and is the stored order after the save and reset."""

import re
import time

from PIL import Image

BOOT_TIMEOUT = 180
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"
DASHBOARD = r"^dashboard: shown$"
LEFT = r"^dashboard: left for the advanced mode$"
FAN_PAGE = r"^fan page: shown, first fan's profile ([0-9a-f]{16})$"
BOOT_ORDER = r"^board: boot order (.*)$"
PANEL = (0x16, 0x1B, 0x21)
BACKDROP = (0x0D, 0x11, 0x16)
OK_BUTTON = (585, 560)  # the confirm dialog's Ok, focused when it asks
OK_FOCUSED = (0x1F, 0xC6, 0xD4)
ACCENT = (0x1C, 0xEC, 0xFE)
RULE = (0x2F, 0x38, 0x42)
TUNING_SHOWN = r"^dashboard: tuning mode shown ([0-9a-f]{16})$"
FULL_SPEED = (698, 472)
CHART_FRAME_CORNER = (380, 136)  # the active frame's corner mark
# What moves for as long as the dashboard is shown, also under its dialogs: the fan icons, the
# header's mark and the rule under the header. The screen is settled when all else stands still.
DASHBOARD_MOVING = [(30, 530, 74, 630), (22, 16, 58, 52), (14, 96, 1010, 104)]


def dump(machine, path, ignore=()):
    return Image.open(machine.wait_until_settled(90, path.parent, ignore=ignore)).convert("RGB")


def open_dashboard(machine):
    """Enters setup with Del and goes to the dashboard with F7; returns the line that says so."""
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["f7"])
    return machine.wait_for_log(DASHBOARD, 60, shown.end())


def open_fan_page(machine):
    """Goes to the dashboard and opens the fan page with F6; returns the line that says so."""
    entered = open_dashboard(machine)
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.send_keys(["f6"])
    return machine.wait_for_log(FAN_PAGE, 60, entered.end())


def test_f7_shows_the_dashboard_and_goes_back(start_machine, tmp_path):
    machine = start_machine()
    entered = open_dashboard(machine)
    screen = dump(machine, tmp_path / "dashboard.png", DASHBOARD_MOVING)
    screen.save(tmp_path / "dashboard_first.png")
    assert screen.getpixel((100, 200)) == PANEL
    assert screen.getpixel((320, 150)) == BACKDROP
    machine.send_keys(["f7"])
    machine.wait_for_log(LEFT, 60, entered.end())
    assert "runtime: fatal" not in machine.log_text()


def drag(machine, start, end, steps=8):
    machine.move_pointer(*start)
    time.sleep(0.2)
    machine.qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": True, "button": "left"}}]})
    time.sleep(0.3)
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        machine.move_pointer(x, y)
        time.sleep(0.15)
    time.sleep(0.3)
    machine.qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": False, "button": "left"}}]})


def test_a_dragged_boot_list_is_the_next_boot_order(start_machine, build_dir, tmp_path):
    # The probe adds an option of its own to the disk's: the list has two rows.
    machine = start_machine(drivers=[build_dir / "boot_options_probe.efi"])
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    order = re.findall(BOOT_ORDER, machine.log_text(), re.M)[-1].split()
    assert sorted(order) == ["Boot0001", "Boot0007"]
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["f7"])
    machine.wait_for_log(DASHBOARD, 60, shown.end())
    dump(machine, tmp_path / "before.png", DASHBOARD_MOVING).save(tmp_path / "boot_list_before.png")
    # The second row above the first, then save and leave.
    drag(machine, (880, 518), (880, 452))
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    dump(machine, tmp_path / "after.png", DASHBOARD_MOVING).save(tmp_path / "boot_list_after.png")
    assert "dashboard: boot list reordered" in machine.log_text()
    # F10 takes the dragged order into the working BootOrder for the save.
    mark = len(machine.log_text())
    machine.send_keys(["f10"])
    stored = machine.wait_for_log(r"^dashboard: boot order stored, first ([0-9a-f]{16})$", 60, mark)
    assert int(stored.group(1), 16) == int(order[1][4:], 16)
    # Once stored the dragged order is dropped: a second F10 in the same visit does not store it again
    # over what was edited since.
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.send_keys(["esc"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.send_keys(["f10"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    assert machine.log_text()[mark:].count("dashboard: boot order stored") == 1
    assert "runtime: fatal" not in machine.log_text()


def test_a_dragged_boot_order_survives_the_save_and_reset(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "boot_options_probe.efi"])
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    order = re.findall(BOOT_ORDER, machine.log_text(), re.M)[-1].split()
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["f7"])
    machine.wait_for_log(DASHBOARD, 60, shown.end())
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    drag(machine, (880, 518), (880, 452))
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    mark = len(machine.log_text())
    machine.send_keys(["f10"])
    machine.wait_for_log(r"^dashboard: boot order stored", 60, mark)
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.send_keys(["ret"])
    # After the reset the board reports the order it keeps: the two rows swapped, and the options
    # that the POST put behind them (not shown on the list) after them.
    again = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    after = re.findall(BOOT_ORDER, machine.log_text()[mark : again.end()], re.M)[-1].split()
    assert after[:2] == [order[1], order[0]]
    assert len(set(after)) == len(after)
    assert "runtime: fatal" not in machine.log_text()


def test_the_fan_page_opens_with_f6_and_a_profile_programs_the_fan(start_machine, tmp_path):
    machine = start_machine()
    opened = open_fan_page(machine)
    screen = dump(machine, tmp_path / "fan.png")
    screen.save(tmp_path / "fan_page.png")
    assert screen.getpixel((100, 200)) == PANEL
    # The first fan's tab holds the focus: the chart's frame and the controls show inactive.
    assert screen.getpixel(CHART_FRAME_CORNER) != ACCENT
    # Enter chooses the tab and moves the focus to its profile: they are active.
    machine.send_keys(["ret"])
    active = dump(machine, tmp_path / "active.png")
    active.save(tmp_path / "fan_page_controls_active.png")
    assert active.getpixel(CHART_FRAME_CORNER) == ACCENT
    # "Full Speed" programs the processor fan at once.
    machine.click(*FULL_SPEED)
    applied = machine.wait_for_log(r"^fan page: applied profile ([0-9a-f]{16})$", 60, opened.end())
    assert int(applied.group(1), 16) == 4
    dump(machine, tmp_path / "full.png").save(tmp_path / "fan_page_full_speed.png")
    machine.send_keys(["esc"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    assert "runtime: fatal" not in machine.log_text()


def test_switch_all_gives_the_boot_list_the_column_and_the_fan_button_opens_the_fan_page(start_machine, tmp_path):
    machine = start_machine()
    entered = open_dashboard(machine)
    gap = (770, 376)  # between the tuning panel and the boot list
    assert dump(machine, tmp_path / "before.png", DASHBOARD_MOVING).getpixel(gap) == BACKDROP
    machine.click(950, 394)
    expanded = dump(machine, tmp_path / "expanded.png", DASHBOARD_MOVING)
    expanded.save(tmp_path / "dashboard_switch_all.png")
    assert expanded.getpixel(gap) == PANEL
    machine.click(950, 118)
    assert dump(machine, tmp_path / "again.png", DASHBOARD_MOVING).getpixel(gap) == BACKDROP
    machine.move_pointer(572, 650)  # near DaxFan Control, then onto it: it says what it opens
    time.sleep(0.3)
    machine.move_pointer(572, 686)
    hint = dump(machine, tmp_path / "hint.png", DASHBOARD_MOVING)
    hint.save(tmp_path / "dashboard_fan_hint.png")
    assert hint.getpixel((682, 718)) == (0xFF, 0xFF, 0xFF)  # the hint's box under the pointer
    machine.click(572, 686)
    machine.wait_for_log(FAN_PAGE, 60, entered.end())
    machine.send_keys(["esc"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    assert "runtime: fatal" not in machine.log_text()


def test_leaving_without_saving_lands_on_the_front_page_and_its_boot_priority_page(start_machine, tmp_path):
    machine = start_machine()
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["esc"])
    dump(machine, tmp_path / "ask.png").save(tmp_path / "leave_question.png")
    machine.send_keys(["ret"])
    front = machine.wait_for_log(r"^front page: shown$", 60, shown.end())
    dump(machine, tmp_path / "front.png").save(tmp_path / "front_page.png")
    machine.click(683, 166)  # Boot Priority
    priority = dump(machine, tmp_path / "priority.png")
    priority.save(tmp_path / "boot_priority_page.png")
    assert priority.getpixel(OK_BUTTON) == BACKDROP
    machine.send_keys(["esc"])  # Esc asks as the back arrow does
    assert dump(machine, tmp_path / "esc.png").getpixel(OK_BUTTON) == OK_FOCUSED
    machine.click(724, 551)  # Cancel
    machine.wait_until_settled(60)
    machine.click(64, 104)  # the back arrow asks
    question = dump(machine, tmp_path / "back.png")
    question.save(tmp_path / "boot_priority_question.png")
    assert question.getpixel(OK_BUTTON) == OK_FOCUSED
    machine.click(585, 551)  # Ok
    machine.wait_for_log(r"^front page: shown$", 60, front.end())
    machine.wait_until_settled(60)
    machine.click(341, 166)  # Continue
    machine.wait_for_log(r"^boot application started$", BOOT_TIMEOUT, front.end())
    assert "runtime: fatal" not in machine.log_text()


def test_the_memory_profile_box_offers_the_boards_profiles(start_machine, tmp_path):
    machine = start_machine()
    entered = open_dashboard(machine)
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.click(122, 444)
    dump(machine, tmp_path / "open.png", DASHBOARD_MOVING).save(tmp_path / "dashboard_profile_open.png")
    machine.send_keys(["up", "ret"])
    chosen = machine.wait_for_log(r"^dashboard: memory profile ([0-9a-f]{16})$", 60, entered.end())
    dump(machine, tmp_path / "chosen.png", DASHBOARD_MOVING).save(tmp_path / "dashboard_profile_chosen.png")
    assert int(chosen.group(1), 16) < 3
    assert "runtime: fatal" not in machine.log_text()


def test_a_boot_order_dragged_on_the_boot_priority_page_is_stored(start_machine, build_dir, tmp_path):
    machine = start_machine(drivers=[build_dir / "boot_options_probe.efi"])
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["esc"])
    machine.wait_until_settled(60)
    machine.send_keys(["ret"])
    front = machine.wait_for_log(r"^front page: shown$", 60, shown.end())
    machine.wait_until_settled(60)
    machine.send_keys(["right", "right", "right", "ret"])  # Boot Priority
    machine.wait_until_settled(60)
    drag(machine, (605, 213), (605, 150))
    dump(machine, tmp_path / "dragged.png").save(tmp_path / "boot_priority_dragged.png")
    machine.click(64, 104)  # the back arrow asks
    machine.wait_until_settled(60)
    machine.send_keys(["ret"])
    stored = machine.wait_for_log(r"^front page: boot order stored, status ([0-9a-f]{16})$", 60, front.end())
    assert int(stored.group(1), 16) == 0
    mark = len(machine.log_text())
    machine.reset()
    again = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    after = re.findall(BOOT_ORDER, machine.log_text()[mark : again.end()], re.M)[-1].split()
    before = re.findall(BOOT_ORDER, machine.log_text()[:mark], re.M)[-1].split()
    assert after[:2] == [before[1], before[0]]
    assert sorted(after) == sorted(set(after))


def test_a_fan_profile_is_back_after_the_save_and_reset(start_machine, tmp_path):
    machine = start_machine()
    opened = open_fan_page(machine)
    assert int(opened.group(1), 16) != 4
    machine.wait_until_settled(60)
    machine.click(*FULL_SPEED)
    machine.wait_for_log(r"^fan page: applied profile 0000000000000004$", 60, opened.end())
    machine.send_keys(["esc"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    mark = len(machine.log_text())
    machine.send_keys(["f10"])
    machine.wait_until_settled(60, ignore=DASHBOARD_MOVING)
    machine.send_keys(["ret"])
    # After the reset the fan page opens on the profile saved.
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    machine.send_keys(["delete"])
    shown = machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)
    machine.send_keys(["f6"])
    again = machine.wait_for_log(FAN_PAGE, 60, shown.end())
    assert int(again.group(1), 16) == 4
    assert "runtime: fatal" not in machine.log_text()


def test_the_tuning_images_change_with_a_transition_and_the_faq_note_follows_the_pointer(start_machine, tmp_path):
    machine = start_machine()
    entered = open_dashboard(machine)
    first = machine.wait_for_log(TUNING_SHOWN, 60, 0)
    screen = dump(machine, tmp_path / "dashboard.png", DASHBOARD_MOVING)
    screen.save(tmp_path / "dashboard_tuning_first.png")
    # The gauge's left quarter is lit in every mode, and the mark of the header is drawn.
    assert screen.getpixel((816, 219)) != PANEL
    assert screen.getpixel((34, 34)) != BACKDROP
    machine.click(980, 332)  # the next mode
    time.sleep(0.15)
    machine.screendump(tmp_path / "dashboard_tuning_changing.png")
    changed = machine.wait_for_log(TUNING_SHOWN, 60, first.end())
    assert changed.group(1) != first.group(1)
    dump(machine, tmp_path / "next.png", DASHBOARD_MOVING).save(tmp_path / "dashboard_tuning_next.png")
    # The FAQ note stands over the bottom bar while the pointer is on its button.
    machine.move_pointer(945, 746)
    note = dump(machine, tmp_path / "faq.png", DASHBOARD_MOVING)
    note.save(tmp_path / "dashboard_faq_note.png")
    assert note.getpixel((609, 690)) == RULE
    assert note.getpixel((623, 690)) == ACCENT
    machine.move_pointer(500, 400)
    assert dump(machine, tmp_path / "away.png", DASHBOARD_MOVING).getpixel((623, 690)) != ACCENT
    assert "runtime: fatal" not in machine.log_text()
