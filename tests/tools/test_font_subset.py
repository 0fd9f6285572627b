"""The font subset: the characters of the string files are kept, and one that the face lacks stops
the build with file:line:reason."""

import os
import subprocess
import sys
import tempfile
import unittest

from fontTools import ttLib

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "font_subset", "font_subset.py")
FONT = os.environ.get("VEXA_FONT_SOURCE", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")

PO = """msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"

msgctxt "STR_SAVE"
msgid "Save"
msgstr "{text}"
"""


@unittest.skipUnless(os.path.exists(FONT), "the front-end face is not installed")
class FontSubsetTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_tool(self, po_text, plain_text="Menu\n"):
        po = os.path.join(self.folder.name, "xx.po")
        plain = os.path.join(self.folder.name, "forms.yaml")
        with open(po, "w", encoding="utf-8") as out:
            out.write(PO.format(text=po_text))
        with open(plain, "w", encoding="utf-8") as out:
            out.write(plain_text)
        output = os.path.join(self.folder.name, "out.ttf")
        result = subprocess.run([sys.executable, TOOL, "--font", FONT, "--output", output, "--po", po,
                                 "--text", plain], capture_output=True, text=True)
        return result, output

    def test_keeps_the_characters_of_every_language(self):
        result, output = self.run_tool("保存 저장 Сохранить", "- en: Exit\n  ja-JP: 終了\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        kept = ttLib.TTFont(output).getBestCmap()
        for character in "保저장Сс終了\u2191":
            self.assertIn(ord(character), kept, character)

    def test_a_character_that_the_face_lacks_names_file_and_line(self):
        for label, po_text, plain_text, message in [
                ("in a string file", "บันทึก", "Menu\n", "xx.po:5: the front-end font has no glyph for 'บ' (U+0E1A)"),
                ("in a forms text", "Enregistrer", "- en: Exit\n  he: יציאה\n", "forms.yaml:2: the front-end font"),
        ]:
            with self.subTest(label):
                result, _ = self.run_tool(po_text, plain_text)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
