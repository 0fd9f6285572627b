"""The online update's network road on the real firmware, against real servers: the machine
runs on a private network of its own (tools/qemu/update_network.py) with DHCP, DNS and an
HTTP update server serving an index and a zipped capsule. A probe driver, started after the
board's, brings DHCP up on the firmware's stack, fetches the index, downloads the newest
archive and copies its capsule to the USB stick. The setup volume holds no driver, so nothing
else runs meanwhile."""

import re
import subprocess
import zlib

import update_folder
from conftest import make_volume

EMPTY_FILE = "3F0C2A4E-6B31-4E8D-9A27-5C1D8E4B7F60"
TIMEOUT = 300
INDEX_PATH = update_folder.INDEX_PATH.as_posix()


def make_server(folder, capsule):
    update_folder.lay_out(folder, "B5801.CAP", capsule, "5801", older=["5603"])


def test_the_newest_release_is_downloaded_over_dhcp_and_copied_to_the_stick(start_machine, build_dir, tmp_path):
    capsule = bytes((i * 7 + i // 251) & 0xFF for i in range(300 * 1024))
    server = tmp_path / "server"
    make_server(server, capsule)
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "README.TXT").write_text("stick\n")
    volume = make_volume(tmp_path / "empty.fv", "--file", EMPTY_FILE, "freeform", "--raw", build_dir / "boot_app.efi")
    machine = start_machine(
        state_dir=tmp_path / "state",
        setup_volume=volume,
        drivers=[build_dir / "online_update_probe.efi"],
        stick_dir=stick,
        update_server=server,
    )
    machine.wait_for_log(r"^online probe: done$", TIMEOUT)
    log = machine.log_text()
    assert re.search(r"^online probe: bring-up status 0 result 255$", log, re.M), log
    assert re.search(r"^online probe: index result 255 path /pub/fw/B5801.zip name B5801.zip$", log, re.M), log
    crc = format(zlib.crc32(capsule), "x")
    assert re.search(rf"^online probe: download status 0 size {len(capsule)} crc {crc}$", log, re.M), log

    served = machine.update_log.read_text()
    assert "DHCPACK(vexa0) 192.0.2.20" in served
    assert "config update.example.com is 192.0.2.80" in served
    assert f'"GET /{INDEX_PATH} HTTP/1.1" 200' in served
    assert '"GET /pub/fw/B5801.zip HTTP/1.1" 200' in served

    machine.stop()
    copied = subprocess.run(
        ["mtype", "-i", str(machine.state / "stick.img"), "::/B5801.CAP"], stdout=subprocess.PIPE, check=True
    ).stdout
    assert copied == capsule


PPPOE_LOGIN = "vexa-probe:probe-secret-of-the-test"


def run_pppoe(start_machine, build_dir, tmp_path, auth, login=PPPOE_LOGIN):
    server = tmp_path / f"server-{auth}"
    server.mkdir(exist_ok=True)
    volume = tmp_path / "empty.fv"
    if not volume.exists():
        make_volume(volume, "--file", EMPTY_FILE, "freeform", "--raw", build_dir / "boot_app.efi")
    machine = start_machine(
        state_dir=tmp_path / f"state-{auth}",
        setup_volume=volume,
        drivers=[build_dir / "pppoe_probe.efi"],
        update_server=server,
        update_network_options=[
            "--pppoe-auth", auth, "--pppoe-login", login, "--capture", tmp_path / f"pppoe-{auth}.pcap",
        ],  # fmt: skip
    )
    machine.wait_for_log(r"^pppoe probe: done$", TIMEOUT)
    return machine


def tshark_frames(capture, display_filter):
    """The numbers of the capture's frames that an independent dissector matches to the filter."""
    result = subprocess.run(
        ["tshark", "-n", "-r", str(capture), "-Y", display_filter, "-T", "fields", "-e", "frame.number"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True,
    )  # fmt: skip
    return result.stdout.split()


def assert_dissected_whole(capture, auth):
    """An independent dissector reads every frame of the exchange, and none is malformed."""

    def frames(display_filter):
        return tshark_frames(capture, display_filter)

    assert frames("_ws.malformed || _ws.expert.severity == error") == []
    for protocol in ["pppoed", "lcp", "ipcp"] + ({"pap": ["pap"], "chap": ["chap"]}.get(auth, [])):
        assert frames(protocol), f"no {protocol} frame in the capture"


def test_pppoe_comes_up_with_each_authentication_and_ends_with_a_padt(start_machine, build_dir, tmp_path):
    for auth in ("pap", "chap", "none"):
        machine = run_pppoe(start_machine, build_dir, tmp_path, auth)
        log = machine.log_text()
        assert re.search(r"^pppoe probe: session status 0 address 10\.64\.0\.2 dns 192\.0\.2\.53$", log, re.M), log
        assert re.search(r"^pppoe probe: published connected 1 session 1234$", log, re.M), log
        assert re.search(r"^pppoe probe: after stop connected 0$", log, re.M), log
        served = machine.update_log.read_text()
        assert "pppoe: session up" in served
        assert "pppoe: ipcp acked 10.64.0.2" in served
        assert "pppoe: padt" in served
        if auth != "none":
            assert f"pppoe: {auth} accepted" in served
        machine.stop()
        assert_dissected_whole(tmp_path / f"pppoe-{auth}.pcap", auth)


def test_a_refused_login_ends_the_session_attempt(start_machine, build_dir, tmp_path):
    machine = run_pppoe(start_machine, build_dir, tmp_path, "chap", login="vexa-probe:another-password")
    log = machine.log_text()
    # EFI_INVALID_PARAMETER: the concentrator refused the login.
    assert re.search(r"^pppoe probe: session status 8000000000000002 ", log, re.M), log
    assert "pppoe: chap refused" in machine.update_log.read_text()
