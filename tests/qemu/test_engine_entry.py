"""The setup driver on the real firmware: the dispatcher loads it from the setup volume, it
reads its setup data through the firmware-volume protocol, its strings are in the HII
database, and its form browser is the only one. Without its setup-data section it fails and
leaves nothing behind. A probe driver in the same volume, dispatched next, reports what it sees."""

from conftest import make_volume

SETUP_FILE = "4423C8A9-65AD-4639-91AE-1F8387AD8C4A"
PROBE_FILE = "7D1E5A0B-3C2F-4E8A-9B61-0F4D2C8E6A13"
SETUP_DATA_SECTION = "FE612B72-203C-47B1-8560-A66D946EB371"
BOOT_TIMEOUT = 180


def setup_volume(build_dir, path, with_setup_data=True):
    sections = ["--pe32", build_dir / "setup.efi", "--ui", "Setup", "--depex-true"]
    if with_setup_data:
        sections += ["--guid-section", SETUP_DATA_SECTION, build_dir / "generated" / "setup_data.bin"]
    probe = ["--file", PROBE_FILE, "driver", "--pe32", build_dir / "engine_probe.efi", "--depex-true"]
    return make_volume(path, "--file", SETUP_FILE, "driver", *sections, *probe)




def probe_report(machine):
    machine.wait_for_log(r"^engine probe: done$", BOOT_TIMEOUT)
    return {line for line in machine.log_text().splitlines() if line.startswith("engine probe: ")}


def test_the_dispatcher_loads_the_setup_driver_with_its_data_and_strings(start_machine, build_dir, tmp_path):
    machine = start_machine(setup_volume=setup_volume(build_dir, tmp_path / "setup.fv"))
    report = probe_report(machine)
    assert "engine probe: post services found" in report, machine.log_text()
    assert "engine probe: redraw found" in report
    assert "engine probe: post control found" in report
    assert "engine probe: form browsers 0000000000000001" in report
    assert "engine probe: the form browser is the engine's" in report
    assert "engine probe: engine string 1 en-US English" in report
    assert "engine probe: engine string 1 fr-FR Fran?ais" in report


def test_without_setup_data_the_driver_leaves_nothing(start_machine, build_dir, tmp_path):
    machine = start_machine(setup_volume=setup_volume(build_dir, tmp_path / "bare.fv", with_setup_data=False))
    report = probe_report(machine)
    assert "engine probe: post services absent" in report, machine.log_text()
    assert "engine probe: redraw absent" in report
    assert "engine probe: post control absent" in report
    assert "engine probe: engine strings absent" in report
