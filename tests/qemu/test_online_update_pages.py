"""The online update the user's way, on the reference board and against the servers of a private
network (tools/qemu/update_network.py): Del in the POST wait, the Tools tab's flash item, "via
Internet" on the update-method page, then a connection on the network page. By DHCP the newest
release is offered, downloaded, confirmed and flashed, and after the reset the board's flash part
holds the capsule's ROM; by PPPoE with a typed login the download travels in the session; with
typed fixed addresses the update server is reached."""

import re
import subprocess

from PIL import Image

import update_folder
from conftest import WAIT_LINE, enter_setup, keys
from test_flash_gui import message
from test_online_update import tshark_frames

BOOT_TIMEOUT = 240
NETWORK_TIMEOUT = 240
FLASH_TIMEOUT = 600
OPENED = r"^flash: utility opened"
PAGE_OPENED = r"^online: network page opened"
LATEST_PANEL = r"^online: network panel 0*ab071$"
ROM_OFFSET = 32
ROM_SIZE = 262144
TOOLS_TAB = 6  # Main, Tuning, Devices, Sensors, Boot, Security, Tools
PATH_LINE = (300, 76, 500, 96)  # the flash page's "File Path:" line


def open_network_page(start_machine, build_dir, tmp_path, network_options=()):
    """Boots the board on the update network, whose server offers the build's sample capsule as
    release 5801, and walks to the network page; returns the machine, its state folder and the
    capsule."""
    capsule = (build_dir / "sample_stick" / "M900KL58.CAP").read_bytes()
    server = tmp_path / "server"
    update_folder.lay_out(server, "M900KL58.CAP", capsule, "5801", older=["5603"])
    state = tmp_path / "state"
    machine = start_machine(state_dir=state, update_server=server, update_network_options=list(network_options))
    enter_setup(machine, BOOT_TIMEOUT)
    keys(machine, ["right"] * TOOLS_TAB + ["down", "down", "ret"])
    machine.wait_for_log(OPENED, 120)
    machine.wait_until_settled(90)
    machine.screendump(tmp_path / "method.png")
    # "via Internet": one press arms it, the second opens the network page.
    keys(machine, ["right", "ret"])
    assert not re.search(PAGE_OPENED, machine.log_text(), re.M), "the first press only arms the choice"
    keys(machine, ["ret"])
    machine.wait_for_log(PAGE_OPENED, 60)
    machine.wait_until_settled(90)
    return machine, state, capsule


def test_dhcp_offers_the_newest_release_which_is_downloaded_and_flashed(start_machine, build_dir, tmp_path):
    machine, state, capsule = open_network_page(start_machine, build_dir, tmp_path)
    machine.screendump(tmp_path / "network.png")
    # "DHCP" has the focus: armed, then connected.
    keys(machine, ["ret", "ret"])
    machine.wait_for_log(LATEST_PANEL, NETWORK_TIMEOUT)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "latest.png")
    mark = len(machine.log_text())
    keys(machine, ["ret"])
    machine.wait_for_log(message("Download successfully! BIOS information: .*Model: VORNI M900K-L"), NETWORK_TIMEOUT, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "downloaded.png")
    machine.send_keys(["ret"])
    machine.wait_for_log(message("Update successfully! System will be reset!"), FLASH_TIMEOUT, mark)
    served = machine.update_log.read_text()
    assert "DHCPACK(vexa0) 192.0.2.20" in served
    assert f'"GET /{update_folder.INDEX_PATH.as_posix()} HTTP/1.1" 200' in served
    assert '"GET /pub/fw/M900KL58.zip HTTP/1.1" 200' in served
    assert "OLD5603" not in served, "only the newest release is fetched"
    machine.wait_for_log(WAIT_LINE, BOOT_TIMEOUT, mark)
    assert "runtime: fatal" not in machine.log_text()
    machine.stop()

    kept = tmp_path / "FLASH.ROM"
    subprocess.run(["mcopy", "-n", "-i", state / "boot.img", "::/FLASH.ROM", kept], check=True)
    assert kept.read_bytes() == capsule[ROM_OFFSET : ROM_OFFSET + ROM_SIZE]


