"""The board's tools on the real firmware: F12 in the graphical setup writes the screen to the USB
stick as a BMP that an independent reader opens and that shows exactly what QEMU's own screen
dump showed."""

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
