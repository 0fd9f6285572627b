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