def assert_capture_carries_ip(capture):
    """The session carries the client's IPv4 traffic, and an independent dissector finds no
    malformed frame in it."""

    def frames(display_filter):
        return tshark_frames(capture, display_filter)

    assert frames("_ws.malformed || _ws.expert.severity == error") == []
    assert frames("pppoes && dns.qry.name == update.example.com"), "no DNS query in the session"
    assert frames("pppoes && http.request.method == GET"), "no HTTP request in the session"
    assert frames("pppoes && ip.src == 192.0.2.80 && tcp.len > 1000"), "no download in the session"
    assert frames("arp.src.proto_ipv4 == 10.64.0.2") == [], "the link answers address requests itself"


def test_pppoe_with_the_typed_login_carries_the_download(start_machine, build_dir, tmp_path):
    capture = tmp_path / "pppoe.pcap"
    machine, _, _ = open_network_page(
        start_machine, build_dir, tmp_path,
        ["--pppoe-auth", "chap", "--pppoe-login", "vexa:secret", "--capture", capture],
    )  # fmt: skip
    # "PPPoE" twice shows the account panel; the account, the password, then "OK".
    keys(machine, ["right", "ret", "ret"])
    keys(machine, ["v", "e", "x", "a", "down", "s", "e", "c", "r", "e", "t"])
    machine.screendump(tmp_path / "login.png")
    keys(machine, ["down", "right", "ret"])
    machine.wait_for_log(LATEST_PANEL, NETWORK_TIMEOUT)
    mark = len(machine.log_text())
    keys(machine, ["ret"])
    machine.wait_for_log(message("Download successfully! BIOS information: .*Model: VORNI M900K-L"), NETWORK_TIMEOUT, mark)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "downloaded.png")
    # "No": nothing is flashed.
    keys(machine, ["right", "ret"])
    served = machine.update_log.read_text()
    assert "pppoe: chap accepted" in served
    assert "pppoe: ip carried" in served
    assert "DHCPOFFER" not in served, "every address came from the session"
    assert '"GET /pub/fw/M900KL58.zip HTTP/1.1" 200' in served
    log = machine.log_text()
    assert "secret" not in log, "the password reaches no log line"
    assert "flash: message Update successfully" not in log
    machine.stop()
    assert_capture_carries_ip(capture)


def type_address(machine, address):
    """Fills one line of four octet boxes, from its first: each box holds 0 until it is typed
    over."""
    for index, octet in enumerate(address.split(".")):
        keys(machine, ["backspace", *octet] + (["right"] if index < 3 else ["down"]))


def test_fixed_addresses_typed_on_the_page_reach_the_server(start_machine, build_dir, tmp_path):
    machine, _, _ = open_network_page(start_machine, build_dir, tmp_path)
    # "Fixed IP" twice shows the address panel with the focus on the station's first octet.
    keys(machine, ["right", "right", "ret", "ret"])
    for address in ("192.0.2.30", "255.255.255.0", "192.0.2.1", "192.0.2.53"):
        type_address(machine, address)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "addresses.png")
    keys(machine, ["right", "ret"])
    machine.wait_for_log(LATEST_PANEL, NETWORK_TIMEOUT)
    machine.wait_until_settled(90, tmp_path)
    machine.screendump(tmp_path / "latest.png")
    served = machine.update_log.read_text()
    assert "DHCPOFFER" not in served, "no address was asked for"
    assert "config update.example.com is 192.0.2.80" in served
    assert f'"GET /{update_folder.INDEX_PATH.as_posix()} HTTP/1.1" 200' in served


def test_the_flash_page_keeps_its_lines_after_the_network_page(start_machine, build_dir, tmp_path):
    machine, _, _ = open_network_page(start_machine, build_dir, tmp_path)
    keys(machine, ["ret", "ret"])
    machine.wait_for_log(LATEST_PANEL, NETWORK_TIMEOUT)
    machine.wait_until_settled(90, tmp_path)
    # "Cancel" beside "OK": back to the flash page, which shows its run-time lines again.
    keys(machine, ["right", "ret"])
    screen = Image.open(machine.wait_until_settled(90, tmp_path)).convert("RGB")
    screen.save(tmp_path / "flash_again.png")
    machine.stop()
    lit = [pixel for pixel in screen.crop(PATH_LINE).getdata() if min(pixel) > 180]
    assert len(lit) > 20, "the \"File Path:\" line is drawn"
