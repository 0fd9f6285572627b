"""FreeType, libpng, zlib and AGG inside a firmware image: repeated for some seconds with the
timer running, their results stay the same and equal the host's."""

import re
import subprocess
from pathlib import Path

import pytest

from conftest import REPO, make_volume

HOST_CHECKSUMS = REPO / "build" / "host" / "tests" / "qemu" / "library_checksums"
CHECKSUM_LINE = re.compile(r"^library checksum \w+ [0-9a-f]{16}$", re.M)
TIMEOUT = 180


def host_checksums():
    if not HOST_CHECKSUMS.exists():
        pytest.fail(f"{HOST_CHECKSUMS} is missing: build the host preset")
    return subprocess.run([HOST_CHECKSUMS], check=True, capture_output=True, text=True).stdout.split("\n")[:-1]


def test_libraries_give_the_host_results_with_the_timer_running(start_machine, build_dir, tmp_path):
    volume = make_volume(tmp_path / "none.fv", "--file", "0D6C5E1A-1F8E-4C57-9E0A-2B7F3D41A6C9", "raw",
                         "--raw", build_dir / "boot_app.efi")  # fmt: skip
    machine = start_machine(setup_volume=volume, with_board=False, drivers=[build_dir / "library_probe.efi"])

    rounds = machine.wait_for_log(r"^library probe: rounds ([0-9a-f]{16})$", TIMEOUT)
    log = machine.log_text()
    assert "library probe: a library refused its input" not in log
    assert CHECKSUM_LINE.findall(log) == host_checksums()
    assert int(rounds.group(1), 16) >= 2
    assert re.search(r"^library probe: mismatches 0{16}$", log, re.M), log
    assert re.search(r"^library probe: rounds with interrupts off 0{16}$", log, re.M), log
