"""Stores of other drivers through the real firmware's config routing: a probe runs the engine's
start-up and formset loading with the sample driver loaded, saves every routed store of the
firmware's own drivers unchanged (each save must succeed), and toggles a checkbox of the sample's
store the way a page and a save do; the driver then reports the new value."""

from test_engine_entry import PROBE_FILE, SETUP_DATA_SECTION

from conftest import make_volume

BOOT_TIMEOUT = 300
# With the network card: secure boot, TLS, iSCSI, VLAN and IPv4 configuration.
FIRMWARE_ROUTED_STORES = 4


def routing_volume(build_dir, path):
    probe = ["--file", PROBE_FILE, "driver", "--pe32", build_dir / "routing_probe.efi", "--depex-true",
             "--guid-section", SETUP_DATA_SECTION, build_dir / "generated" / "setup_data.bin"]
    return make_volume(path, *probe)


def probe_values(machine):
    machine.wait_for_log(r"^routing probe: done$", BOOT_TIMEOUT)
    values = {}
    for line in machine.log_text().splitlines():
        if line.startswith("routing probe: ") and len(line) > 16 and line[-16:].isalnum():
            values.setdefault(line[len("routing probe: "):-16].strip(), []).append(int(line[-16:], 16))
    return values


def test_a_change_written_through_the_engine_reaches_the_owning_driver(start_machine, build_dir, tmp_path):
    machine = start_machine(setup_volume=routing_volume(build_dir, tmp_path / "routing.fv"), with_board=False,
                            drivers=[build_dir / "sample_driver.efi"])
    values = probe_values(machine)
    log = machine.log_text()
    assert values["start-up"] == [0], log
    assert values["routed stores"][0] > FIRMWARE_ROUTED_STORES, log
    assert values["unchanged save status"] == [0] * values["routed stores"][0], log
    assert values["stores tried"] == [1], log
    assert values["write status"] == [0], log
    assert values["changes reached"] == [1], log
