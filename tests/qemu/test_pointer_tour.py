"""Every page and dialog of the graphical setup opened with the pointer on the real firmware: the
tabs, the header's and the bottom bar's buttons, the date and time popup, a drop-down list, the
password popup, the profile page with its text box, the fan page, the favourites, the last save's
review, the dashboard with its defaults question, save review and boot menu, the Boot tab's scroll
bar and a point of the fan curve dragged. Keys are pressed only where
typing is the job. Each step's screen is kept under the test's folder, in tour/, to be looked at."""

import shutil
import time

from PIL import Image

BOOT_TIMEOUT = 180
STEP_TIMEOUT = 60
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"
FAN_SHOWN = r"^fan page: shown"
FAVOURITES_SHOWN = r"^favourites: page shown"
DASHBOARD_SHOWN = r"^dashboard: shown$"

# Where things are on the 1024 x 768 screen of the advanced mode.
TABS = {"main": (117, 119), "tuning": (209, 119), "devices": (297, 119), "sensors": (384, 119),
        "boot": (460, 119), "security": (557, 119), "tools": (634, 119), "exit": (715, 119)}
CLOCK = (130, 75)
LANGUAGE_BUTTON = (548, 74)
ENGLISH_ROW = (560, 107)  # the first row of the language popup
FAVOURITES_BUTTON = (660, 74)
FAN_BUTTON = (810, 74)
HOT_KEYS_BUTTON = (945, 74)
LAST_MODIFIED_BUTTON = (669, 745)
MODE_BUTTON = (803, 745)
FAQ_BUTTON = (942, 745)
LANGUAGE_LIST = (630, 423)  # the Main tab's Language row
DATE_TIME_CANCEL = (697, 528)
ADMINISTRATOR_PASSWORD = (137, 185)
PASSWORD_CANCEL = (685, 543)
PROFILE_ROW = (110, 306)  # the Tools tab's "O.C. Profile"
TEXT_BOX_OK = (535, 542)
PROFILE_EXIT = (920, 735)
FAVOURITES_EXIT = (924, 640)
FAN_EXIT = (909, 713)
DIALOG_OK = (580, 550)
DIALOG_CANCEL = (682, 550)
# The Boot tab's scroll bar, dragged from its top to its bottom.
SCROLL_BAR = (774, 230)
SCROLL_BAR_END = (774, 560)
# An empty part of the page area, and the page area's panel colour.
PAGE_AREA = (400, 560)
# The pointer's picture reaches this far right and down from its point.
POINTER_BOX = (28, 36)
LAST_MODIFIED_CANCEL = (765, 621)  # the review pages' Cancel
# The dashboard's buttons.
DEFAULTS_BUTTON = (466, 751)
SAVE_BUTTON = (627, 751)
BOOT_MENU_BUTTON = (885, 693)
BOOT_MENU_CANCEL = (662, 610)
DASHBOARD_FAN_BUTTON = (570, 685)
ADVANCED_MODE_BUTTON = (785, 751)
# The fan page's Manual profile, and a point of its curve with where it is dragged to.
FAN_MANUAL = (889, 471)
FAN_POINT = (656, 242)
FAN_POINT_MOVED = (656, 290)
PANEL = (0x16, 0x1B, 0x21)
# What moves for as long as the dashboard is shown, also under its dialogs: the fan icons, the
# header's mark and the rule under the header.
DASHBOARD_MOVING = [(30, 530, 74, 630), (22, 16, 58, 52), (14, 96, 1010, 104)]


class Tour:
    """The machine, and the screens of the tour kept in order under `folder`."""

    def __init__(self, machine, folder):
        self.machine = machine
        self.folder = folder
        self.folder.mkdir(parents=True, exist_ok=True)
        self.index = 0
        self.screen = None
        self.pointer = None  # where the pointer was on the screen before, and where it is
        self.previous_pointer = None
        self.moving = []  # the parts of the screen that never stand still on the page shown

    def settled(self):
        return self.machine.wait_until_settled(STEP_TIMEOUT, self.folder.parent, ignore=self.moving)

    def settle(self):
        return Image.open(self.settled()).convert("RGB")

    def keep(self, name, changed=True):
        """The settled screen, kept as NN-name.png; unless told otherwise, it must differ from the one
        before."""
        self.index += 1
        path = self.folder / f"{self.index:02d}-{name}.png"
        shutil.copyfile(self.settled(), path)
        screen = Image.open(path).convert("RGB")
        if changed and self.screen is not None:
            assert self.without_pointer(screen) != self.without_pointer(self.screen), f"{name}: nothing changed"
        self.screen = screen
        return screen

    def without_pointer(self, screen):
        """The screen's pixels with the pointer's box blanked where it is and where it was, and the
        parts that never stand still."""
        screen = screen.copy()
        for box in self.moving:
            screen.paste((0, 0, 0), box)
        for point in (self.pointer, self.previous_pointer):
            if point is not None:
                screen.paste((0, 0, 0), (point[0] - 4, point[1] - 4, point[0] + POINTER_BOX[0], point[1] + POINTER_BOX[1]))
        return list(screen.getdata())

    def point(self, point):
        self.previous_pointer, self.pointer = self.pointer, point
        self.machine.move_pointer(*point)

    def click(self, point, name=None):
        self.previous_pointer, self.pointer = self.pointer, point
        self.machine.click(*point)
        if name is not None:
            return self.keep(name)
        self.screen = self.settle()
        return self.screen

    def visit(self, point, name, leave):
        """Opens a popup or page by a click and closes it by another, keeping both screens."""
        self.click(point, name)
        self.click(leave, f"{name}-closed")

    def open(self, point, line, name):
        """Clicks a button whose page names itself on the debug console when shown, and keeps it."""
        mark = len(self.machine.log_text())
        self.previous_pointer, self.pointer = self.pointer, point
        self.machine.click(*point)
        self.machine.wait_for_log(line, STEP_TIMEOUT, mark)
        return self.keep(name)

    def drag(self, start, end, steps=8):
        self.previous_pointer, self.pointer = start, end
        qmp = self.machine.qmp
        self.machine.move_pointer(*start)
        time.sleep(0.1)
        qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": True, "button": "left"}}]})
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.machine.move_pointer(x, y)
            time.sleep(0.1)
        qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": False, "button": "left"}}]})


