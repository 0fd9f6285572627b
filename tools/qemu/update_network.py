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
Then it runs the command (QEMU, whose network card uses the tap device) and ends with it. The
namespace holds no other device, so no packet can leave the machine.
"""

import argparse
import functools
import http.server
import signal
import socket
import struct
import subprocess
import sys
import threading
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


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", type=Path, required=True, help="the files the update server serves")
    parser.add_argument("--log", type=Path, help="where the servers write what they answered")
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
    for target, extra in ((serve_dhcp, ()), (serve_dns, ()), (serve_http, (args.dir,))):
        threading.Thread(target=target, args=(*extra, log), daemon=True).start()
    child = subprocess.Popen(command)

    def forward(signum, _frame):
        child.send_signal(signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    return child.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
