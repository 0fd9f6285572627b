#!/usr/bin/python3
"""The board under QEMU: its disks, its command line, and control of a running machine.

./run starts the machine through this module, and the QEMU tests drive it:

    with Machine(MachineConfig(state_dir=tmp, headless=True)) as machine:
        machine.wait_for_log("launcher: firmware disk found", timeout=60)
        machine.send_keys(["delete"])
        machine.wait_until_settled()
        machine.screendump(tmp / "screen.png")

The machine: q35 with the stock firmware's code and a per-state copy of its variable store
(two pflash drives); the launcher as the kernel; the firmware disk (\\VEXA\\SETUP.FV and
\\VEXA\\DRIVERS\\*.EFI, rebuilt at every start); a boot disk with the boot application; a USB
stick on an xHCI controller; a PS/2 keyboard and a USB tablet; a virtio network card whose
user-mode backend is restricted, so that no packet leaves the machine. The debug console
(port 0x402) is written to STATE/debug.log.
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
OVMF_CODE = Path("/usr/share/OVMF/OVMF_CODE_4M.fd")
OVMF_VARS = Path("/usr/share/OVMF/OVMF_VARS_4M.fd")
DEBUG_CONSOLE_PORT = 0x402
MEMORY = "1024"
FIRMWARE_DISK_KIB = 32 * 1024
BOOT_DISK_KIB = 32 * 1024
STICK_KIB = 64 * 1024
# The names on the firmware disk sort in the order the launcher starts them.
BOARD_DRIVER_NAME = "00-BOARD.EFI"
EXTRA_DRIVER_FORMAT = "{index:02d}-{name}"
FIRST_EXTRA_DRIVER_INDEX = 10
# The reference board's driver, when it is built.
BOARD_DRIVER_IMAGE = "reference.efi"
VNC_FIRST_DISPLAY = 0
VNC_LAST_DISPLAY = 99
VNC_BASE_PORT = 5900
SETTLE_INTERVAL = 0.5
UPDATE_NETWORK_TAP = "vexa0"


class MachineError(Exception):
    pass


def still_pixels(path, ignore):
    """The screendump's pixels with the rectangles of `ignore` blanked."""
    from PIL import Image  # only the callers that ignore a part of the screen need it

    with Image.open(path) as screen:
        screen = screen.convert("RGB")
        for box in ignore:
            screen.paste((0, 0, 0), tuple(box))
        return screen.tobytes()


SAMPLE_CAPSULE = "sample_stick/M900KL58.CAP"


@dataclass
class MachineConfig:
    state_dir: Path = REPO / "state"
    build_dir: Path = REPO / "build" / "firmware"
    setup_volume: Path | None = None  # default: build_dir/setup.fv
    board_driver: Path | None = None  # default: build_dir/reference.efi, if built
    with_board: bool = True  # False: no board driver on the firmware disk
    drivers: list = field(default_factory=list)  # further drivers, started after the board's
    stick_dir: Path | None = None
    headless: bool = False
    qmp_socket: Path | None = None
    qemu_args: list = field(default_factory=list)
    kvm: bool | None = None  # None: when /dev/kvm is usable
    update_server: Path | None = None  # a folder: the machine runs on a private network serving it
    update_network_options: list = field(default_factory=list)  # more options of update_network.py


