#!/usr/bin/python3
"""Builds the setup-data section from its readable source.

  build_setup_data.py --output setup_data.bin resources/setup_data/engine.setup

The source is a list of records. A record opens with a line "[kind]" or "[kind N]" and holds
"key = value" lines; '#' starts a comment. Numbers are decimal or 0x-hex, GUIDs are written
8-4-4-4-12, byte strings are hex pairs ("01 00"). Records:

  [setup]        formset (the engine's formset GUID), title, version, third (string ids)
  [variable N]   name, guid, size, attributes, flags, varstore, varstore_info; N is the engine
                 variable index, and the records must run 0, 1, 2, ... without a gap
  [page N]       formset (index), form, title, parent, flags, controls (control numbers);
                 N is the page number, from 0 (the root page) without a gap
  [control N]    type, page, question, variable, flags, destination, prompt, help, width,
                 manufacturing, standard (default bytes); N from 0 without a gap
  [formset]      guid, class, subclass
  [data]         row (8 bytes); one record per row
  [guid]         guid, then optional extra bytes; one GUID-list record

Bad input stops the build with "file:line: reason".

With --prebuilt RECORDS the pages of a formset that the engine's own parse prebuilt (see
prebuild_formset) come behind the source's records: its formset entry and package length, its
variables, controls and pages, and the root-page entries of its top pages. With --access JSON
(the form compiler's description) the questions that name an access level carry it: "visible",
"grayed" or "hidden" when setup was entered with the user password.

With --forms YAML (a forms source) each variable that has a "launch" mapping gets a record of the
variable-GUID list, behind the source's own [guid] records: a setup item whose condition tests a
question of that variable starts a program in place of opening a page.

  launch:
    file: true                       # the firmware file whose name is the variable's GUID
    paths: ['\\shell.efi']            # else the first of these files that starts, on any volume

The record is laid out as a variable record (GUID, name, flags 0x2 for the file and 0x4 for the
paths); the paths follow it as one zero-terminated UTF-16 text with "|" between them.
"""

import argparse
import os
import re
import struct
import sys
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_data_format as fmt  # noqa: E402

HEADER_PATTERN = re.compile(r"^\[(\w+)(?:\s+(\d+))?\]$")
KEY_PATTERN = re.compile(r"^(\w+)\s*=\s*(.*)$")

FIELDS = {
    "setup": {"formset": "guid", "title": "int", "version": "int", "third": "int"},
    "variable": {"name": "text", "guid": "guid", "size": "int", "attributes": "int", "flags": "int",
                 "varstore": "int", "varstore_info": "int"},
    "page": {"formset": "int", "form": "int", "title": "int", "parent": "int", "flags": "int", "controls": "ints"},
    "control": {"type": "int", "page": "int", "question": "int", "variable": "int", "flags": "int",
                "destination": "int", "prompt": "int", "help": "int", "width": "int", "manufacturing": "bytes",
                "standard": "bytes"},
    "formset": {"guid": "guid", "class": "int", "subclass": "int"},
    "data": {"row": "bytes"},
    "guid": {"guid": "guid", "extra": "bytes"},
}
REQUIRED = {"setup": {"formset"}, "variable": {"name", "guid"}, "formset": {"guid"}, "data": {"row"},
            "guid": {"guid"}}
NUMBERED = {"variable", "page", "control"}


class SourceError(Exception):
    pass


class Record:
    def __init__(self, kind, number, line):
        self.kind = kind
        self.number = number
        self.line = line
        self.values = {}
        self.lines = {}


def convert(kind, value, path, line, key):
    try:
        if kind == "int":
            return int(value, 0)
        if kind == "ints":
            return [int(v, 0) for v in value.split()]
        if kind == "guid":
            return uuid.UUID(value)
        if kind == "bytes":
            return bytes(int(v, 16) for v in value.split()) if value else b""
        return value
    except ValueError:
        expected = {"int": "a number", "ints": "numbers", "guid": "a GUID", "bytes": "hex byte pairs"}[kind]
        raise SourceError(f"{path}:{line}: {key} = '{value}' is not {expected}") from None


