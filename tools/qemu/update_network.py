#!/usr/bin/python3
"""A private network with an update server, for running the online update under QEMU.

    unshare -rn tools/qemu/update_network.py --dir DIR [--log FILE] -- qemu-system-x86_64 ...

Run inside a network namespace of its own (unshare -rn), it makes a tap device on the
documentation test network 192.0.2.0/24 and serves, on that device only:
  - with dnsmasq, DHCP from 192.0.2.1, leasing 192.0.2.20 with 192.0.2.1 as the router and
    192.0.2.53 as the resolver, and DNS on 192.0.2.53, answering every A query with 192.0.2.80
    (the update server's names are reserved example names);
  - with nginx, HTTP/1.1 on 192.0.2.80:80, the files of DIR (the update index and the
    archives), with a Content-Length on every reply and the connection kept alive.
  - with --pppoe-auth, a PPPoE access concentrator (service "BIOS") that asks for PAP, CHAP
    or no authentication, accepts the login given by --pppoe-login, and assigns 10.64.0.2 with
    192.0.2.53 as the resolver; the IPv4 packets of the session reach the servers above through
    a tun device routed to 10.64.0.0/24, and their answers go back in the session.
With --capture, every frame on the device is written to a pcap file.
dnsmasq and nginx run from configuration files of their own in a temporary folder, log to
the --log file and stop with the command.
Then it runs the command (QEMU, whose network card uses the tap device) and ends with it. The
namespace holds no other device, so no packet can leave the machine.
"""

import argparse
import fcntl
import ctypes
import hashlib
import os
import signal
import socket
import struct
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

TAP = "vexa0"
NETWORK_PREFIX = 24
ROUTER = "192.0.2.1"
RESOLVER = "192.0.2.53"
SERVER = "192.0.2.80"
LEASED = "192.0.2.20"
MASK = "255.255.255.0"
LEASE_SECONDS = 3600
SERVER_START_SECONDS = 10
PR_SET_PDEATHSIG = 1

def ip(*arguments):
    subprocess.run(["ip", *arguments], check=True)


def make_tap():
    ip("link", "set", "lo", "up")
    ip("tuntap", "add", "dev", TAP, "mode", "tap")
    # Only what the servers say goes to the machine: no IPv6 chatter of the host's own.
    ipv6 = Path(f"/proc/sys/net/ipv6/conf/{TAP}/disable_ipv6")
    if ipv6.exists():
        ipv6.write_text("1\n")
    for address in (ROUTER, RESOLVER, SERVER):
        ip("addr", "add", f"{address}/{NETWORK_PREFIX}", "dev", TAP)
    ip("link", "set", TAP, "up")


# Under unshare -r only root is mapped and supplementary groups cannot be set, so neither
# server may change its user: dnsmasq runs as root in the foreground (no-daemon keeps its
# identity) and nginx as one process without workers. The one address on offer is the
# machine's, so dnsmasq need not ping it first: that check holds back the first offer until the
# firmware's DHCP asks again, four seconds later, which a loaded host can push past the
# client's wait.
def dnsmasq_config(folder, log):
    return f"""\
no-daemon
user=root
pid-file={folder}/dnsmasq.pid
log-facility={log}
log-queries
log-dhcp
bind-interfaces
listen-address={RESOLVER}
interface={TAP}
except-interface=lo
no-resolv
no-hosts
no-poll
address=/#/{SERVER}
dhcp-authoritative
no-ping
dhcp-leasefile={folder}/dnsmasq.leases
dhcp-range={LEASED},{LEASED},{MASK},{LEASE_SECONDS}
dhcp-option=option:router,{ROUTER}
dhcp-option=option:dns-server,{RESOLVER}
"""