def test_every_page_and_dialog_opens_by_pointer(start_machine, tmp_path):
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "README.TXT").write_text("kept\n")
    machine = start_machine(state_dir=tmp_path / "state", stick_dir=stick)
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    tour = Tour(machine, tmp_path / "tour")
    print(f"the tour's screens: {tour.folder}")
    tour.keep("advanced-root")

    for name, point in TABS.items():
        if name != "main":
            screen = tour.click(point, f"tab-{name}")
            assert screen.getpixel(PAGE_AREA) == PANEL, name

    # The Boot tab's list is longer than its page: its scroll bar is dragged to the end, and the wheel
    # turned over the list.
    tour.click(TABS["boot"], None)
    tour.drag(SCROLL_BAR, SCROLL_BAR_END)
    tour.keep("boot-dragged")
    tour.point(PAGE_AREA)
    machine.wheel(-3)
    tour.keep("boot-wheeled", changed=False)

    # The Main tab: the header's clock opens the date and time popup; a list row its drop-down.
    tour.click(TABS["main"], "tab-main")
    tour.visit(CLOCK, "date-time-popup", DATE_TIME_CANCEL)
    tour.visit(LANGUAGE_LIST, "popup-list", LANGUAGE_LIST)

    # The header: the language popup, the general help, the favourites and the fan page.
    tour.visit(LANGUAGE_BUTTON, "language-popup", ENGLISH_ROW)
    tour.visit(HOT_KEYS_BUTTON, "general-help", DIALOG_OK)
    tour.open(FAVOURITES_BUTTON, FAVOURITES_SHOWN, "favourites")
    tour.click(FAVOURITES_EXIT, "favourites-left")
    tour.open(FAN_BUTTON, FAN_SHOWN, "fan-page")
    tour.click(FAN_EXIT, "fan-page-left")

    # The Security tab: the administrator password's popup, cancelled.
    tour.click(TABS["security"], "tab-security-again")
    tour.visit(ADMINISTRATOR_PASSWORD, "password-popup", PASSWORD_CANCEL)

    # The Tools tab: the profile page, and its text box for a new profile's name (typed), saved.
    tour.click(TABS["tools"], "tab-tools-again")
    tour.click(PROFILE_ROW, "profile-page")
    machine.send_keys(["f2"])
    tour.keep("text-input")
    machine.send_keys(list("tour"))
    tour.keep("text-input-typed")
    tour.click(TEXT_BOX_OK, "profile-saved")
    tour.click(DIALOG_OK, "profile-saved-closed")
    tour.click(PROFILE_EXIT, "profile-left")

    # The bottom bar: the FAQ note, the last save's review, and the dashboard.
    tour.click(FAQ_BUTTON, "faq")
    tour.point(PAGE_AREA)
    tour.keep("faq-left", changed=False)
    tour.visit(LAST_MODIFIED_BUTTON, "last-modified", LAST_MODIFIED_CANCEL)
    tour.moving = DASHBOARD_MOVING
    tour.open(MODE_BUTTON, DASHBOARD_SHOWN, "dashboard")

    # The dashboard: the defaults' question, the save review, and the boot menu.
    tour.visit(DEFAULTS_BUTTON, "defaults-question", DIALOG_CANCEL)
    tour.visit(SAVE_BUTTON, "save-review", LAST_MODIFIED_CANCEL)
    tour.visit(BOOT_MENU_BUTTON, "boot-menu-popup", BOOT_MENU_CANCEL)

    # The fan page from the dashboard: the Manual profile, a point of its curve dragged, then back.
    tour.moving = []
    tour.open(DASHBOARD_FAN_BUTTON, FAN_SHOWN, "fan-page-from-dashboard")
    tour.click(FAN_MANUAL, "fan-manual")
    tour.drag(FAN_POINT, FAN_POINT_MOVED)
    tour.keep("fan-point-dragged")
    tour.moving = DASHBOARD_MOVING
    tour.click(FAN_EXIT, "fan-page-left-to-dashboard")
    tour.moving = []
    tour.click(ADVANCED_MODE_BUTTON, "advanced-again")

    assert "runtime: fatal" not in machine.log_text()