def parse(path):
    try:
        with open(path, encoding="utf-8") as source:
            lines = source.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise SourceError(f"{path}:1: cannot read the source ({error})") from None
    records = []
    current = None
    for number, raw in enumerate(lines, start=1):
        text = raw.split("#", 1)[0].strip()
        if not text:
            continue
        header = HEADER_PATTERN.match(text)
        if header:
            kind = header.group(1)
            if kind not in FIELDS:
                raise SourceError(f"{path}:{number}: unknown record kind '{kind}' (one of {', '.join(FIELDS)})")
            if (kind in NUMBERED) != (header.group(2) is not None):
                form = f"[{kind} N]" if kind in NUMBERED else f"[{kind}]"
                raise SourceError(f"{path}:{number}: write this record as {form}")
            current = Record(kind, int(header.group(2)) if header.group(2) else None, number)
            records.append(current)
            continue
        pair = KEY_PATTERN.match(text)
        if not pair:
            raise SourceError(f"{path}:{number}: expected '[record]' or 'key = value'")
        if current is None:
            raise SourceError(f"{path}:{number}: a value before the first record")
        key, value = pair.group(1), pair.group(2).strip()
        if key not in FIELDS[current.kind]:
            raise SourceError(f"{path}:{number}: [{current.kind}] has no field '{key}' "
                              f"(fields: {', '.join(FIELDS[current.kind])})")
        if key in current.values:
            raise SourceError(f"{path}:{number}: {key} is already given at line {current.lines[key]}")
        current.values[key] = convert(FIELDS[current.kind][key], value, path, number, key)
        current.lines[key] = number
    for record in records:
        missing = REQUIRED.get(record.kind, set()) - record.values.keys()
        if missing:
            raise SourceError(f"{path}:{record.line}: [{record.kind}] needs {', '.join(sorted(missing))}")
    return records


def numbered(path, records, kind):
    chosen = [r for r in records if r.kind == kind]
    for expected, record in enumerate(chosen):
        if record.number != expected:
            raise SourceError(f"{path}:{record.line}: [{kind} {record.number}] comes where [{kind} {expected}] "
                              f"belongs; number them 0, 1, 2, ... in order")
    return chosen


def build(path, prebuilt=None, levels=None, guid_records=()):
    records = parse(path)
    setups = [r for r in records if r.kind == "setup"]
    if len(setups) != 1:
        line = setups[1].line if len(setups) > 1 else 1
        raise SourceError(f"{path}:{line}: the source needs exactly one [setup] record")
    setup = setups[0].values
    data = fmt.SetupData(setup["formset"])
    data.title = setup.get("title", data.title)
    data.version = setup.get("version", data.version)
    data.third = setup.get("third", data.third)

    names = {}
    for record in numbered(path, records, "variable"):
        v = record.values
        key = (v["name"], v["guid"])
        if key in names:
            raise SourceError(f"{path}:{record.line}: variable {v['name']} {v['guid']} is already "
                              f"[variable {names[key]}]")
        names[key] = record.number
        try:
            data.variables.append(fmt.Variable(v["name"], v["guid"], v.get("size", 0), v.get("attributes", 0),
                                               v.get("flags", 0), v.get("varstore", 0), v.get("varstore_info", 0)))
        except fmt.FormatError as error:
            raise SourceError(f"{path}:{record.line}: {error}") from None
    for record in numbered(path, records, "control"):
        v = record.values
        data.controls.append(fmt.Control(
            control_type=v.get("type", 0), page=v.get("page", 0), question=v.get("question", 0),
            variable=v.get("variable", 0), flags=v.get("flags", 0),
            destination=v.get("destination", fmt.NO_DESTINATION), prompt=v.get("prompt", 0),
            help_id=v.get("help", 0), width=v.get("width", 0), manufacturing=v.get("manufacturing", b""),
            standard=v.get("standard", b"")))
        if v.get("variable", 0) >= max(len([r for r in records if r.kind == "variable"]), 1):
            raise SourceError(f"{path}:{record.lines['variable']}: control {record.number} names variable "
                              f"{v['variable']}, which the source does not define")
    for record in numbered(path, records, "page"):
        v = record.values
        data.pages.append(fmt.Page(formset_index=v.get("formset", 0), form_id=v.get("form", 0),
                                   title=v.get("title", 0), parent=v.get("parent", 0), flags=v.get("flags", 0),
                                   controls=v.get("controls", [])))
        for index in v.get("controls", []):
            if index >= len(data.controls):
                raise SourceError(f"{path}:{record.lines['controls']}: page {record.number} lists control {index}, "
                                  f"which the source does not define")
    for record in records:
        if record.kind == "formset":
            v = record.values
            data.formsets.append(fmt.Formset(v["guid"], v.get("class", 0), v.get("subclass", 0)))
        elif record.kind == "data":
            if len(record.values["row"]) != 8:
                raise SourceError(f"{path}:{record.lines['row']}: a data row has 8 bytes, not "
                                  f"{len(record.values['row'])}")
            data.data_rows.append(record.values["row"])
        elif record.kind == "guid":
            data.guid_records.append(record.values["guid"].bytes_le + record.values.get("extra", b""))
    for record in numbered(path, records, "page"):
        if record.values.get("formset", 0) >= max(len(data.formsets), 1):
            raise SourceError(f"{path}:{record.lines.get('formset', record.line)}: page {record.number} names "
                              f"formset {record.values.get('formset', 0)}, which the source does not define")
    data.guid_records.extend(guid_records)
    if prebuilt:
        add_prebuilt(data, prebuilt, levels or {})
    try:
        return data.build()
    except fmt.FormatError as error:
        raise SourceError(f"{path}:1: {error}") from None