def run_tool(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise MachineError(f"{' '.join(map(str, command))} failed:\n{result.stdout}")


def make_fat_image(image, size_kib, files, label):
    """A FAT image holding `files`, a list of (path on the image, host file)."""
    image = Path(image)
    image.unlink(missing_ok=True)
    run_tool(["mkfs.fat", "-C", "-n", label, str(image), str(size_kib)])
    folders = set()
    for target, _ in files:
        parts = target.strip("/").split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folders.add("/".join(parts[:depth]))
    for folder in sorted(folders, key=lambda f: f.count("/")):
        run_tool(["mmd", "-i", str(image), "::/" + folder])
    for target, source in files:
        run_tool(["mcopy", "-i", str(image), str(source), "::/" + target.strip("/")])


def folder_files(folder):
    folder = Path(folder)
    return [(str(p.relative_to(folder)), p) for p in sorted(folder.rglob("*")) if p.is_file()]


KVM_PROBE_TIMEOUT = 60.0
KVM_PROBE_CACHE = Path(tempfile.gettempdir()) / f"vexa-kvm-usable-{os.getuid()}"


def kvm_usable(build_dir):
    """Whether the firmware runs under KVM here. Some hosts offer /dev/kvm but cannot run the
    firmware's first instructions (the machine stops with an internal error), so the launcher
    is booted once under KVM to see; the answer is kept for later runs. VEXA_KVM=0 or 1 decides
    without asking."""
    if os.environ.get("VEXA_KVM") in ("0", "1"):
        return os.environ["VEXA_KVM"] == "1"
    if not os.access("/dev/kvm", os.R_OK | os.W_OK):
        return False
    if KVM_PROBE_CACHE.exists():
        return KVM_PROBE_CACHE.read_text().strip() == "1"
    usable = probe_kvm(Path(build_dir) / "launcher.efi")
    KVM_PROBE_CACHE.write_text("1" if usable else "0")
    return usable


def probe_kvm(launcher):
    with tempfile.TemporaryDirectory(prefix="vexa-kvm-") as folder:
        folder = Path(folder)
        shutil.copyfile(OVMF_VARS, folder / "vars.fd")
        log = folder / "debug.log"
        log.touch()
        command = [
            "qemu-system-x86_64", "-machine", "q35,accel=kvm", "-cpu", "host", "-m", MEMORY,
            "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_CODE}",
            "-drive", f"if=pflash,format=raw,unit=1,file={folder / 'vars.fd'}",
            "-kernel", str(launcher), "-display", "none", "-serial", "none", "-monitor", "none", "-nic", "none",
            "-debugcon", f"file:{log}", "-global", f"isa-debugcon.iobase={DEBUG_CONSOLE_PORT:#x}",
            "-qmp", f"unix:{folder / 'qmp.sock'},server=on,wait=off",
        ]  # fmt: skip
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        qmp = QmpClient(folder / "qmp.sock", process)
        deadline = time.monotonic() + KVM_PROBE_TIMEOUT
        try:
            while time.monotonic() < deadline:
                if b"launcher: started" in log.read_bytes():
                    return True
                if process.poll() is not None or qmp.execute("query-status").get("status") == "internal-error":
                    return False
                time.sleep(0.2)
            return False
        except MachineError:
            return False
        finally:
            qmp.close()
            process.kill()
            process.wait()


class Machine:
    """One run of the board. Use as a context manager; the machine is killed on exit."""

    def __init__(self, config):
        self.config = config
        self.state = Path(config.state_dir)
        self.process = None
        self.qmp = None
        self.vnc_display = None
        self._own_qmp_dir = None

    @property
    def debug_log(self):
        return self.state / "debug.log"

    # Disks and NVRAM.

    def prepare(self):
        build = Path(self.config.build_dir)
        self.state.mkdir(parents=True, exist_ok=True)
        vars_copy = self.state / "OVMF_VARS.fd"
        if not vars_copy.exists():  # an empty state is a factory-new board
            shutil.copyfile(OVMF_VARS, vars_copy)
        launcher = build / "launcher.efi"
        volume = Path(self.config.setup_volume or build / "setup.fv")
        boot_app = build / "boot_app.efi"
        for needed in (launcher, volume, boot_app):
            if not needed.exists():
                raise MachineError(f"{needed} is missing: build the firmware preset first")

        files = [("VEXA/SETUP.FV", volume)]
        board = self.config.board_driver or build / BOARD_DRIVER_IMAGE
        if self.config.with_board and Path(board).exists():
            files.append(("VEXA/DRIVERS/" + BOARD_DRIVER_NAME, board))
        for index, driver in enumerate(self.config.drivers, FIRST_EXTRA_DRIVER_INDEX):
            driver = Path(driver)
            if not driver.is_file():
                raise MachineError(f"--driver {driver}: no such file")
            name = EXTRA_DRIVER_FORMAT.format(index=index, name=driver.name.upper())
            if not name.endswith(".EFI"):
                name += ".EFI"
            files.append(("VEXA/DRIVERS/" + name, driver))
        make_fat_image(self.state / "firmware.img", FIRMWARE_DISK_KIB, files, "VEXAFW")

        boot_disk = self.state / "boot.img"
        if not boot_disk.exists():
            make_fat_image(boot_disk, BOOT_DISK_KIB, [("EFI/BOOT/BOOTX64.EFI", boot_app)], "VEXABOOT")
        else:  # keep the disk, renew the application
            run_tool(["mcopy", "-o", "-i", str(boot_disk), str(boot_app), "::/EFI/BOOT/BOOTX64.EFI"])

        stick = self.state / "stick.img"
        if self.config.stick_dir is not None:
            make_fat_image(stick, STICK_KIB, folder_files(self.config.stick_dir), "VEXASTICK")
        elif not stick.exists():  # a new stick holds the build's signed sample capsule
            sample = build / SAMPLE_CAPSULE
            make_fat_image(stick, STICK_KIB, [(sample.name, sample)] if sample.exists() else [], "VEXASTICK")

    def command(self):
        s = self.state
        kvm = kvm_usable(self.config.build_dir) if self.config.kvm is None else self.config.kvm
        qmp = self.qmp_path()
        cmd = ["qemu-system-x86_64", "-machine", "q35" + (",accel=kvm" if kvm else ",accel=tcg"), "-m", MEMORY]
        if kvm:
            cmd += ["-cpu", "host"]
        cmd += [
            "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_CODE}",
            "-drive", f"if=pflash,format=raw,unit=1,file={s / 'OVMF_VARS.fd'}",
            "-kernel", str(Path(self.config.build_dir) / "launcher.efi"),
            "-drive", f"if=none,id=firmware,format=raw,file={s / 'firmware.img'}",
            "-device", "virtio-blk-pci,drive=firmware",
            "-drive", f"if=none,id=boot,format=raw,file={s / 'boot.img'}",
            "-device", "ide-hd,bus=ide.0,drive=boot,bootindex=1",
            "-device", "qemu-xhci,id=xhci",
            "-drive", f"if=none,id=stick,format=raw,file={s / 'stick.img'}",
            "-device", "usb-storage,bus=xhci.0,drive=stick,removable=on",
            "-device", "usb-tablet,bus=xhci.0",
            "-netdev", self.netdev(),
            "-device", "virtio-net-pci,netdev=net0",
            "-debugcon", f"file:{self.debug_log}",
            "-global", f"isa-debugcon.iobase={DEBUG_CONSOLE_PORT:#x}",
            "-qmp", f"unix:{qmp},server=on,wait=off",
            "-serial", "none",
            "-monitor", "none",
        ]  # fmt: skip
        if self.config.headless:
            cmd += ["-display", "none"]
        elif os.environ.get("DISPLAY"):
            cmd += ["-display", "gtk"]
        else:
            self.vnc_display = self.free_vnc_display()
            cmd += ["-display", "none", "-vnc", f"127.0.0.1:{self.vnc_display}"]
        return self.update_network_prefix() + cmd + list(self.config.qemu_args)

    def netdev(self):
        if self.config.update_server is not None:
            return f"tap,id=net0,ifname={UPDATE_NETWORK_TAP},script=no,downscript=no"
        return "user,id=net0,restrict=on"

    def update_network_prefix(self):
        """With an update server, QEMU runs inside a network namespace of its own beside the
        servers (tools/qemu/update_network.py)."""
        folder = self.config.update_server
        if folder is None:
            return []
        if not Path(folder).is_dir():
            raise MachineError(f"--update-server {folder}: no such folder")
        return [
            "unshare", "-rn", sys.executable, str(REPO / "tools" / "qemu" / "update_network.py"),
            "--dir", str(Path(folder).resolve()), "--log", str(self.update_log),
            *map(str, self.config.update_network_options), "--",
        ]  # fmt: skip

    @property
    def update_log(self):
        return self.state / "update-server.log"

    def qmp_path(self):
        if self.config.qmp_socket is not None:
            return Path(self.config.qmp_socket)
        if self._own_qmp_dir is None:
            self._own_qmp_dir = tempfile.mkdtemp(prefix="vexa-qmp-")
        return Path(self._own_qmp_dir) / "qmp.sock"

    @staticmethod
    def free_vnc_display():
        for display in range(VNC_FIRST_DISPLAY, VNC_LAST_DISPLAY + 1):
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", VNC_BASE_PORT + display)) != 0:
                    return display
        raise MachineError("no free VNC display on 127.0.0.1")

    # Running.

    def start(self):
        if self.process is not None and self.process.poll() is None:
            raise MachineError("the machine is running already")
        self.prepare()
        self.debug_log.unlink(missing_ok=True)
        self.debug_log.touch()
        qmp = self.qmp_path()
        qmp.unlink(missing_ok=True)
        # A process group of its own: the update network's servers go down with QEMU.
        self.process = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL, start_new_session=True)
        self.qmp = QmpClient(qmp, self.process)
        return self

    def stop(self):
        if self.qmp is not None:
            self.qmp.close()
            self.qmp = None
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        if self._own_qmp_dir is not None:
            shutil.rmtree(self._own_qmp_dir, ignore_errors=True)
            self._own_qmp_dir = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def log_text(self):
        return self.debug_log.read_bytes().decode("latin-1")

    def wait_for_log(self, pattern, timeout=60.0, start=0):
        """Waits for a debug-console line matching the regular expression; returns the match.

        `start` is a position in the log to search from (a previous match's end), so that a
        step that repeats after a reset can be told from its first time."""
        expression = re.compile(pattern, re.MULTILINE)
        deadline = time.monotonic() + timeout
        while True:
            match = expression.search(self.log_text(), start)
            if match:
                return match
            if self.process.poll() is not None:
                raise MachineError(f"QEMU ended ({self.process.returncode}) before '{pattern}'\n{self.log_text()}")
            if time.monotonic() > deadline:
                raise MachineError(f"no '{pattern}' within {timeout} s; the log:\n{self.log_text()}")
            time.sleep(0.1)

    def screendump(self, path):
        path = Path(path)
        self.qmp.execute("screendump", {"filename": str(path.resolve()), "format": "png"})
        return path

    def wait_until_settled(self, timeout=60.0, directory=None, interval=SETTLE_INTERVAL, ignore=()):
        """Waits until two screendumps `interval` seconds apart are the same; returns the last
        one's path. A short interval times a page's painting; the clock and the live values
        change at most once a second, so the default interval also waits out a value that is
        still being refreshed. `ignore` lists rectangles (left, top, right, bottom) that never
        stand still, such as a turning icon: only the rest of the screen must be the same."""
        directory = Path(directory or self.state)
        deadline = time.monotonic() + timeout
        previous = None
        index = 0
        while time.monotonic() < deadline:
            path = self.screendump(directory / f"settle-{index % 2}.png")
            contents = still_pixels(path, ignore) if ignore else path.read_bytes()
            if contents == previous:
                return path
            previous = contents
            index += 1
            time.sleep(interval)
        raise MachineError(f"the screen did not settle within {timeout} s")

    def send_keys(self, keys, hold=0.05):
        """Presses and releases each key in turn; a key is a QEMU key name ("ret", "f10",
        "delete", "a") or a list of names pressed together (["ctrl", "alt", "x"])."""
        for key in keys:
            chord = [key] if isinstance(key, str) else list(key)
            events = [{"type": "key", "data": {"down": True, "key": {"type": "qcode", "data": k}}} for k in chord]
            self.qmp.execute("input-send-event", {"events": events})
            time.sleep(hold)
            events = [{"type": "key", "data": {"down": False, "key": {"type": "qcode", "data": k}}} for k in reversed(chord)]
            self.qmp.execute("input-send-event", {"events": events})
            time.sleep(hold)

    # The tablet reports absolute positions from 0 to 0x7FFF on both axes.
    POINTER_RANGE = 0x7FFF

    def move_pointer(self, x, y, width=1024, height=768):
        events = [
            {"type": "abs", "data": {"axis": "x", "value": int(x * self.POINTER_RANGE / (width - 1))}},
            {"type": "abs", "data": {"axis": "y", "value": int(y * self.POINTER_RANGE / (height - 1))}},
        ]
        self.qmp.execute("input-send-event", {"events": events})

    def click(self, x, y, button="left", width=1024, height=768, hold=0.05):
        self.move_pointer(x, y, width, height)
        for down in (True, False):
            self.qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": down, "button": button}}]})
            time.sleep(hold)

    def wheel(self, steps):
        button = "wheel-up" if steps > 0 else "wheel-down"
        for _ in range(abs(steps)):
            for down in (True, False):
                self.qmp.execute("input-send-event", {"events": [{"type": "btn", "data": {"down": down, "button": button}}]})

    def reset(self):
        self.qmp.execute("system_reset")


