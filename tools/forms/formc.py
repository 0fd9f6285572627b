#!/usr/bin/python3
"""Form compiler: one declarative forms source (YAML) gives everything that must agree.

From a source it writes
  - the forms package (IFR), as a binary file and as a C++ header with the bytes;
  - the strings, as a PO file (English), and the string ids as named constants;
  - a package list with the forms and one string package per language: the formset's
    "translations" file gives every text in each language (see Translations below);
  - the C++ layout of each variable: packed structs with static_asserts on every offset;
  - the question, form and varstore ids as named constants;
  - a JSON description of forms and questions (pages, controls, offsets, widths, defaults),
    for the setup-data builder of the prebuilt formset.

Bad input gives file, line and reason on stderr and exit status 1.

Translations: the formset names a YAML file beside the source (`translations: x.translations.yaml`)
that lists each English text once, with its text in every other language:

  - en: Boot Priority
    fr-FR: Priorité de démarrage
    ...

Each text of the forms must be there in every language, keep the English printf-style conversions
in their order, and no entry may be left over. Names of name/value fields and configuration
strings are keys, not texts: they read the same in every language and need no entry.
"""

import argparse
import json
import os
import re
import struct
import sys
import uuid

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "strings"))

# Opcodes.
OP = dict(
    FORM=0x01, SUBTITLE=0x02, TEXT=0x03, ONE_OF=0x05, CHECKBOX=0x06, NUMERIC=0x07, PASSWORD=0x08,
    ONE_OF_OPTION=0x09, SUPPRESS_IF=0x0A, LOCKED=0x0B, ACTION=0x0C, RESET_BUTTON=0x0D, FORM_SET=0x0E,
    REF=0x0F, NO_SUBMIT_IF=0x10, INCONSISTENT_IF=0x11, EQ_ID_VAL=0x12, EQ_ID_ID=0x13, EQ_ID_VAL_LIST=0x14,
    AND=0x15, OR=0x16, NOT=0x17, RULE=0x18, GRAY_OUT_IF=0x19, DATE=0x1A, TIME=0x1B, STRING=0x1C,
    REFRESH=0x1D, DISABLE_IF=0x1E, ORDERED_LIST=0x23, VARSTORE=0x24, VARSTORE_NAME_VALUE=0x25,
    VARSTORE_EFI=0x26, END=0x29, EQUAL=0x2F, NOT_EQUAL=0x30, GREATER_THAN=0x31, GREATER_EQUAL=0x32,
    LESS_THAN=0x33, LESS_EQUAL=0x34, BITWISE_AND=0x35, BITWISE_OR=0x36, BITWISE_NOT=0x37, SHIFT_LEFT=0x38,
    SHIFT_RIGHT=0x39, ADD=0x3A, SUBTRACT=0x3B, MULTIPLY=0x3C, DIVIDE=0x3D, MODULO=0x3E, RULE_REF=0x3F,
    QUESTION_REF1=0x40, UINT8=0x42, UINT16=0x43, UINT32=0x44, UINT64=0x45, TRUE=0x46, FALSE=0x47,
    THIS=0x58, VALUE=0x5A, DEFAULT=0x5B, DEFAULTSTORE=0x5C, GUID=0x5F, MODAL_TAG=0x61, REFRESH_ID=0x62,
)
SCOPE = 0x80
TYPE_BY_WIDTH = {1: 0, 2: 1, 4: 2, 8: 3}
FIELD_TYPES = {"u8": 1, "u16": 2, "u32": 4, "u64": 8, "char16": 2, "date": 4, "time": 3}
C_TYPES = {"u8": "UINT8", "u16": "UINT16", "u32": "UINT32", "u64": "UINT64", "char16": "CHAR16",
           "date": "UINT8", "time": "UINT8"}
CLASS_GUIDS = {
    "platform-setup": "93039971-8545-4B04-B45E-32EB8326040E",
    "driver-health": "F22FC20C-8CF4-45EB-8E06-AD4E50B95DD3",
}
# Our own GUID for the class and subclass extension opcodes.
CLASS_EXTENSION_GUID = "0D3C1A5E-7B52-4F1D-9C4B-8E2A61F0B7A3"
EXTEND_CLASS, EXTEND_SUBCLASS = 3, 4
# What a question shows when setup was entered with the user password (prebuilt formsets only).
ACCESS_LEVELS = ("visible", "grayed", "hidden")
QUESTION_FLAGS = {"read-only": 0x01, "callback": 0x04, "reset-required": 0x10}
DEFAULT_STANDARD, DEFAULT_MANUFACTURING = 0, 1
VARSTORE_ID_NONE = 0