def nginx_config(folder, directory, log):
    temp = "\n    ".join(f"{kind}_temp_path {folder}/{kind};" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return f"""\
daemon off;
master_process off;
worker_processes 1;
user root root;
pid {folder}/nginx.pid;
error_log {log} warn;
events {{
    worker_connections 64;
}}
http {{
    {temp}
    log_format update 'http: "$request" $status $body_bytes_sent';
    access_log {log} update;
    types {{
        application/zip zip;
    }}
    default_type application/octet-stream;
    sendfile on;
    keepalive_timeout 60s;
    server {{
        listen {SERVER}:80;
        root {directory};
        autoindex off;
    }}
}}
"""


def listening(kind, address, port):
    """Whether a socket of the kind ("tcp" or "udp") is bound to the address and port."""
    wanted = f"{struct.unpack('<I', socket.inet_aton(address))[0]:08X}:{port:04X}"
    lines = Path(f"/proc/net/{kind}").read_text().splitlines()[1:]
    return any(line.split()[1] == wanted for line in lines)


def die_with_parent():
    """A server stops when this script does, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_servers(directory, log_path, folder):
    """Starts dnsmasq and nginx, each from its own configuration in the folder, and waits until
    both listen."""
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    for program in ("dnsmasq", "nginx"):
        if shutil.which(program, path=path) is None:
            raise SystemExit(f"update_network: {program} is not installed")
    (folder / "dnsmasq.conf").write_text(dnsmasq_config(folder, log_path))
    (folder / "nginx.conf").write_text(nginx_config(folder, directory, log_path))
    environment = dict(os.environ, PATH=path)
    servers = [
        # Its log goes to the log file; in the foreground it also copies every line to stderr.
        subprocess.Popen(
            ["dnsmasq", f"--conf-file={folder}/dnsmasq.conf"],
            env=environment,
            stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent,
        ),
        subprocess.Popen(
            ["nginx", "-p", str(folder), "-c", str(folder / "nginx.conf"), "-e", str(log_path)],
            env=environment,
            preexec_fn=die_with_parent,
        ),
    ]
    deadline = time.monotonic() + SERVER_START_SECONDS
    while not (listening("udp", RESOLVER, 53) and listening("udp", "0.0.0.0", 67) and listening("tcp", SERVER, 80)):
        ended = [server.args[0] for server in servers if server.poll() is not None]
        if ended or time.monotonic() > deadline:
            stop_servers(servers)
            raise SystemExit(f"update_network: {', '.join(ended) or 'the servers'} did not start; see {log_path}")
        time.sleep(0.05)
    return servers


def stop_servers(servers):
    for server in servers:
        if server.poll() is None:
            server.terminate()
    for server in servers:
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


ETH_P_ALL = 0x0003
PPPOE_DISCOVERY, PPPOE_SESSION = 0x8863, 0x8864
PADI, PADO, PADR, PADS, PADT = 0x09, 0x07, 0x19, 0x65, 0xA7
LCP, PAP, CHAP, IPCP = 0xC021, 0xC023, 0xC223, 0x8021
CONCENTRATOR_MAC = bytes.fromhex("02ac00000001")
SESSION_ID = 0x1234
PPP_ADDRESS = socket.inet_aton("10.64.0.2")
PPP_NETWORK = "10.64.0.0/24"
PPP_IPV4 = 0x0021
PPP_MTU = 1492
ETHERNET_MINIMUM = 60
TUN = "vexa1"
TUNSETIFF, IFF_TUN, IFF_NO_PI = 0x400454CA, 0x0001, 0x1000


def make_tun():
    """The session's side of the servers: what the concentrator writes here is the client's
    traffic; what the kernel routes to the client's network is read here."""
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", TUN.encode(), IFF_TUN | IFF_NO_PI))
    ip("link", "set", TUN, "mtu", str(PPP_MTU), "up")
    ip("route", "add", PPP_NETWORK, "dev", TUN)
    return tun


class Concentrator:
    """Answers one client at a time, step by step, as an access concentrator does."""

    def __init__(self, auth, login, log):
        self.auth = auth
        self.name, _, self.password = login.partition(":")
        self.log = log
        self.client = None
        self.challenge = os.urandom(16)
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        self.sock.bind((TAP, 0))
        self.tun = make_tun()
        self.carried = False
        threading.Thread(target=self.answer_from_servers, daemon=True).start()

    def answer_from_servers(self):
        while True:
            packet = os.read(self.tun, 65535)
            if self.client is not None:
                self.send(PPPOE_SESSION, 0, SESSION_ID, struct.pack("!H", PPP_IPV4) + packet)

    def send(self, ether_type, code, session, payload):
        frame = self.client + CONCENTRATOR_MAC + struct.pack("!HBBHH", ether_type, 0x11, code, session, len(payload))
        frame += payload
        self.sock.send(frame + b"\0" * max(0, ETHERNET_MINIMUM - len(frame)))

    def send_ppp(self, protocol, code, identifier, data):
        packet = struct.pack("!HBBH", protocol, code, identifier, 4 + len(data)) + data
        self.send(PPPOE_SESSION, 0, SESSION_ID, packet)

    def offer_ipcp(self):
        self.send_ppp(IPCP, 1, 0x60, bytes([3, 6]) + socket.inet_aton(ROUTER))

    def discovery(self, code, tags):
        kept = b""
        at = 0
        while at + 4 <= len(tags):
            tag_type, length = struct.unpack("!HH", tags[at : at + 4])
            if tag_type in (0x0101, 0x0103):
                kept += tags[at : at + 4 + length]
            at += 4 + length
        if code == PADI:
            self.send(PPPOE_DISCOVERY, PADO, 0, kept + b"\x01\x02\x00\x07vexa-ac")
        elif code == PADR:
            self.log("pppoe: session up")
            self.send(PPPOE_DISCOVERY, PADS, SESSION_ID, kept)
        elif code == PADT:
            self.log("pppoe: padt")

    def session(self, payload):
        if len(payload) >= 2 and struct.unpack("!H", payload[:2])[0] == PPP_IPV4:
            if not self.carried:
                self.log("pppoe: ip carried")
                self.carried = True
            os.write(self.tun, payload[2:])
            return
        if len(payload) < 6:
            return
        protocol, code, identifier, length = struct.unpack("!HBBH", payload[:6])
        data = payload[6 : 2 + length]
        if protocol == LCP and code == 1:
            self.send_ppp(LCP, 2, identifier, data)
            options = b"\x05\x06\xca\xfe\xba\xbe"
            if self.auth == "pap":
                options += b"\x03\x04\xc0\x23"
            elif self.auth == "chap":
                options += b"\x03\x05\xc2\x23\x05"
            self.send_ppp(LCP, 1, 0x40, options)
        elif protocol == LCP and code == 2:
            if self.auth == "chap":
                self.send_ppp(CHAP, 1, 0x51, bytes([len(self.challenge)]) + self.challenge + b"vexa-ac")
            elif self.auth == "none":
                self.offer_ipcp()
        elif protocol == LCP and code == 5:
            self.send_ppp(LCP, 6, identifier, data)
            self.log("pppoe: terminated")
        elif protocol == PAP and code == 1:
            name = data[1 : 1 + data[0]]
            password = data[2 + data[0] : 2 + data[0] + data[1 + data[0]]]
            good = name.decode("latin-1") == self.name and password.decode("latin-1") == self.password
            self.log("pppoe: pap " + ("accepted" if good else "refused"))
            self.send_ppp(PAP, 2 if good else 3, identifier, b"\x00")
            if good:
                self.offer_ipcp()
        elif protocol == CHAP and code == 2:
            digest = hashlib.md5(bytes([identifier]) + self.password.encode("latin-1") + self.challenge).digest()
            good = data[:1] == b"\x10" and data[1:17] == digest and data[17:].decode("latin-1") == self.name
            self.log("pppoe: chap " + ("accepted" if good else "refused"))
            self.send_ppp(CHAP, 3 if good else 4, identifier, b"")
            if good:
                self.offer_ipcp()
        elif protocol == IPCP and code == 1:
            if data[:6] == bytes([3, 6]) + PPP_ADDRESS:
                self.log("pppoe: ipcp acked " + socket.inet_ntoa(PPP_ADDRESS))
                self.send_ppp(IPCP, 2, identifier, data)
            else:
                offer = bytes([3, 6]) + PPP_ADDRESS + bytes([0x81, 6]) + socket.inet_aton(RESOLVER)
                offer += bytes([0x83, 6]) + socket.inet_aton(RESOLVER)
                self.send_ppp(IPCP, 3, identifier, offer)

    def serve(self):
        while True:
            frame = self.sock.recv(2048)
            if len(frame) < 20 or frame[6:12] == CONCENTRATOR_MAC:
                continue
            ether_type = struct.unpack("!H", frame[12:14])[0]
            if ether_type not in (PPPOE_DISCOVERY, PPPOE_SESSION):
                continue
            self.client = frame[6:12]
            code = frame[15]
            length = struct.unpack("!H", frame[18:20])[0]
            payload = frame[20 : 20 + length]
            if ether_type == PPPOE_DISCOVERY:
                self.discovery(code, payload)
            elif code == 0:
                self.session(payload)


def serve_pppoe(auth, login, log):
    Concentrator(auth, login, log).serve()


PCAP_HEADER = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)  # Ethernet


