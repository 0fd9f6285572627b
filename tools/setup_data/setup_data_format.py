"""The setup-data section's binary format, and a builder for it.

The section data (what follows the section's sub-type GUID) is, in this order, each part
8-byte aligned:

  SETUP_DATA_HEADER (68 bytes)  signature and format version in bytes 0-19, the engine's
                                formset GUID at 20, the total size at 36, then the offsets of
                                the tables below, all counted from the header
  SETUP_DATA_SETTINGS (14)      8 free bytes, then the title, version-line and third string ids
  page table                    UINT32 count, count UINT32 offsets from the header, records
  control records               bare CONTROL_RECORDs, each on a multiple of 8
  variable table                UINT32 count, count offsets from the table, 128-byte records
  data block                    8-byte rows, one per formset entry from index 1
  GUID list                     UINT32 count, offsets from the list, records that begin with a GUID
  formset table                 UINT32 count, offsets from the table, 20-byte entries in one
                                array

Other tools (the forms compiler) build on SetupData: they add pages, controls, variables,
formsets, data-block rows and GUID-list records, and call build().
"""

import struct
import uuid

SIGNATURE = b"VXSETUP1"
FORMAT_VERSION = 1
HEADER_SIZE = 68
SETTINGS_SIZE = 14
PAGE_HEADER_SIZE = 32
PREBUILT_EMPTY_PAGE_SIZE = 40
CONTROL_HEADER_SIZE = 64
VARIABLE_RECORD_SIZE = 128
FORMSET_ENTRY_SIZE = 20
VARIABLE_NAME_MAX_CHARS = 39
ALIGNMENT = 8
NO_DESTINATION = 0xFFFF


class FormatError(Exception):
    """A value that the format cannot hold; the message says which and why."""


def align(size, alignment=ALIGNMENT):
    return (size + alignment - 1) // alignment * alignment


def pad(data, alignment=ALIGNMENT):
    return data + b"\0" * (align(len(data), alignment) - len(data))


def check_range(what, value, bits):
    if not 0 <= value < (1 << bits):
        raise FormatError(f"{what} {value} does not fit in {bits} bits")
    return value


class Page:
    def __init__(self, formset_index=0, form_id=0, title=0, parent=0, flags=0, controls=(), hii_handle=0):
        self.formset_index = formset_index
        self.form_id = form_id
        self.title = title
        self.parent = parent
        self.flags = flags
        self.controls = list(controls)  # indexes into SetupData.controls
        self.hii_handle = hii_handle


class Control:
    def __init__(self, control_type=0, page=0, question=0, variable=0, flags=0, destination=NO_DESTINATION,
                 prompt=0, help_id=0, referenced_question=0, opcode=0, condition=0, width=0,
                 manufacturing=b"", standard=b"", defaults=()):
        self.control_type = control_type
        self.page = page
        self.question = question
        self.variable = variable
        self.flags = flags
        self.destination = destination
        self.prompt = prompt
        self.help_id = help_id
        self.referenced_question = referenced_question
        self.opcode = opcode
        self.condition = condition
        self.width = width
        self.manufacturing = manufacturing
        self.standard = standard
        self.defaults = list(defaults)  # (default id, value bytes)

    def encode(self):
        w = self.width
        for what, value in (("manufacturing default", self.manufacturing), ("standard default", self.standard)):
            if len(value) not in (0, w):
                raise FormatError(f"the {what} has {len(value)} bytes, the width is {w}")
        body = struct.pack(
            "<QIHHBBHHHHHIHHHHQQHHHH",
            0,
            check_range("variable index", self.variable, 32),
            check_range("question id", self.question, 16),
            0,
            check_range("default count", len(self.defaults), 8),
            0,
            check_range("referenced question", self.referenced_question, 16),
            check_range("control type", self.control_type, 12),
            check_range("page number", self.page, 16),
            check_range("destination page", self.destination, 16),
            0,
            check_range("control flags", self.flags, 32),
            check_range("help string id", self.help_id, 16),
            0,
            0,
            0,
            self.opcode,
            self.condition,
            check_range("default width", w, 16),
            w,
            check_range("prompt string id", self.prompt, 16),
            0,
        )
        assert len(body) == CONTROL_HEADER_SIZE
        body += self.manufacturing.ljust(w, b"\0") + self.standard.ljust(w, b"\0")
        for default_id, value in self.defaults:
            if len(value) != w:
                raise FormatError(f"default {default_id} has {len(value)} bytes, the width is {w}")
            body += struct.pack("<H", check_range("default id", default_id, 16))
            body += value if w in (1, 2, 4, 8) else b"\0" * w
        return body


class RawControl:
    """A control record as another tool encoded it (its header and default values)."""

    def __init__(self, record):
        if len(record) < CONTROL_HEADER_SIZE:
            raise FormatError(f"a control record has {len(record)} bytes, fewer than its {CONTROL_HEADER_SIZE}-byte header")
        self.record = bytes(record)

    def encode(self):
        return self.record


class RawVariable:
    """A variable record as another tool encoded it."""

    def __init__(self, record):
        if len(record) != VARIABLE_RECORD_SIZE:
            raise FormatError(f"a variable record has {len(record)} bytes, not {VARIABLE_RECORD_SIZE}")
        self.record = bytes(record)

    def encode(self):
        return self.record


