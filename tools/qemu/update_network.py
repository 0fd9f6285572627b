#!/usr/bin/python3
"""A private network with an update server, for running the online update under QEMU.

    unshare -rn tools/qemu/update_network.py --dir DIR [--log FILE] -- qemu-system-x86_64 ...

Run inside a network namespace of its own (unshare -rn), it makes a tap device on the
documentation test network 192.0.2.0/24 and serves, on that device only:
  - DHCP from 192.0.2.1, leasing 192.0.2.20 with 192.0.2.1 as the router and 192.0.2.53 as
    the resolver;
  - DNS on 192.0.2.53, answering every A query with 192.0.2.80 (the update server's names are
    reserved example names);
  - HTTP/1.1 on 192.0.2.80:80, the files of DIR (the update index and the archives), with a
    Content-Length on every reply and the connection kept alive.
  - with --pppoe-auth, a PPPoE access concentrator (service "BIOS") that asks for PAP, CHAP
    or no authentication, accepts the login given by --pppoe-login, and assigns 10.64.0.2 with
    192.0.2.53 as the resolver; the IPv4 packets of the session reach the servers above through
    a tun device routed to 10.64.0.0/24, and their answers go back in the session.
With --capture, every frame on the device is written to a pcap file.
Then it runs the command (QEMU, whose network card uses the tap device) and ends with it. The
namespace holds no other device, so no packet can leave the machine.
"""

import argparse
import fcntl
import functools
import hashlib
import os
import http.server
import signal
import socket
import struct
import subprocess
import sys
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
SO_BINDTODEVICE = 25

DHCP_SERVER_PORT = 67
DHCP_CLIENT_PORT = 68
DHCP_MAGIC = b"\x63\x82\x53\x63"
DHCP_DISCOVER, DHCP_OFFER, DHCP_REQUEST, DHCP_ACK = 1, 2, 3, 5
BOOTP_FIXED = 236  # op .. file, before the magic cookie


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


def dhcp_options(raw):
    options = {}
    at = 0
    while at < len(raw):
        code = raw[at]
        if code == 255:
            break
        if code == 0:
            at += 1
            continue
        if at + 2 > len(raw):
            break
        length = raw[at + 1]
        options[code] = raw[at + 2 : at + 2 + length]
        at += 2 + length
    return options


def dhcp_reply(request, kind):
    xid = request[4:8]
    flags = request[10:12]
    chaddr = request[28:44]
    reply = struct.pack("!BBBB", 2, 1, 6, 0) + xid + b"\0\0" + flags
    reply += socket.inet_aton("0.0.0.0") + socket.inet_aton(LEASED)
    reply += socket.inet_aton(ROUTER) + socket.inet_aton("0.0.0.0") + chaddr
    reply += b"\0" * (BOOTP_FIXED - len(reply)) + DHCP_MAGIC

    def option(code, value):
        return bytes([code, len(value)]) + value

    reply += option(53, bytes([kind]))
    reply += option(54, socket.inet_aton(ROUTER))
    reply += option(51, struct.pack("!I", LEASE_SECONDS))
    reply += option(1, socket.inet_aton(MASK))
    reply += option(3, socket.inet_aton(ROUTER))
    reply += option(6, socket.inet_aton(RESOLVER))
    return reply + b"\xff"


def serve_dhcp(log):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.setsockopt(socket.SOL_SOCKET, SO_BINDTODEVICE, TAP.encode())
    sock.bind(("0.0.0.0", DHCP_SERVER_PORT))
    while True:
        request, _ = sock.recvfrom(2048)
        if len(request) < BOOTP_FIXED + 4 or request[0] != 1 or request[BOOTP_FIXED : BOOTP_FIXED + 4] != DHCP_MAGIC:
            continue
        kind = dhcp_options(request[BOOTP_FIXED + 4 :]).get(53, b"\0")[0]
        answer = {DHCP_DISCOVER: DHCP_OFFER, DHCP_REQUEST: DHCP_ACK}.get(kind)
        if answer is None:
            continue
        log(f"dhcp: {'offer' if answer == DHCP_OFFER else 'ack'} {LEASED}")
        sock.sendto(dhcp_reply(request, answer), ("255.255.255.255", DHCP_CLIENT_PORT))


def serve_dns(log):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((RESOLVER, 53))
    while True:
        query, peer = sock.recvfrom(512)
        if len(query) < 12:
            continue
        end = 12
        labels = []
        while end < len(query) and query[end] != 0:
            labels.append(query[end + 1 : end + 1 + query[end]].decode("ascii", "replace"))
            end += 1 + query[end]
        end += 5  # the terminator, the type and the class
        if end > len(query):
            continue
        name = ".".join(labels)
        log(f"dns: {name} -> {SERVER}")
        reply = query[:2] + b"\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00" + query[12:end]
        reply += b"\xc0\x0c\x00\x01\x00\x01" + struct.pack("!I", 60) + b"\x00\x04" + socket.inet_aton(SERVER)
        sock.sendto(reply, peer)


class UpdateHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # the client asks for the index and the archive on one connection
    log_line = None

    def log_message(self, format, *args):
        if UpdateHandler.log_line is not None:
            UpdateHandler.log_line("http: " + format % args)


def serve_http(directory, log):
    UpdateHandler.log_line = log
    handler = functools.partial(UpdateHandler, directory=str(directory))
    server = http.server.ThreadingHTTPServer((SERVER, 80), handler)
    server.serve_forever()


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
    log_file = open(args.log, "a", buffering=1) if args.log else sys.stderr

    def log(line):
        with lock:
            print(line, file=log_file, flush=True)

    make_tap()
    servers = [(serve_dhcp, ()), (serve_dns, ()), (serve_http, (args.dir,))]
    if args.capture:
        servers.append((capture, (args.capture,)))
    if args.pppoe_auth:
        servers.append((serve_pppoe, (args.pppoe_auth, args.pppoe_login)))
    for target, extra in servers:
        threading.Thread(target=target, args=(*extra, log), daemon=True).start()
    child = subprocess.Popen(command)

    def forward(signum, _frame):
        child.send_signal(signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    return child.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