ACCESS_LEVELS = {"visible": 1, "grayed": 2, "hidden": 3}
ACCESS_SHIFT = 1
ACCESS_MASK = 0x6
# Control types whose question id is a question's (check and rule records carry other ids).
QUESTION_TYPES = {1, 4, 5, 6, 10, 11, 13, 15, 19, 27, 31}
CONTROL_QUESTION_AT, CONTROL_TYPE_AT, CONTROL_FLAGS_AT = 12, 20, 28


def access_levels(path):
    """question id -> access level, from the form compiler's description."""
    import json
    try:
        with open(path, encoding="utf-8") as source:
            description = json.load(source)
    except (OSError, ValueError) as error:
        raise SourceError(f"{path}:1: cannot read the description ({error})") from None
    levels = {}
    for form in description.get("forms", []):
        for question in form.get("questions", []):
            if "access" not in question:
                continue
            if question["access"] not in ACCESS_LEVELS or "qid" not in question:
                raise SourceError(f"{path}:{question.get('line', 1)}: access {question['access']!r} is not one of "
                                  f"{', '.join(ACCESS_LEVELS)}, or the item is no question")
            levels[question["qid"]] = ACCESS_LEVELS[question["access"]]
    return levels


def with_access(record, levels):
    question, = struct.unpack_from("<H", record, CONTROL_QUESTION_AT)
    control_type, = struct.unpack_from("<H", record, CONTROL_TYPE_AT)
    if control_type & 0xFFF not in QUESTION_TYPES or question not in levels:
        return record
    flags, = struct.unpack_from("<I", record, CONTROL_FLAGS_AT)
    flags = (flags & ~ACCESS_MASK) | (levels[question] << ACCESS_SHIFT)
    return record[:CONTROL_FLAGS_AT] + struct.pack("<I", flags) + record[CONTROL_FLAGS_AT + 4:]