class Variable:
    def __init__(self, name, guid, size=0, attributes=0, flags=0, varstore=0, varstore_info=0):
        if len(name) > VARIABLE_NAME_MAX_CHARS:
            raise FormatError(f"the name '{name}' has more than {VARIABLE_NAME_MAX_CHARS} characters")
        if not name:
            raise FormatError("a variable needs a name")
        self.name = name
        self.guid = guid
        self.size = size
        self.attributes = attributes
        self.flags = flags
        self.varstore = varstore
        self.varstore_info = varstore_info

    def encode(self):
        name = self.name.encode("utf-16-le").ljust(80, b"\0")
        record = self.guid.bytes_le + name
        record += struct.pack(
            "<IIIHHQH",
            check_range("attributes", self.attributes, 32),
            check_range("varstore id", self.varstore, 32),
            check_range("variable flags", self.flags, 32),
            check_range("varstore info", self.varstore_info, 16),
            0,
            0,
            check_range("variable size", self.size, 16),
        )
        record += b"\0" * (VARIABLE_RECORD_SIZE - len(record))
        assert len(record) == VARIABLE_RECORD_SIZE
        return record


class Formset:
    def __init__(self, guid, class_id=0, subclass=0):
        self.guid = guid
        self.class_id = class_id
        self.subclass = subclass

    def encode(self):
        return self.guid.bytes_le + struct.pack("<HH", check_range("class", self.class_id, 16),
                                                 check_range("subclass", self.subclass, 16))


def offset_table(records, base_of_offsets, alignment=ALIGNMENT):
    """count, offsets, records; each record aligned to alignment. base_of_offsets is the distance
    from the point the offsets count from to the table's start."""
    count = len(records)
    head = align(4 + 4 * count)
    offsets = []
    blob = b""
    for record in records:
        offsets.append(base_of_offsets + head + len(blob))
        blob += pad(record, alignment)
    return struct.pack(f"<I{count}I", count, *offsets).ljust(head, b"\0") + blob


class SetupData:
    def __init__(self, formset_guid):
        self.formset_guid = formset_guid
        self.title = 3
        self.version = 4
        self.third = 0
        self.pages = []
        self.controls = []
        self.variables = []
        self.formsets = []
        self.data_rows = []   # 8-byte rows of the data block
        self.guid_records = []  # GUID-list records (bytes beginning with a GUID)

    def build(self):
        if not self.pages:
            raise FormatError("the setup data needs its root page (page 0)")
        if not self.variables:
            raise FormatError("the setup data needs at least one variable")
        for row in self.data_rows:
            if len(row) != 8:
                raise FormatError(f"a data-block row has {len(row)} bytes, not 8")

        settings = b"\0" * 8 + struct.pack("<HHH", check_range("title string id", self.title, 16),
                                           check_range("version string id", self.version, 16),
                                           check_range("third string id", self.third, 16))

        # Controls first: pages refer to them by their offset in the control records.
        control_blob = b""
        control_offsets = []
        for control in self.controls:
            control_offsets.append(len(control_blob))
            control_blob += pad(control.encode())

        settings_offset = align(HEADER_SIZE)
        page_table_offset = settings_offset + align(SETTINGS_SIZE)
        page_records = []
        for number, page in enumerate(self.pages):
            for index in page.controls:
                if not 0 <= index < len(self.controls):
                    raise FormatError(f"page {number} lists control {index}, which does not exist")
            slots = [control_offsets[i] for i in page.controls]
            record = struct.pack(
                "<QHHHHHHIII",
                page.hii_handle,
                check_range("formset index", page.formset_index, 16),
                check_range("form id", page.form_id, 16),
                0,
                check_range("title string id", page.title, 16),
                check_range("page number", number, 16),
                check_range("parent page", page.parent, 16),
                check_range("page flags", page.flags, 32),
                0,
                len(slots),
            )
            record += struct.pack(f"<{len(slots)}I", *slots)
            page_records.append(record.ljust(PREBUILT_EMPTY_PAGE_SIZE, b"\0"))
        page_table = offset_table(page_records, page_table_offset)

        control_offset = page_table_offset + len(page_table)
        variable_offset = align(control_offset + len(control_blob))
        variable_table = offset_table([v.encode() for v in self.variables], 0)
        data_offset = align(variable_offset + len(variable_table))
        data_block = b"".join(self.data_rows)
        guid_offset = align(data_offset + len(data_block))
        guid_list = offset_table(self.guid_records, 0)
        formset_offset = align(guid_offset + len(guid_list))
        # The engine reads the formset entries as one array from the first record on.
        formset_table = offset_table([f.encode() for f in self.formsets], 0, FORMSET_ENTRY_SIZE)
        total = formset_offset + len(formset_table)

        header = SIGNATURE + struct.pack("<I", FORMAT_VERSION) + b"\0" * 8
        header += self.formset_guid.bytes_le
        header += struct.pack("<IIIIIIII", total, settings_offset, page_table_offset, control_offset,
                              variable_offset, data_offset, guid_offset, formset_offset)
        assert len(header) == HEADER_SIZE

        out = bytearray(total)
        for offset, part in ((0, header), (settings_offset, settings), (page_table_offset, page_table),
                             (control_offset, control_blob), (variable_offset, variable_table),
                             (data_offset, data_block), (guid_offset, guid_list), (formset_offset, formset_table)):
            out[offset:offset + len(part)] = part
        return bytes(out)


def parse_guid(text):
    return uuid.UUID(text)
