"""The board's tools on the real firmware: F12 in the graphical setup writes the screen to the USB
stick as a BMP that an independent reader opens and that shows exactly what QEMU's own screen
dump showed; a favourite added on the tree map and a language chosen with the header's button are
still there after a save and reset."""

import re
import subprocess

from PIL import Image

BOOT_TIMEOUT = 180
WAIT_LINE = r"^post: waiting for hot keys, ticks ([0-9a-f]{16})$"
SHOWN = r"^pages: advanced root shows form ([0-9a-f]{16})$"
SAVED = r"^capture: picture saved, bytes ([0-9a-f]{16})$"
BMP_BYTES = 54 + 4 * 1024 * 768


def test_f12_writes_the_screen_to_the_stick_as_a_bmp(start_machine, tmp_path):
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "README.TXT").write_text("kept\n")
    state = tmp_path / "state"
    machine = start_machine(state_dir=state, stick_dir=stick)
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT)
    machine.send_keys(["delete"])
    machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    screen = Image.open(machine.wait_until_settled(90, tmp_path)).convert("RGB")

    mark = len(machine.log_text())
    machine.send_keys(["f12"])
    machine.wait_until_settled(60)
    machine.send_keys(["ret"])
    saved = machine.wait_for_log(SAVED, 120, mark)
    assert int(saved.group(1), 16) == BMP_BYTES
    machine.wait_until_settled(60)
    assert "runtime: fatal" not in machine.log_text()
    machine.stop()

    listing = subprocess.run(["mdir", "-b", "-i", state / "stick.img", "::/"], check=True, capture_output=True,
                             text=True).stdout
    pictures = [line for line in listing.split() if re.search(r"/\d{12}\.BMP$", line)]
    assert len(pictures) == 1, listing
    assert any(line.endswith("README.TXT") for line in listing.split()), "the stick keeps its files"
    kept = tmp_path / "capture.bmp"
    subprocess.run(["mcopy", "-n", "-i", state / "stick.img", pictures[0].replace("::", "::", 1), kept], check=True)
    assert kept.stat().st_size == BMP_BYTES
    picture = Image.open(kept)
    assert picture.size == (1024, 768)
    picture = picture.convert("RGB")
    picture.save(tmp_path / "capture.png")
    assert list(picture.getdata()) == list(screen.getdata())


FAVOURITES_SHOWN = r"^favourites: page shown, favourites ([0-9a-f]{16})$"
FAVOURITE_ADDED = r"^favourites: added, favourites ([0-9a-f]{16})$"
LANGUAGE_CHOSEN = r"^pages: language chosen ([0-9a-f]{16})$"
# The header's language button and the rows of its popup below it, one a language.
LANGUAGE_BUTTON = (548, 74)
JAPANESE_ROW = (560, 107 + 28 * 4)
TAB_STRIP = (0, 104, 790, 142)


def enter_setup(machine, start=0):
    wait = machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, start)
    machine.send_keys(["delete"])
    machine.wait_for_log(SHOWN, BOOT_TIMEOUT, wait.end())
    machine.wait_until_settled(90)


def save_and_reset(machine):
    """F10 shows the review, whose Ok saves; the machine then starts again."""
    mark = len(machine.log_text())
    machine.send_keys(["f10"])
    machine.wait_until_settled(60)
    machine.send_keys(["ret"])
    return mark


def test_a_favourite_and_the_language_chosen_in_setup_are_there_after_a_save_and_reset(start_machine, tmp_path):
    machine = start_machine(state_dir=tmp_path / "state")
    enter_setup(machine)

    # F3: the tree map of the start form; Enter on its first question adds it.
    mark = len(machine.log_text())
    machine.send_keys(["f3"])
    before = int(machine.wait_for_log(FAVOURITES_SHOWN, 60, mark).group(1), 16)
    machine.wait_until_settled(60)
    machine.send_keys(["right", "ret"])
    added = machine.wait_for_log(FAVOURITE_ADDED, 60, mark)
    assert int(added.group(1), 16) == before + 1
    machine.wait_until_settled(60)
    machine.screendump(tmp_path / "favourites.png")
    machine.send_keys(["esc"])
    english = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")

    # The language button's popup: Japanese, at once.
    mark = len(machine.log_text())
    machine.click(*LANGUAGE_BUTTON)
    machine.wait_until_settled(60)
    machine.click(*JAPANESE_ROW)
    machine.wait_for_log(LANGUAGE_CHOSEN, 60, mark)
    japanese = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    assert list(japanese.crop(TAB_STRIP).getdata()) != list(english.crop(TAB_STRIP).getdata())

    mark = save_and_reset(machine)
    enter_setup(machine, mark)
    again = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    assert list(again.crop(TAB_STRIP).getdata()) == list(japanese.crop(TAB_STRIP).getdata())
    mark = len(machine.log_text())
    machine.send_keys(["f3"])
    assert int(machine.wait_for_log(FAVOURITES_SHOWN, 60, mark).group(1), 16) == before + 1
    assert "runtime: fatal" not in machine.log_text()


FAVOURITES_TAB = r"^favourites: tab shows rows ([0-9a-f]{16})$"
CHANGED = r"^pages: question changed ([0-9a-f]{16})$"
PROBE_LINE = r"^setup variable probe: ([0-9a-f]{4}) ([0-9a-f]+)$"
PROBE_DONE = r"^setup variable probe: done$"
FAVOURITES_BUTTON = (661, 74)
HINT_BOX = (661 + 20, 74 + 32 + 12)
BOOT_TIMEOUT_OFFSET = 3  # "Boot Menu Timeout", the Boot form's first question, a 16-bit number