class FormError(Exception):
    def __init__(self, node, reason):
        line = getattr(node, "line", None)
        super().__init__(reason)
        self.line = line


class LineLoader(yaml.SafeLoader):
    """Keeps the source line of every mapping, so errors can name it."""


class LineDict(dict):
    line = None


def _construct_mapping(loader, node):
    mapping = LineDict(loader.construct_mapping(node, deep=True))
    mapping.line = node.start_mark.line + 1
    return mapping


LineLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, _construct_mapping)


def guid_bytes(text, node):
    try:
        return uuid.UUID(text).bytes_le
    except (ValueError, AttributeError, TypeError):
        raise FormError(node, f"not a GUID: {text!r}")


def op(code, body=b"", scope=False):
    length = 2 + len(body)
    if length > 0x7F:
        raise ValueError("opcode too long")
    return bytes([code, length | (SCOPE if scope else 0)]) + body


def end():
    return op(OP["END"])


class Strings:
    """String ids from 1, one per distinct text, in order of first use."""

    def __init__(self):
        self.ids = {}
        self.texts = []
        self.lines = []  # source line of each text's first use
        self.keys = set()  # ids of texts that are keys, the same in every language
        self.line = 1  # the line being compiled
        self.id("English")  # string 1 names the package's language

    def id(self, text, key=False):
        if text is None or text == "":
            return 0
        text = str(text)
        if text not in self.ids:
            self.texts.append(text)
            self.lines.append(self.line)
            self.ids[text] = len(self.texts)
        if key:
            self.keys.add(self.ids[text])
        return self.ids[text]


def load_translations(path, strings, languages, source_path):
    """language -> {string id: text}, every text of the forms in every language, checked."""
    import build_strings

    try:
        with open(path, encoding="utf-8") as f:
            entries = yaml.load(f, Loader=LineLoader) or []
    except (yaml.YAMLError, OSError, UnicodeDecodeError) as error:
        raise TranslationError(path, 1, f"not a readable translations file ({error})")
    if not isinstance(entries, list):
        raise TranslationError(path, 1, "the translations are a list of entries with 'en' and each language")
    by_language = {language: {} for language in languages}
    seen = {}
    for entry in entries:
        line = getattr(entry, "line", 1)
        if not isinstance(entry, dict) or not isinstance(entry.get("en"), str):
            raise TranslationError(path, line, "an entry needs its English text, quoted, as 'en'")
        english = entry["en"]
        if english in seen:
            raise TranslationError(path, line, f"{english!r} is already translated at line {seen[english]}")
        seen[english] = line
        if english not in strings.ids or strings.ids[english] in strings.keys:
            raise TranslationError(path, line, f"{english!r} is not a text of {os.path.basename(source_path)}")
        unknown = [k for k in entry if k != "en" and k not in languages]
        if unknown:
            raise TranslationError(path, line, f"{unknown[0]!r} is not one of the languages {', '.join(languages)}")
        for language in languages:
            text = entry.get(language, "")
            if not isinstance(text, str):
                # YAML reads an unquoted Yes, No, On, Off or number as something else.
                raise TranslationError(path, line, f"{language} of {english!r}: quote the text")
            fault = build_strings.translation_fault(english, text)
            if fault:
                raise TranslationError(path, line, f"{language} of {english!r}: {fault}")
            if any(ord(ch) > 0xFFFF or ch == "\0" for ch in text):
                raise TranslationError(path, line, f"{language} of {english!r}: a character outside UCS-2 or a NUL")
            by_language[language][strings.ids[english]] = text
    for number, english in enumerate(strings.texts, start=1):
        if number not in strings.keys and english not in seen:
            raise TranslationError(source_path, strings.lines[number - 1],
                                   f"{english!r} has no entry in {os.path.basename(path)}")
    return by_language


class TranslationError(Exception):
    def __init__(self, path, line, reason):
        super().__init__(f"{path}:{line}: {reason}")


class Field:
    def __init__(self, variable, name, ftype, count, offset):
        self.variable, self.name, self.type, self.count, self.offset = variable, name, ftype, count, offset

    @property
    def width(self):
        return FIELD_TYPES[self.type] * self.count


