"""The forms of the real firmware's own drivers through the engine's loader: with the network
card connected they publish at least 13 forms packages; every one passes the package check,
and each one of a class that setup lists is parsed into pages (the others are refused by
class, never by a fault). The setup driver's form browser refuses handles without forms, and a call
without handles, without starting the front end."""

from test_engine_entry import PROBE_FILE, SETUP_DATA_SECTION, SETUP_FILE

from conftest import make_volume

BOOT_TIMEOUT = 300
FIRMWARE_FORMS_PACKAGES = 13
EFI_INVALID_PARAMETER = 0x8000000000000002
EFI_NOT_FOUND = 0x800000000000000E


def forms_volume(build_dir, path):
    setup = ["--file", SETUP_FILE, "driver", "--pe32", build_dir / "setup.efi", "--ui", "Setup", "--depex-true",
             "--guid-section", SETUP_DATA_SECTION, build_dir / "generated" / "setup_data.bin"]
    probe = ["--file", PROBE_FILE, "driver", "--pe32", build_dir / "forms_probe.efi", "--depex-true"]
    return make_volume(path, *setup, *probe)


def probe_counts(machine):
    machine.wait_for_log(r"^forms probe: done$", BOOT_TIMEOUT)
    counts = {}
    for line in machine.log_text().splitlines():
        if line.startswith("forms probe: ") and line[-16:].isalnum() and len(line) > 16:
            counts[line[len("forms probe: "):-16].strip()] = int(line[-16:], 16)
    return counts


def test_the_firmware_forms_go_through_the_loader(start_machine, build_dir, tmp_path):
    machine = start_machine(setup_volume=forms_volume(build_dir, tmp_path / "forms.fv"), with_board=False)
    counts = probe_counts(machine)
    assert counts.get("forms packages", 0) >= FIRMWARE_FORMS_PACKAGES, machine.log_text()
    assert counts["accepted"] == counts["forms packages"]
    assert counts["parsed"] + counts["other class"] == counts["accepted"]
    assert counts["pages"] > counts["parsed"]
    assert counts["variables"] > 0
    assert counts["send form without handles"] == EFI_INVALID_PARAMETER
    assert counts["send form without forms"] == EFI_NOT_FOUND
