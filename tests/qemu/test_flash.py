"""The flash step on the real firmware: a probe driver takes every capsule on the USB stick in
name order through the board's verifier, the capsule's own flash driver (a second PE image,
loaded and started by the firmware) and its Validate and Flash. Damaged and unsigned capsules
are refused before anything is written; the signed one leaves exactly its ROM in the flash
part, which the board keeps on its boot disk."""

import re
import subprocess
import sys
from pathlib import Path

PROBE_DONE = r"^flash probe: done$"
BOOT_TIMEOUT = 240
ROM_OFFSET = 32
ROM_SIZE = 262144
PACKER = Path(__file__).resolve().parents[2] / "tools" / "capsule" / "make_capsule.py"


def capsules(build_dir, folder):
    good = (build_dir / "sample_stick" / "M900KL58.CAP").read_bytes()
    altered = bytearray(good)
    altered[ROM_OFFSET + 100000] ^= 0x01  # in the ROM's free space: only the ROM signature sees it
    unsigned = folder / "D_UNSIGN.CAP"
    subprocess.run([sys.executable, PACKER, "--key", build_dir / "generated" / "update_key" / "update_key.pem",
                    "--driver", build_dir / "flash_driver.efi", "--rom-size", str(ROM_SIZE), "--unsigned-driver",
                    "--output", unsigned], check=True)
    (folder / "A_ALTER.CAP").write_bytes(bytes(altered))
    (folder / "B_JUNK.CAP").write_bytes(bytes(range(256)) * 64)
    (folder / "C_SHORT.CAP").write_bytes(good[: len(good) // 2])
    (folder / "E_GOOD.CAP").write_bytes(good)
    return good


def probe_result(log, name):
    match = re.search(r"^flash probe: " + re.escape(name) + r" (.*)$", log, re.M)
    assert match is not None, f"no line for {name}:\n{log}"
    return match.group(1)


def test_signed_capsule_from_the_stick_is_flashed_and_damaged_ones_refused(start_machine, build_dir, tmp_path):
    stick = tmp_path / "stick"
    stick.mkdir()
    good = capsules(build_dir, stick)
    state = tmp_path / "state"
    machine = start_machine(state_dir=state, stick_dir=stick, drivers=[build_dir / "flash_probe.efi"])
    machine.wait_for_log(r"^board: image verifier installed$", BOOT_TIMEOUT)
    machine.wait_for_log(PROBE_DONE, BOOT_TIMEOUT)
    log = machine.log_text()

    assert probe_result(log, "A_ALTER.CAP") == "refused: image not valid"
    assert probe_result(log, "B_JUNK.CAP") == "refused: not a signed capsule"
    assert probe_result(log, "C_SHORT.CAP") == "refused: not a signed capsule"
    assert probe_result(log, "D_UNSIGN.CAP") == "refused: not a signed capsule"
    assert probe_result(log, "E_GOOD.CAP") == "flashed"
    machine.stop()

    kept = tmp_path / "FLASH.ROM"
    subprocess.run(["mcopy", "-n", "-i", state / "boot.img", "::/FLASH.ROM", kept], check=True)
    assert kept.read_bytes() == good[ROM_OFFSET : ROM_OFFSET + ROM_SIZE]