class Variable:
    def __init__(self, node):
        self.node = node
        self.name = node.get("name")
        if not self.name or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", self.name):
            raise FormError(node, "a variable needs a name of letters, digits and _")
        self.kind = node.get("kind", "buffer")
        if self.kind not in ("buffer", "efi", "name-value"):
            raise FormError(node, f"unknown variable kind {self.kind!r}")
        self.id = int(node.get("id", 0))
        if not 1 <= self.id <= 0xFFFF:
            raise FormError(node, "a variable needs an id from 1 to 0xFFFF")
        self.guid = guid_bytes(node.get("guid"), node)
        self.guid_text = node.get("guid")
        self.attributes = int(node.get("attributes", 7))
        self.fields = []
        self.gaps = []  # (offset, size) of the bytes no field names
        offset = 0
        for f in node.get("fields", []):
            if "offset" in f and self.kind != "name-value":
                wanted = int(f["offset"])
                if wanted < offset:
                    raise FormError(f, f"field {f.get('name')} at {wanted} overlaps the field before it")
                if wanted > offset:
                    self.gaps.append((offset, wanted - offset))
                offset = wanted
            ftype = f.get("type")
            if ftype not in FIELD_TYPES:
                raise FormError(f, f"unknown field type {ftype!r}")
            count = int(f.get("count", 1))
            if self.kind == "name-value" and count != 1 and ftype != "char16":
                raise FormError(f, "name/value fields hold one value each")
            field = Field(self, f.get("name"), ftype, count, offset)
            if self.kind == "buffer" or self.kind == "efi":
                offset += field.width
            self.fields.append(field)
        self.size = int(node.get("size", offset))
        if self.size < offset or self.size > 0xFFFF:
            raise FormError(node, "the size must hold every field and fit 16 bits")
        if self.size > offset:
            self.gaps.append((offset, self.size - offset))

    def field(self, name, node):
        for f in self.fields:
            if f.name == name:
                return f
        raise FormError(node, f"variable {self.name} has no field {name!r}")