class QmpClient:
    """QEMU's machine protocol over its Unix socket: one command at a time."""

    CONNECT_TIMEOUT = 30.0

    def __init__(self, path, process):
        self.path = Path(path)
        self.process = process
        self.sock = None
        self.buffer = b""

    def connect(self):
        deadline = time.monotonic() + self.CONNECT_TIMEOUT
        while True:
            if self.process.poll() is not None:
                raise MachineError(f"QEMU ended ({self.process.returncode}) before its QMP socket opened")
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(str(self.path))
                break
            except OSError:
                self.sock.close()
                self.sock = None
                if time.monotonic() > deadline:
                    raise MachineError(f"no QMP socket at {self.path}") from None
                time.sleep(0.05)
        self.read_message()  # the greeting
        self.execute("qmp_capabilities")

    def read_message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise MachineError("QMP connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def execute(self, command, arguments=None):
        if self.sock is None:
            self.connect()
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self.read_message()
            if "event" in reply:
                continue
            if "error" in reply:
                raise MachineError(f"QMP {command}: {reply['error'].get('desc', reply['error'])}")
            return reply.get("return")

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None


def main(argv):
    parser = argparse.ArgumentParser(prog="./run", description="Boots the board under QEMU.")
    parser.add_argument("--state", type=Path, default=REPO / "state", help="NVRAM and disks (default ./state)")
    parser.add_argument("--stick", type=Path, help="folder whose files the USB stick holds")
    parser.add_argument("--driver", type=Path, action="append", default=[], help="another UEFI driver (repeatable)")
    parser.add_argument("--headless", action="store_true", help="no display; end when QEMU does")
    parser.add_argument("--qmp", type=Path, help="QMP socket path")
    parser.add_argument("--build", type=Path, default=REPO / "build" / "firmware", help=argparse.SUPPRESS)
    parser.add_argument(
        "--update-server", type=Path, metavar="DIR",
        help="serve DIR as the update server on a private network (DHCP, DNS and HTTP; nothing leaves the machine)",
    )  # fmt: skip
    parser.add_argument("qemu_args", nargs="*", help="after --: passed on to QEMU")
    args = parser.parse_args(argv)
    config = MachineConfig(
        state_dir=args.state,
        build_dir=args.build,
        drivers=args.driver,
        stick_dir=args.stick,
        headless=args.headless,
        qmp_socket=args.qmp,
        qemu_args=args.qemu_args,
        update_server=args.update_server,
    )
    machine = Machine(config)
    try:
        machine.prepare()
        command = machine.command()
    except MachineError as error:
        print(f"run: {error}", file=sys.stderr)
        return 1
    print(f"run: state in {machine.state}; debug console in {machine.debug_log}", file=sys.stderr)
    if machine.vnc_display is not None:
        print(
            f"run: no display; connect a VNC viewer to 127.0.0.1:{VNC_BASE_PORT + machine.vnc_display} "
            f"(e.g. vncviewer 127.0.0.1:{machine.vnc_display})",
            file=sys.stderr,
        )
    machine.debug_log.unlink(missing_ok=True)
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    try:
        return process.wait()
    except KeyboardInterrupt:
        process.send_signal(signal.SIGTERM)
        return process.wait()
    finally:
        machine.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
