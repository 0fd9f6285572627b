"""The setup-data compiler: the section layout that the engine reads, and file:line:reason for
bad sources."""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import uuid

TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "setup_data")
TOOL = os.path.join(TOOLS, "build_setup_data.py")
ENGINE_SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "setup_data", "engine.setup")
sys.path.insert(0, TOOLS)
import setup_data_format as fmt  # noqa: E402

SMALL = """
[setup]
formset = F1AE3E22-70B1-413A-ACCD-092F4414FD4E

[formset]
guid = F1AE3E22-70B1-413A-ACCD-092F4414FD4E

[page 0]
controls = 0

[control 0]
type = 0

[variable 0]
name = Setup
guid = EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9
size = 459
flags = 0x1000
"""


def offsets(blob):
    return struct.unpack_from("<IIIIIII", blob, 40)


class BuildSetupDataTest(unittest.TestCase):
    def build(self, source, forms=None):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "test.setup")
        with open(path, "w") as out:
            out.write(source)
        output = os.path.join(folder.name, "out.bin")
        command = [sys.executable, TOOL, "--output", output]
        if forms is not None:
            forms_path = os.path.join(folder.name, "test.forms.yaml")
            with open(forms_path, "w") as out:
                out.write(forms)
            command += ["--forms", forms_path]
        result = subprocess.run(command + [path], capture_output=True, text=True)
        blob = None
        if result.returncode == 0:
            with open(output, "rb") as data:
                blob = data.read()
        return result, blob

    def test_the_engine_source_has_55_variables_in_place(self):
        result = subprocess.run([sys.executable, TOOL, "--output", os.devnull, ENGINE_SOURCE],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        output = os.path.join(folder.name, "engine.bin")
        subprocess.run([sys.executable, TOOL, "--output", output, ENGINE_SOURCE], check=True)
        with open(output, "rb") as data:
            blob = data.read()
        settings, pages, controls, variables, block, guids, formsets = offsets(blob)
        count = struct.unpack_from("<I", blob, variables)[0]
        self.assertGreaterEqual(count, 55)

        def record(index):
            at = variables + struct.unpack_from("<I", blob, variables + 4 + 4 * index)[0]
            self.assertEqual(at % 8, 0)
            name = blob[at + 16:at + 96].decode("utf-16-le").split("\0")[0]
            flags, = struct.unpack_from("<I", blob, at + 104)
            return name, uuid.UUID(bytes_le=blob[at:at + 16]), flags, struct.unpack_from("<H", blob, at + 120)[0]

        self.assertEqual(record(0), ("Setup", uuid.UUID("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"), 0x1000, 459))
        self.assertEqual(record(1)[0], "PlatformLang")
        self.assertEqual(record(5)[0::3], ("ZULVEYSetup", 81))
        self.assertEqual(record(6)[0::3], ("IDESecDev", 146))
        self.assertEqual([record(i)[0] for i in (7, 8, 11, 12, 18, 22, 23)],
                         ["BootOrder", "LegacyDevOrder", "BootManager", "BootNowCount", "DynamicPageCount",
                          "DriverManager", "DriverOrder"])
        names = [record(i)[:2] for i in range(count)]
        self.assertEqual(len(set(names)), count, "names are unique")
        self.assertEqual(block, guids, "the data block starts empty")
        self.assertEqual(struct.unpack_from("<III", blob, settings + 8)[0] & 0xFFFF, 3)

    def test_layout_of_a_small_source(self):
        result, blob = self.build(SMALL)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(blob[:8], fmt.SIGNATURE)
        self.assertEqual(uuid.UUID(bytes_le=blob[20:36]), uuid.UUID("F1AE3E22-70B1-413A-ACCD-092F4414FD4E"))
        settings, pages, controls, variables, block, guids, formsets = offsets(blob)
        page_count, first_page = struct.unpack_from("<II", blob, pages)
        self.assertEqual(page_count, 1)
        self.assertEqual(struct.unpack_from("<I", blob, first_page + 28)[0], 1, "the root page lists its control")
        self.assertEqual(struct.unpack_from("<H", blob, controls + 24)[0], 0xFFFF, "no destination")
        count, first = struct.unpack_from("<II", blob, formsets)
        self.assertEqual((count, first), (1, 8))
        self.assertEqual(uuid.UUID(bytes_le=blob[formsets + 8:formsets + 24]),
                         uuid.UUID("F1AE3E22-70B1-413A-ACCD-092F4414FD4E"))
        self.assertEqual(struct.unpack_from("<I", blob, guids)[0], 0)
        self.assertEqual(struct.unpack_from("<I", blob, 36)[0], len(blob))

    def build_prebuilt(self, records, description=None):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        paths = {name: os.path.join(folder.name, name) for name in ("test.setup", "records.txt", "forms.json")}
        with open(paths["test.setup"], "w") as out:
            out.write(SMALL)
        with open(paths["records.txt"], "w") as out:
            out.write(records)
        command = [sys.executable, TOOL, "--output", os.path.join(folder.name, "out.bin"),
                   "--prebuilt", paths["records.txt"]]
        if description is not None:
            with open(paths["forms.json"], "w") as out:
                json.dump(description, out)
            command += ["--access", paths["forms.json"]]
        result = subprocess.run(command + [paths["test.setup"]], capture_output=True, text=True)
        blob = None
        if result.returncode == 0:
            with open(os.path.join(folder.name, "out.bin"), "rb") as data:
                blob = data.read()
        return result, blob

    @staticmethod
    def control(control_type, question, page, destination=0xFFFF, flags=1):
        header = struct.pack("<QIHHBBHHHHHIHHHHQQHHHH", 0, 0, question, 0, 0, 0, 0, control_type, page, destination,
                             0, flags, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0)
        return header.hex()

    def test_prebuilt_records_follow_the_source_and_carry_access_levels(self):
        variable = fmt.Variable("Board", uuid.UUID("7B59104A-C00D-4158-87FF-F04D6396A915"), 4).encode().hex()
        records = (f"formset 7B59104A-C00D-4158-87FF-F04D6396A915 1 0\ndata 1358\nvariable 1 {variable}\n"
                   f"control {self.control(6, 0x1000, 1)}\ncontrol {self.control(6, 0x1001, 1)}\n"
                   f"control {self.control(1, 0, 0, destination=1)}\n"
                   "page 1 10004 5 0 0 0 1\nroot 2\n")
        description = {"forms": [{"questions": [{"qid": 0x1000, "access": "grayed"},
                                                {"qid": 0x1001, "access": "hidden"}]}]}
        result, blob = self.build_prebuilt(records, description)
        self.assertEqual(result.returncode, 0, result.stderr)
        settings, pages, controls, variables, block, guids, formsets = offsets(blob)
        self.assertEqual(struct.unpack_from("<I", blob, pages)[0], 2)
        root = struct.unpack_from("<I", blob, pages + 4)[0]
        page = struct.unpack_from("<I", blob, pages + 8)[0]
        self.assertEqual(struct.unpack_from("<HH", blob, page + 8), (1, 10004))
        self.assertEqual(struct.unpack_from("<I", blob, root + 28)[0], 2, "the root page gains the top page's entry")
        first, second = struct.unpack_from("<II", blob, page + 32)
        self.assertEqual([struct.unpack_from("<I", blob, controls + at + 28)[0] & 6 for at in (first, second)],
                         [2 << 1, 3 << 1])
        self.assertEqual(struct.unpack_from("<I", blob, variables)[0], 2)
        self.assertEqual(blob[block:guids], struct.pack("<II", 1358, 0))
        count, first_entry = struct.unpack_from("<II", blob, formsets)
        self.assertEqual(count, 2)
        # The entries are one array, as the engine reads them.
        self.assertEqual(uuid.UUID(bytes_le=blob[formsets + first_entry + 20:formsets + first_entry + 36]),
                         uuid.UUID("7B59104A-C00D-4158-87FF-F04D6396A915"))

    def test_bad_prebuilt_records_name_the_line(self):
        cases = [("formset nonsense\n", 1, "cannot read"),
                 (f"control {self.control(6, 1, 1)}\ncontrol 00\n", 2, "fewer than its 64-byte header"),
                 ("variable 9 00\n", 1, "leaves a gap")]
        for records, line, text in cases:
            result, _ = self.build_prebuilt(records)
            self.assertNotEqual(result.returncode, 0, records)
            self.assertIn(f"records.txt:{line}: ", result.stderr)
            self.assertIn(text, result.stderr)

    def expect_error(self, source, line, text):
        result, _ = self.build(source)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"test.setup:{line}: ", result.stderr)
        self.assertIn(text, result.stderr)

    def test_bad_sources_name_the_line_and_the_reason(self):
        cases = [
            (SMALL + "[variable 2]\nname = Gap\nguid = EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9\n", 19,
             "where [variable 1] belongs"),
            (SMALL + "size = 7\n", 19, "size is already given at line 17"),
            (SMALL.replace("size = 459", "size = lots"), 17, "is not a number"),
            (SMALL.replace("size = 459", "colour = red"), 17, "has no field 'colour'"),
            (SMALL.replace("[control 0]", "[knob 0]"), 11, "unknown record kind 'knob'"),
            (SMALL.replace("controls = 0", "controls = 3"), 9, "lists control 3"),
            (SMALL.replace("name = Setup", "name = " + "N" * 40), 14, "more than 39 characters"),
            (SMALL + "[variable 1]\nname = Setup\nguid = EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9\n", 19,
             "is already [variable 0]"),
            (SMALL.replace("guid = EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "guid = not-a-guid"), 16, "is not a GUID"),
            ("size = 1\n", 1, "a value before the first record"),
        ]
        for source, line, text in cases:
            with self.subTest(text=text):
                self.expect_error(source, line, text)

    def test_variables_that_launch_become_records_of_the_guid_list(self):
        result, blob = self.build(SMALL, """
variables:
  - {name: Plain, guid: 11111111-2222-3333-4444-555555555555, fields: []}
  - name: Shell
    guid: C57AD6B7-0515-40A8-9D21-551652854E37
    size: 2
    launch: {file: true, paths: ['\\a.efi', '\\EFI\\b.efi']}
  - name: FileOnly
    guid: 66666666-2222-3333-4444-555555555555
    launch: {file: true}
""")
        self.assertEqual(result.returncode, 0, result.stderr)
        guids = offsets(blob)[5]
        count = struct.unpack_from("<I", blob, guids)[0]
        self.assertEqual(count, 2, "only the variables that launch")
        records = []
        for i in range(count):
            at = guids + struct.unpack_from("<I", blob, guids + 4 + 4 * i)[0]
            name = blob[at + 16:at + 96].decode("utf-16-le").split("\0")[0]
            flags, = struct.unpack_from("<I", blob, at + 104)
            tail = blob[at + 128:at + 200].decode("utf-16-le", "replace").split("\0")[0]
            records.append((uuid.UUID(bytes_le=blob[at:at + 16]), name, flags, tail if flags & 4 else ""))
        self.assertEqual(records, [
            (uuid.UUID("C57AD6B7-0515-40A8-9D21-551652854E37"), "Shell", 6, "\\a.efi|\\EFI\\b.efi"),
            (uuid.UUID("66666666-2222-3333-4444-555555555555"), "FileOnly", 2, ""),
        ])

    def test_a_bad_launch_names_the_variable(self):
        cases = [
            ("launch: {}", "neither the file nor a path"),
            ("launch: {file: true, paths: ['a|b']}", "without '|'"),
            ("launch: {colour: red}", "'file' and 'paths' only"),
            ("launch: {paths: ['']}", "non-empty texts"),
        ]
        for launch, text in cases:
            with self.subTest(text=text):
                result, _ = self.build(
                    SMALL, f"variables:\n  - name: Bad\n    guid: 11111111-2222-3333-4444-555555555555\n    {launch}\n")
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("variable Bad: ", result.stderr)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    unittest.main()