def capture(path, _log):
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    sock.bind((TAP, 0))
    with open(path, "wb") as out:
        out.write(PCAP_HEADER)
        out.flush()
        while True:
            frame = sock.recv(65535)
            now = time.time()
            out.write(struct.pack("<IIII", int(now), int((now % 1) * 1_000_000), len(frame), len(frame)) + frame)
            out.flush()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", type=Path, required=True, help="the files the update server serves")
    parser.add_argument("--log", type=Path, help="where the servers write what they answered")
    parser.add_argument("--pppoe-auth", choices=("pap", "chap", "none"), help="also run a PPPoE concentrator")
    parser.add_argument("--pppoe-login", default="vexa:vexa", help="NAME:PASSWORD the concentrator accepts")
    parser.add_argument("--capture", type=Path, help="a pcap file of every frame on the device")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="after --: the command to run")
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")
    lock = threading.Lock()
    log_path = (args.log or Path("/dev/stderr")).resolve()
    log_file = open(log_path, "a", buffering=1)

    def log(line):
        with lock:
            print(line, file=log_file, flush=True)

    make_tap()
    with tempfile.TemporaryDirectory(prefix="vexa-update-network-") as folder:
        servers = start_servers(args.dir.resolve(), log_path, Path(folder))
        try:
            helpers = []
            if args.capture:
                helpers.append((capture, (args.capture,)))
            if args.pppoe_auth:
                helpers.append((serve_pppoe, (args.pppoe_auth, args.pppoe_login)))
            for target, extra in helpers:
                threading.Thread(target=target, args=(*extra, log), daemon=True).start()
            child = subprocess.Popen(command)

            def forward(signum, _frame):
                child.send_signal(signum)

            for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(signum, forward)
            return child.wait()
        finally:
            stop_servers(servers)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