def add_prebuilt(data, path, levels):
    """Adds the records of prebuild_formset's output to the setup data."""
    try:
        with open(path, encoding="ascii") as source:
            lines = source.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise SourceError(f"{path}:1: cannot read the prebuilt records ({error})") from None
    first_control = len(data.controls)
    first_page = len(data.pages)
    try:
        for number, line in enumerate(lines, start=1):
            kind, _, rest = line.partition(" ")
            fields = rest.split()
            if kind == "formset" and len(fields) == 3:
                data.formsets.append(fmt.Formset(uuid.UUID(fields[0]), int(fields[1]), int(fields[2])))
            elif kind == "data" and len(fields) == 1:
                data.data_rows.append(struct.pack("<II", int(fields[0]), 0))
            elif kind == "variable" and len(fields) == 2:
                index = int(fields[0])
                if index > len(data.variables):
                    raise SourceError(f"{path}:{number}: variable {index} leaves a gap behind "
                                      f"variable {len(data.variables) - 1}")
                record = fmt.RawVariable(bytes.fromhex(fields[1]))
                if index == len(data.variables):
                    data.variables.append(record)
                else:
                    data.variables[index] = record
            elif kind == "control" and len(fields) == 1:
                control = fmt.RawControl(bytes.fromhex(fields[0]))
                control.record = with_access(control.record, levels)
                data.controls.append(control)
            elif kind == "page" and len(fields) >= 5:
                values = [int(v) for v in fields]
                parent = values[3]
                data.pages.append(fmt.Page(formset_index=values[0], form_id=values[1], title=values[2],
                                           parent=parent + first_page - 1 if parent else 0, flags=values[4],
                                           controls=[first_control + c for c in values[5:]]))
            elif kind == "root" and len(fields) == 1:
                data.pages[0].controls.append(first_control + int(fields[0]))
            else:
                raise SourceError(f"{path}:{number}: cannot read '{line}'")
    except (ValueError, fmt.FormatError) as error:
        raise SourceError(f"{path}:{number}: {error}") from None
    for control in data.controls[first_control:]:
        record = bytearray(control.record)
        page, destination = struct.unpack_from("<HH", record, 22)
        # The parse numbered the formset's pages from 1; they follow the source's own pages.
        struct.pack_into("<H", record, 22, page + first_page - 1 if page else 0)
        if destination != fmt.NO_DESTINATION:
            struct.pack_into("<H", record, 24, destination + first_page - 1)
        control.record = bytes(record)


LAUNCH_FILE_FLAG = 0x2
LAUNCH_PATHS_FLAG = 0x4
LAUNCH_PATH_SEPARATOR = "|"


def launch_records(path):
    """The variable-GUID list records of the forms source's variables that start a program."""
    import yaml
    try:
        with open(path, encoding="utf-8") as source:
            forms = yaml.safe_load(source) or {}
    except (OSError, UnicodeDecodeError, yaml.YAMLError) as error:
        raise SourceError(f"{path}:1: cannot read the forms ({error})") from None
    records = []
    for variable in forms.get("variables", []) or []:
        launch = variable.get("launch")
        if launch is None:
            continue
        name = variable.get("name", "?")
        where = f"{path}: variable {name}"
        if not isinstance(launch, dict) or set(launch) - {"file", "paths"}:
            raise SourceError(f"{where}: launch holds 'file' and 'paths' only")
        paths = launch.get("paths", []) or []
        if not isinstance(paths, list) or not all(isinstance(p, str) and p and LAUNCH_PATH_SEPARATOR not in p
                                                  for p in paths):
            raise SourceError(f"{where}: launch paths are non-empty texts without '{LAUNCH_PATH_SEPARATOR}'")
        flags = (LAUNCH_FILE_FLAG if launch.get("file") is True else 0) | (LAUNCH_PATHS_FLAG if paths else 0)
        if flags == 0:
            raise SourceError(f"{where}: launch names neither the file nor a path")
        try:
            guid = uuid.UUID(str(variable.get("guid")))
            record = fmt.Variable(name, guid, int(variable.get("size", 0)), flags=flags).encode()
        except (ValueError, fmt.FormatError) as error:
            raise SourceError(f"{where}: {error}") from None
        if paths:
            record += LAUNCH_PATH_SEPARATOR.join(paths).encode("utf-16-le") + b"\0\0"
        records.append(record)
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True, help="the section data to write (without the section GUID)")
    parser.add_argument("--prebuilt", help="records of a prebuilt formset (prebuild_formset's output)")
    parser.add_argument("--access", help="the form compiler's description, for the questions' access levels")
    parser.add_argument("--forms", help="a forms source whose variables may start programs (launch)")
    parser.add_argument("source", help="the readable setup-data source")
    args = parser.parse_args()
    try:
        blob = build(args.source, args.prebuilt, access_levels(args.access) if args.access else {},
                     launch_records(args.forms) if args.forms else [])
    except SourceError as error:
        print(f"build_setup_data: {error}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as out:
        out.write(blob)
    return 0


if __name__ == "__main__":
    sys.exit(main())