def boot_timeout(log, start, end):
    """The timeout in the "Setup" bytes that the probe wrote between start and end of the log."""
    data = bytearray()
    for match in re.finditer(PROBE_LINE, log[start:end], re.M):
        data += bytes.fromhex(match.group(2))
    return int.from_bytes(data[BOOT_TIMEOUT_OFFSET:BOOT_TIMEOUT_OFFSET + 2], "little")


def keys(machine, names):
    for name in names:
        machine.send_keys([name])
        machine.wait_until_settled(60)


def test_a_favourite_is_edited_on_the_my_favorite_tab_and_kept_after_a_save_and_reset(start_machine, build_dir,
                                                                                    tmp_path):
    machine = start_machine(state_dir=tmp_path / "state", drivers=[build_dir / "setup_variable_probe.efi"])
    first = machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT)
    new = 17 if boot_timeout(machine.log_text(), 0, first.end()) != 17 else 12
    enter_setup(machine, first.end())

    # The pointer on the header's favourites button shows its hint below the pointer.
    plain = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    machine.move_pointer(*FAVOURITES_BUTTON)
    hint = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    hint.save(tmp_path / "favourites_hint.png")
    box = (HINT_BOX[0] - 20, HINT_BOX[1] - 10, HINT_BOX[0] + 90, HINT_BOX[1] + 10)
    assert list(hint.crop(box).getdata()) != list(plain.crop(box).getdata())
    machine.move_pointer(300, 400)
    machine.wait_until_settled(60)

    # F3, the Boot tab of the tree map (Main, Tuning, Devices, Sensors, Boot) chosen, its first question.
    mark = len(machine.log_text())
    machine.send_keys(["f3"])
    before = int(machine.wait_for_log(FAVOURITES_SHOWN, 60, mark).group(1), 16)
    machine.wait_until_settled(60)
    keys(machine, ["down"] * 4 + ["ret", "right", "ret"])
    assert int(machine.wait_for_log(FAVOURITE_ADDED, 60, mark).group(1), 16) == before + 1
    keys(machine, ["esc"])

    # Up to the tabs, Left to the first: the favourites, the new one last; typed over and kept.
    mark = len(machine.log_text())
    keys(machine, ["up", "left"])
    assert int(machine.wait_for_log(FAVOURITES_TAB, 60, mark).group(1), 16) == before + 1
    keys(machine, ["end", "backspace", "backspace"] + list(str(new)) + ["ret"])
    changed = machine.wait_for_log(CHANGED, 60, mark)
    assert int(changed.group(1), 16) & 0xFFFF == new
    machine.screendump(tmp_path / "favourites_tab.png")

    mark = save_and_reset(machine)
    second = machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT, mark)
    assert boot_timeout(machine.log_text(), mark, second.end()) == new
    enter_setup(machine, second.end())
    mark = len(machine.log_text())
    keys(machine, ["up", "left"])
    assert int(machine.wait_for_log(FAVOURITES_TAB, 60, mark).group(1), 16) == before + 1
    machine.screendump(tmp_path / "favourites_tab_again.png")
    assert "runtime: fatal" not in machine.log_text()


# The form page area and its title row, where a submenu's path shows.
PAGE_AREA = (16, 152, 792, 612)
TITLE_ROW = (24, 164, 784, 204)


def test_the_favourites_tab_slides_in_and_a_submenu_favourite_opens_under_its_path(start_machine, tmp_path):
    machine = start_machine(state_dir=tmp_path / "state")
    enter_setup(machine)

    # The start form's submenu, reached from its own tab: its path starts at that tab's form.
    keys(machine, ["down", "down", "ret"])  # the date, the time, then the submenu
    own = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    own.save(tmp_path / "submenu_from_its_tab.png")
    keys(machine, ["esc"])

    # F3: the tree map of the start form; its third item (after the date and the time) is the
    # submenu, which Enter adds.
    mark = len(machine.log_text())
    machine.send_keys(["f3"])
    before = int(machine.wait_for_log(FAVOURITES_SHOWN, 60, mark).group(1), 16)
    machine.wait_until_settled(60)
    keys(machine, ["right", "down", "down", "ret"])
    assert int(machine.wait_for_log(FAVOURITE_ADDED, 60, mark).group(1), 16) == before + 1
    keys(machine, ["esc"])

    # The favourites' tab slides in as the other tabs do: a frame of the change differs from both
    # the form left and the tab's form once it is still.
    keys(machine, ["up"])
    start = Image.open(machine.screendump(tmp_path / "start.png")).convert("RGB")
    mark = len(machine.log_text())
    machine.send_keys(["left"])
    assert int(machine.wait_for_log(FAVOURITES_TAB, 60, mark).group(1), 16) == before + 1
    frames = [machine.screendump(tmp_path / f"slide-{i}.png") for i in range(20)]
    tab = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    tab.save(tmp_path / "favourites_tab.png")
    area = [list(image.crop(PAGE_AREA).getdata()) for image in (start, tab)]
    between = [list(Image.open(f).convert("RGB").crop(PAGE_AREA).getdata()) for f in frames]
    assert any(frame not in area for frame in between), "no frame of the slide"

    # The submenu, the last favourite, opened from the tab: its path starts at the tab's form.
    keys(machine, ["end", "ret"])
    opened = Image.open(machine.wait_until_settled(60, tmp_path)).convert("RGB")
    opened.save(tmp_path / "submenu_from_favourites.png")
    assert list(opened.crop(TITLE_ROW).getdata()) != list(own.crop(TITLE_ROW).getdata())
    assert "runtime: fatal" not in machine.log_text()
