#!/usr/bin/python3
"""Lays out a folder for ./run --update-server: the board's update index and a zipped capsule.

    tools/qemu/update_folder.py --capsule FILE.CAP [--version 5801] [--older 5603] OUT

The index lists the capsule's release (and, with --older, releases that are not newer); the
archive holds the capsule under its own file name, compressed.
"""

import argparse
import sys
import zipfile
from pathlib import Path

INDEX_PATH = Path("pub/VEXA/mb/idx/AM4/private/VORNI-M900K-L.idx")
ARCHIVE_FOLDER = Path("pub/fw")


def release(version, path, date="14/07/2020"):
    return f"<version>\t{version}\r\n<release-date>  {date}\r\n<path>/{path.as_posix()}\r\n"


def lay_out(out, capsule_name, capsule, version, older=()):
    out = Path(out)
    archive = ARCHIVE_FOLDER / f"{Path(capsule_name).stem}.zip"
    (out / ARCHIVE_FOLDER).mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(out / archive, "w", compression=zipfile.ZIP_DEFLATED) as zipped:
        zipped.writestr(Path(capsule_name).name, capsule)
    text = "".join(release(v, ARCHIVE_FOLDER / f"OLD{v}.zip") for v in older) + release(version, archive)
    (out / INDEX_PATH).parent.mkdir(parents=True, exist_ok=True)
    (out / INDEX_PATH).write_text(text, newline="")
    return archive


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--capsule", type=Path, required=True, help="the capsule the archive holds")
    parser.add_argument("--version", default="5801", help="the release's version (newer than 5602 is offered)")
    parser.add_argument("--older", action="append", default=[], help="another, older release (repeatable)")
    parser.add_argument("out", type=Path, help="the folder to fill")
    args = parser.parse_args(argv)
    archive = lay_out(args.out, args.capsule.name.upper(), args.capsule.read_bytes(), args.version, args.older)
    print(f"update folder: {args.out / INDEX_PATH} and {args.out / archive}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