class Compiler:
    def __init__(self, source, path):
        self.source, self.path = source, path
        self.strings = Strings()
        self.variables = {}
        self.questions = {}  # name -> (question id, width)
        self.next_question = 0x1000
        self.forms = []
        self.description = {"forms": [], "variables": []}

    # Variables and questions.

    def load_variables(self):
        for node in self.source.get("variables", []) or []:
            v = Variable(node)
            if v.name in self.variables:
                raise FormError(node, f"variable {v.name} declared twice")
            for other in self.variables.values():
                if other.id == v.id:
                    raise FormError(node, f"variable {v.name} has the varstore id 0x{v.id:X} of {other.name}")
            self.variables[v.name] = v

    def resolve_storage(self, node, key="var"):
        """(varstore id, varstore info, field) for 'Var.Field', or no storage."""
        ref = node.get(key)
        if ref is None:
            return VARSTORE_ID_NONE, 0, None
        var_name, _, field_name = str(ref).partition(".")
        if var_name not in self.variables:
            raise FormError(node, f"unknown variable {var_name!r}")
        v = self.variables[var_name]
        f = v.field(field_name, node)
        if v.kind == "name-value":
            return v.id, self.strings.id(f.name, key=True), f
        return v.id, f.offset, f

    def question_id(self, node, name):
        qid = int(node.get("qid", 0)) or self.next_question
        self.next_question = max(self.next_question, qid) + 1
        if name in self.questions:
            raise FormError(node, f"question {name!r} declared twice")
        self.questions[name] = qid
        return qid

    def flags(self, node):
        value = 0
        for flag in node.get("flags", []) or []:
            if flag not in QUESTION_FLAGS:
                raise FormError(node, f"unknown question flag {flag!r}")
            value |= QUESTION_FLAGS[flag]
        return value

    # Expressions: a small infix language compiled to IFR postfix.

    TOKEN = re.compile(r"\s*(?:(0x[0-9A-Fa-f]+|\d+)|([A-Za-z_][A-Za-z0-9_.]*)|(==|!=|<=|>=|<<|>>|[()<>+\-*/%&|~,\[\]]))")
    PRECEDENCE = [("or",), ("and",), ("|",), ("&",), ("==", "!="), ("<", ">", "<=", ">="), ("<<", ">>"),
                  ("+", "-"), ("*", "/", "%")]
    BINARY = {"or": "OR", "and": "AND", "|": "BITWISE_OR", "&": "BITWISE_AND", "==": "EQUAL", "!=": "NOT_EQUAL",
              "<": "LESS_THAN", ">": "GREATER_THAN", "<=": "LESS_EQUAL", ">=": "GREATER_EQUAL",
              "<<": "SHIFT_LEFT", ">>": "SHIFT_RIGHT", "+": "ADD", "-": "SUBTRACT", "*": "MULTIPLY",
              "/": "DIVIDE", "%": "MODULO"}

    def expression(self, text, node):
        tokens = []
        pos = 0
        text = str(text)
        while pos < len(text):
            if text[pos:].strip() == "":
                break
            m = self.TOKEN.match(text, pos)
            if not m:
                raise FormError(node, f"cannot read the expression at {text[pos:]!r}")
            tokens.append(m.group(1) or m.group(2) or m.group(3))
            pos = m.end()
        self.tokens, self.at, self.node = tokens, 0, node
        code = self.parse_level(0)
        if self.at != len(tokens):
            raise FormError(node, f"unexpected {tokens[self.at]!r} in the expression")
        return code

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def take(self, expected=None):
        token = self.peek()
        if token is None or (expected is not None and token != expected):
            raise FormError(self.node, f"expected {expected or 'more'} in the expression")
        self.at += 1
        return token

    NOT_LEVEL = 2  # "not" binds looser than comparisons: not a == 1 is not (a == 1)

    def parse_level(self, level):
        if level == len(self.PRECEDENCE):
            return self.parse_unary()
        if level == self.NOT_LEVEL and self.peek() == "not":
            self.take()
            return self.parse_level(level) + op(OP["NOT"])
        left = self.parse_level(level + 1)
        while self.peek() in self.PRECEDENCE[level]:
            operator = self.take()
            right_start = self.at
            right = self.parse_level(level + 1)
            left = self.compare_shortcut(left, operator, right, right_start) or (
                left + right + op(OP[self.BINARY[operator]]))
        return left

    def compare_shortcut(self, left, operator, right, right_start):
        """question == constant (16 bits) becomes EQ_ID_VAL, as forms usually carry it."""
        if operator != "==" or len(left) != 4 or left[0] != OP["QUESTION_REF1"]:
            return None
        if len(right) not in (3, 4) or right[0] not in (OP["UINT8"], OP["UINT16"]):
            return None
        qid = struct.unpack_from("<H", left, 2)[0]
        value = right[2] if right[0] == OP["UINT8"] else struct.unpack_from("<H", right, 2)[0]
        return op(OP["EQ_ID_VAL"], struct.pack("<HH", qid, value))

    def parse_unary(self):
        token = self.peek()
        if token == "~":
            self.take()
            return self.parse_unary() + op(OP["BITWISE_NOT"])
        return self.parse_primary()

    def parse_primary(self):
        token = self.take()
        if token == "(":
            code = self.parse_level(0)
            self.take(")")
            return code
        if re.fullmatch(r"0x[0-9A-Fa-f]+|\d+", token):
            return self.constant(int(token, 0))
        if token == "true":
            return op(OP["TRUE"])
        if token == "false":
            return op(OP["FALSE"])
        if token == "this":
            return op(OP["THIS"])
        if token == "rule":
            self.take("(")
            rule = int(self.take(), 0)
            self.take(")")
            return op(OP["RULE_REF"], bytes([rule]))
        qid = self.reference(token)
        if self.peek() == "in":
            self.take()
            self.take("[")
            values = [int(self.take(), 0)]
            while self.peek() == ",":
                self.take()
                values.append(int(self.take(), 0))
            self.take("]")
            return op(OP["EQ_ID_VAL_LIST"], struct.pack("<HH", qid, len(values)) + struct.pack(f"<{len(values)}H", *values))
        return op(OP["QUESTION_REF1"], struct.pack("<H", qid))

    def reference(self, name):
        if name not in self.questions:
            raise FormError(self.node, f"unknown question {name!r} (declare it before it is referred to)")
        return self.questions[name]

    @staticmethod
    def constant(value):
        if value <= 0xFF:
            return op(OP["UINT8"], struct.pack("<B", value))
        if value <= 0xFFFF:
            return op(OP["UINT16"], struct.pack("<H", value))
        if value <= 0xFFFFFFFF:
            return op(OP["UINT32"], struct.pack("<I", value))
        return op(OP["UINT64"], struct.pack("<Q", value))

    # Statements and questions.

    def qname(self, node):
        """The name by which conditions refer to a question: its own, else its storage."""
        if not node.get("name"):
            node["name"] = node.get("var") or f"q{self.next_question:04x}"
        return node["name"]

    def question_header(self, node, storage):
        varstore, info, _ = storage
        return struct.pack("<HHHHHB", self.strings.id(node.get("prompt")), self.strings.id(node.get("help")),
                           self.question_id(node, self.qname(node)), varstore, info, self.flags(node))

    def checks(self, node):
        code = b""
        for check in node.get("inconsistent", []) or []:
            code += op(OP["INCONSISTENT_IF"], struct.pack("<H", self.strings.id(check.get("text"))), True)
            code += self.expression(check.get("when"), check) + end()
        for check in node.get("nosubmit", []) or []:
            code += op(OP["NO_SUBMIT_IF"], struct.pack("<H", self.strings.id(check.get("text"))), True)
            code += self.expression(check.get("when"), check) + end()
        if "refresh" in node:
            code += op(OP["REFRESH"], bytes([int(node["refresh"])]))
        if "refresh_group" in node:
            code += op(OP["REFRESH_ID"], guid_bytes(node["refresh_group"], node))
        if node.get("locked"):
            code += op(OP["LOCKED"])
        return code

    def defaults(self, node, width):
        code = b""
        for key, default_id in (("default", DEFAULT_STANDARD), ("manufacturing", DEFAULT_MANUFACTURING)):
            if key not in node:
                continue
            value = node[key]
            if isinstance(value, str) and value.startswith("="):
                code += op(OP["DEFAULT"], struct.pack("<HB", default_id, 8), True)
                code += op(OP["VALUE"], b"", True) + self.expression(value[1:], node) + end() + end()
            else:
                code += op(OP["DEFAULT"], struct.pack("<HB", default_id, TYPE_BY_WIDTH[width]) +
                           int(value).to_bytes(width, "little"))
        return code

    def item(self, node, form):
        kinds = [k for k in ("subtitle", "text", "oneof", "checkbox", "numeric", "string", "password", "date", "time",
                             "orderedlist", "action", "goto", "reset", "suppressif", "grayoutif", "disableif",
                             "locked", "modal", "rule") if k in node]
        if len(kinds) != 1:
            raise FormError(node, f"an item needs exactly one kind, found {kinds or 'none'}")
        kind = kinds[0]
        self.strings.line = node.line or self.strings.line
        return getattr(self, "item_" + kind)(node, form)

    def items(self, nodes, form):
        return b"".join(self.item(n, form) for n in nodes or [])

    def record(self, form, node, kind, storage, width, **extra):
        _, info, field = storage
        entry = {"kind": kind, "line": node.line, "prompt": node.get("prompt") or node.get(kind)}
        if "access" in node:
            if node["access"] not in ACCESS_LEVELS:
                raise FormError(node, f"access {node['access']!r} is not one of {', '.join(ACCESS_LEVELS)}")
            entry["access"] = node["access"]
        if field is not None:
            entry.update(variable=field.variable.name, offset=info if field.variable.kind != "name-value" else 0,
                         width=width)
        entry.update(extra)
        form["questions"].append(entry)

    def item_subtitle(self, node, form):
        self.record(form, node, "subtitle", (0, 0, None), 0)
        return op(OP["SUBTITLE"], struct.pack("<HHB", self.strings.id(node["subtitle"]), 0, 0), True) + end()

    def item_text(self, node, form):
        self.record(form, node, "text", (0, 0, None), 0)
        return op(OP["TEXT"], struct.pack("<HHH", self.strings.id(node["text"]), self.strings.id(node.get("help")),
                                          self.strings.id(node.get("value"))))

    def numeric_like(self, node, form, code, kind):
        storage = self.resolve_storage(node)
        field = storage[2]
        width = field.width if field else int(node.get("width", 1))
        if width not in TYPE_BY_WIDTH:
            raise FormError(node, f"a {kind} needs a width of 1, 2, 4 or 8 bytes")
        header = self.question_header(node, storage)
        size_flags = TYPE_BY_WIDTH[width]
        low, high, step = int(node.get("min", 0)), int(node.get("max", (1 << (8 * width)) - 1)), int(node.get("step", 0))
        fmt = {1: "B", 2: "H", 4: "I", 8: "Q"}[width]
        body = header + struct.pack("<B", size_flags) + struct.pack(f"<3{fmt}", low, high, step)
        inner = b""
        if kind == "oneof":
            for option in node.get("options", []) or []:
                oflags = (0x10 if option.get("default") else 0) | (0x20 if option.get("manufacturing") else 0)
                inner += op(OP["ONE_OF_OPTION"], struct.pack("<HBB", self.strings.id(option.get("text")), oflags,
                                                             size_flags) + int(option.get("value", 0)).to_bytes(width, "little"))
        inner += self.defaults(node, width) + self.checks(node)
        self.record(form, node, kind, storage, width, qid=self.questions[self.qname(node)])
        return op(code, body, True) + inner + end()

    def item_oneof(self, node, form):
        return self.numeric_like(node, form, OP["ONE_OF"], "oneof")

    def item_numeric(self, node, form):
        return self.numeric_like(node, form, OP["NUMERIC"], "numeric")

    def item_checkbox(self, node, form):
        storage = self.resolve_storage(node)
        header = self.question_header(node, storage)
        cflags = (1 if node.get("default") else 0) | (2 if node.get("manufacturing") else 0)
        self.record(form, node, "checkbox", storage, 1, qid=self.questions[self.qname(node)])
        return op(OP["CHECKBOX"], header + bytes([cflags]), True) + self.checks(node) + end()

    def item_string(self, node, form, code=OP["STRING"], kind="string"):
        storage = self.resolve_storage(node)
        field = storage[2]
        maximum = int(node.get("max", field.count if field else 20))
        minimum = int(node.get("min", 0))
        header = self.question_header(node, storage)
        if code == OP["STRING"]:
            body = header + struct.pack("<BBB", minimum, maximum, 0)
        else:
            body = header + struct.pack("<HH", minimum, maximum)
        self.record(form, node, kind, storage, maximum * 2, qid=self.questions[self.qname(node)])
        return op(code, body, True) + self.checks(node) + end()

    def item_password(self, node, form):
        return self.item_string(node, form, OP["PASSWORD"], "password")

    def item_date(self, node, form, code=OP["DATE"], kind="date"):
        storage = self.resolve_storage(node)
        storage_kind = {"variable": 0x00, "clock": 0x10, "wakeup": 0x20}[node.get("storage", "variable" if storage[2] else "clock")]
        header = self.question_header(node, storage)
        self.record(form, node, kind, storage, 4 if kind == "date" else 3,
                    qid=self.questions[self.qname(node)])
        return op(code, header + bytes([storage_kind]), True) + self.checks(node) + end()

    def item_time(self, node, form):
        return self.item_date(node, form, OP["TIME"], "time")

    def item_orderedlist(self, node, form):
        storage = self.resolve_storage(node)
        field = storage[2]
        containers = int(node.get("entries", field.count if field else 4))
        header = self.question_header(node, storage)
        element = FIELD_TYPES[field.type] if field else 1
        inner = b""
        for option in node.get("options", []) or []:
            inner += op(OP["ONE_OF_OPTION"], struct.pack("<HBB", self.strings.id(option.get("text")), 0,
                                                         TYPE_BY_WIDTH[element]) + int(option.get("value", 0)).to_bytes(element, "little"))
        self.record(form, node, "orderedlist", storage, containers * element,
                    qid=self.questions[self.qname(node)])
        return op(OP["ORDERED_LIST"], header + struct.pack("<BB", containers, 0), True) + inner + self.checks(node) + end()

    def item_action(self, node, form):
        header = self.question_header(node, (0, 0, None))
        self.record(form, node, "action", (0, 0, None), 0, qid=self.questions[self.qname(node)])
        return op(OP["ACTION"], header + struct.pack("<H", self.strings.id(node.get("config"), key=True)), True) + self.checks(node) + end()

    def item_goto(self, node, form):
        header = self.question_header(node, (0, 0, None))
        target = node["goto"]
        self.record(form, node, "goto", (0, 0, None), 0, target=target, qid=self.questions[self.qname(node)])
        if isinstance(target, dict):
            body = header + struct.pack("<HH", int(target.get("form", 0)), int(target.get("question", 0)))
            body += guid_bytes(target.get("formset"), node)
            return op(OP["REF"], body)
        return op(OP["REF"], header + struct.pack("<H", int(target)))

    def item_reset(self, node, form):
        self.record(form, node, "reset", (0, 0, None), 0)
        return op(OP["RESET_BUTTON"], struct.pack("<HHH", self.strings.id(node["reset"]), self.strings.id(node.get("help")),
                                                  int(node.get("store", DEFAULT_STANDARD))), True) + end()

    def condition(self, node, form, code, key):
        inner = self.items(node.get("items"), form)
        return op(code, b"", True) + self.expression(node[key], node) + inner + end()

    def item_suppressif(self, node, form):
        return self.condition(node, form, OP["SUPPRESS_IF"], "suppressif")

    def item_grayoutif(self, node, form):
        return self.condition(node, form, OP["GRAY_OUT_IF"], "grayoutif")

    def item_disableif(self, node, form):
        return self.condition(node, form, OP["DISABLE_IF"], "disableif")

    def item_locked(self, node, form):
        return op(OP["LOCKED"])

    def item_modal(self, node, form):
        return op(OP["MODAL_TAG"])

    def item_rule(self, node, form):
        return op(OP["RULE"], bytes([int(node["rule"])]), True) + self.expression(node["when"], node) + end()

    # Formset.

    def varstores(self):
        code = b""
        for v in self.variables.values():
            name = v.name.encode("ascii") + b"\0"
            if v.kind == "buffer":
                code += op(OP["VARSTORE"], v.guid + struct.pack("<HH", v.id, v.size) + name)
            elif v.kind == "efi":
                code += op(OP["VARSTORE_EFI"], struct.pack("<H", v.id) + v.guid + struct.pack("<IH", v.attributes, v.size) + name)
            else:
                code += op(OP["VARSTORE_NAME_VALUE"], struct.pack("<H", v.id) + v.guid)
        return code

    def compile(self):
        fs = self.source.get("formset")
        if not isinstance(fs, dict):
            raise FormError(self.source, "the source needs a formset")
        self.name = fs.get("name")
        if not self.name or not re.fullmatch(r"[a-z][a-z0-9_]*", self.name):
            raise FormError(fs, "the formset needs a name of lower-case letters, digits and _")
        self.strings.line = fs.line or 1
        self.load_variables()
        classes = fs.get("classes", ["platform-setup"])
        class_guids = b"".join(guid_bytes(CLASS_GUIDS.get(c, c), fs) for c in classes)
        if len(classes) > 3:
            raise FormError(fs, "at most three class GUIDs")
        body = b""
        if "class" in fs:
            body += op(OP["GUID"], guid_bytes(CLASS_EXTENSION_GUID, fs) + struct.pack("<BH", EXTEND_CLASS, int(fs["class"])))
        if "subclass" in fs:
            body += op(OP["GUID"], guid_bytes(CLASS_EXTENSION_GUID, fs) + struct.pack("<BH", EXTEND_SUBCLASS, int(fs["subclass"])))
        body += op(OP["DEFAULTSTORE"], struct.pack("<HH", self.strings.id("Standard Defaults"), DEFAULT_STANDARD))
        body += op(OP["DEFAULTSTORE"], struct.pack("<HH", self.strings.id("Manufacturing Defaults"), DEFAULT_MANUFACTURING))
        body += self.varstores()
        self.formset_guid = fs.get("guid")
        title = self.strings.id(fs.get("title"))
        helptext = self.strings.id(fs.get("help"))
        for form_node in self.source.get("forms", []) or []:
            form = {"id": int(form_node.get("id", 0)), "title": form_node.get("title"), "questions": [],
                    "name": form_node.get("name")}
            if not 1 <= form["id"] <= 0xFFFF:
                raise FormError(form_node, "a form needs an id from 1 to 0xFFFF")
            self.strings.line = form_node.line or self.strings.line
            inner = self.items(form_node.get("items"), form)
            self.strings.line = form_node.line or self.strings.line
            body += op(OP["FORM"], struct.pack("<HH", form["id"], self.strings.id(form_node.get("title"))), True)
            body += inner + end()
            self.description["forms"].append(form)
        formset = op(OP["FORM_SET"], guid_bytes(self.formset_guid, fs) + struct.pack("<HHB", title, helptext, len(classes)) +
                     class_guids, True) + body + end()
        length = 4 + len(formset)
        if length > 0xFFFFFF:
            raise FormError(fs, "the forms package is too large")
        self.package = struct.pack("<I", length | (0x02 << 24)) + formset
        for v in self.variables.values():
            self.description["variables"].append({"name": v.name, "kind": v.kind, "id": v.id, "guid": v.guid_text,
                                                  "size": v.size, "attributes": v.attributes})
        self.description.update(formset=self.formset_guid, name=self.name, package_length=len(self.package))
        self.load_translations(fs)
        return self

    def load_translations(self, fs):
        import build_strings
        name = fs.get("translations")
        if not isinstance(name, str) or not name or os.path.basename(name) != name:
            raise FormError(fs, "the formset needs 'translations': the name of its translations file beside it")
        path = os.path.join(os.path.dirname(self.path), name)
        others = build_strings.LANGUAGES[1:]
        self.translations = {build_strings.MASTER_LANGUAGE: dict(enumerate(self.strings.texts, start=1))}
        self.translations.update(load_translations(path, self.strings, others, self.path))
        for language in others:
            for number in self.strings.keys:
                self.translations[language][number] = self.strings.texts[number - 1]

    # Outputs.

    def header(self):
        upper = self.name.upper()
        lines = [f"// Generated from {self.path.split('/')[-1]} by the form compiler: do not edit.", "#pragma once", "",
                 "#include <cstddef>", "", '#include "uefi/base.h"', ""]
        for symbol, data in ((f"{upper}_FORMS_PACKAGE", self.package), (f"{upper}_PACKAGE_LIST", self.package_list())):
            lines.append(f"inline constexpr UINT8 {symbol}[] = {{")
            for i in range(0, len(data), 16):
                lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 16]) + ",")
            lines += ["};", ""]
        g = uuid.UUID(self.formset_guid)
        d = g.bytes_le
        lines.append(f"inline constexpr EFI_GUID {upper}_FORMSET_GUID = {{0x{struct.unpack_from('<I', d)[0]:08X}, "
                     f"0x{struct.unpack_from('<H', d, 4)[0]:04X}, 0x{struct.unpack_from('<H', d, 6)[0]:04X}, "
                     f"{{{', '.join(f'0x{b:02X}' for b in d[8:])}}}}};")
        lines.append("")
        for form in self.description["forms"]:
            if form.get("name"):
                lines.append(f"constexpr EFI_FORM_ID {upper}_FORM_{form['name'].upper()} = 0x{form['id']:04X};")
        for name, qid in self.questions.items():
            symbol = re.sub(r"[^A-Za-z0-9]", "_", name).upper()
            lines.append(f"constexpr EFI_QUESTION_ID {upper}_QUESTION_{symbol} = 0x{qid:04X};")
        lines.append("")
        for v in self.variables.values():
            lines.append(f"constexpr EFI_VARSTORE_ID {upper}_VARSTORE_{v.name.upper()} = {v.id};")
            if v.kind == "name-value":
                for f in v.fields:
                    lines.append(f"constexpr EFI_STRING_ID {upper}_{v.name.upper()}_NAME_{f.name.upper()} = "
                                 f"{self.strings.id(f.name, key=True)};")
                continue
            struct_name = f"{upper}_{v.name.upper()}_VARIABLE"
            lines += ["#pragma pack(push, 1)", f"struct {struct_name} {{"]
            members = [(f.offset, f) for f in v.fields] + [(gap[0], gap) for gap in v.gaps]
            for _, member in sorted(members, key=lambda m: m[0]):
                if isinstance(member, tuple):
                    lines.append(f"    UINT8 Reserved{member[0]}[{member[1]}];")
                    continue
                f = member
                count = f"[{f.count * (FIELD_TYPES[f.type] if f.type in ('date', 'time') else 1)}]" if (
                    f.count > 1 or f.type in ("date", "time")) else ""
                lines.append(f"    {C_TYPES[f.type]} {f.name}{count};")
            lines += ["};", "#pragma pack(pop)", f"static_assert(sizeof({struct_name}) == {v.size});"]
            for f in v.fields:
                lines.append(f"static_assert(offsetof({struct_name}, {f.name}) == {f.offset});")
            lines.append("")
        lines.append(f"inline constexpr const char16_t* {upper}_STRINGS[] = {{")
        lines.append("    nullptr,")
        for text in self.strings.texts:
            escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
            lines.append(f'    u"{escaped}",')
        lines += ["};", ""]
        return "\n".join(lines)

    def po(self):
        import polib
        po = polib.POFile()
        po.metadata = {"Content-Type": "text/plain; charset=UTF-8", "Language": "en-US"}
        for number, text in enumerate(self.strings.texts, start=1):
            po.append(polib.POEntry(msgctxt=f"STR_{self.name.upper()}_{number}", msgid=text, msgstr=text,
                                    comment=f"id: {number}"))
        return str(po)

    def package_list(self):
        """The forms package and a string package per language (English first), GUID of the formset."""
        import build_strings
        highest = len(self.strings.texts)
        strings = b"".join(build_strings.string_package(language, self.translations[language], highest)
                           for language in build_strings.LANGUAGES)
        body = self.package + strings + build_strings.package_header(4, build_strings.EFI_HII_PACKAGE_END)
        guid = uuid.UUID(self.source["formset"].get("package_list", self.formset_guid))
        return guid.bytes_le + struct.pack("<I", 20 + len(body)) + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("--package", help="the forms package, binary")
    parser.add_argument("--header", help="the C++ header: package bytes, ids, variable layouts, strings")
    parser.add_argument("--po", help="the English strings")
    parser.add_argument("--describe", help="JSON description of forms, questions and variables")
    args = parser.parse_args()
    try:
        with open(args.source, encoding="utf-8") as f:
            source = yaml.load(f, Loader=LineLoader)
        compiler = Compiler(source or LineDict(), args.source).compile()
    except FormError as error:
        print(f"{args.source}:{error.line or 1}: {error}", file=sys.stderr)
        return 1
    except TranslationError as error:
        print(error, file=sys.stderr)
        return 1
    except (yaml.YAMLError, OSError) as error:
        print(f"{args.source}:1: {error}", file=sys.stderr)
        return 1
    except ValueError as error:
        print(f"{args.source}:1: {error}", file=sys.stderr)
        return 1
    if args.package:
        with open(args.package, "wb") as f:
            f.write(compiler.package)
    if args.header:
        with open(args.header, "w", encoding="utf-8") as f:
            f.write(compiler.header())
    if args.po:
        with open(args.po, "w", encoding="utf-8") as f:
            f.write(compiler.po())
    if args.describe:
        with open(args.describe, "w", encoding="utf-8") as f:
            json.dump(compiler.description, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
