"""The string compiler: packages and ids from good files, file:line:reason for bad ones."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "strings", "build_strings.py")
LANGUAGES = ["en-US", "fr-FR", "zh-cht", "chs", "ja-JP", "de-DE", "es-ES", "ru-RU", "ko-KR"]

MASTER = """msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"

#. id: 1
msgctxt "STR_LANGUAGE_NAME"
msgid "English"
msgstr "English"

#. id: 4
msgctxt "STR_VERSION_LINE"
msgid "Version %x"
msgstr "Version %x"
"""


def translation(name, version="Version %x"):
    return f"""msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"

msgctxt "STR_LANGUAGE_NAME"
msgid "English"
msgstr "{name}"

msgctxt "STR_VERSION_LINE"
msgid "Version %x"
msgstr "{version}"
"""


class BuildStringsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.files = {"en-US": MASTER}
        for language in LANGUAGES[1:]:
            self.files[language] = translation(language.upper())
        self.files["fr-FR"] = translation("Français", "Version %x (fr)")

    def tearDown(self):
        self.folder.cleanup()

    def run_tool(self):
        paths = []
        for language, text in self.files.items():
            path = os.path.join(self.folder.name, f"{language}.po")
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            paths.append(path)
        output = os.path.join(self.folder.name, "strings.hpk")
        header = os.path.join(self.folder.name, "ids.h")
        result = subprocess.run([sys.executable, TOOL, "--output", output, "--header", header, *paths],
                                capture_output=True, text=True)
        return result, output, header

    def packages(self, output):
        with open(output, "rb") as data:
            blob = data.read()
        length = struct.unpack_from("<I", blob, 16)[0]
        self.assertEqual(length, len(blob))
        at, found = 20, {}
        while at < len(blob):
            word = struct.unpack_from("<I", blob, at)[0]
            size, kind = word & 0xFFFFFF, word >> 24
            if kind == 0xDF:
                break
            self.assertEqual(kind, 0x04)
            header_size = struct.unpack_from("<I", blob, at + 4)[0]
            language = blob[at + 46:at + header_size - 1].decode()
            found[language] = blob[at + header_size:at + size]
            at += size
        return found

    def test_builds_nine_packages_english_first_defining_every_id(self):
        result, output, header = self.run_tool()
        self.assertEqual(result.returncode, 0, result.stderr)
        packages = self.packages(output)
        self.assertEqual(list(packages), LANGUAGES)
        english = packages["en-US"]
        self.assertEqual(english[0], 0x14)
        # Ids 2 and 3 are not defined: empty strings, and no skip block.
        self.assertIn("English".encode("utf-16-le") + b"\0\0" + bytes([0x14, 0, 0, 0x14, 0, 0, 0x14]), english)
        self.assertTrue(english.endswith(b"\0"))
        self.assertIn("DE-DE".encode("utf-16-le"), packages["de-DE"])
        self.assertIn("Version %x (fr)".encode("utf-16-le"), packages["fr-FR"])
        with open(header) as ids:
            self.assertIn("constexpr EFI_STRING_ID STR_VERSION_LINE = 4;", ids.read())

    def expect_error(self, text):
        result, _, _ = self.run_tool()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(text, result.stderr)
        return result.stderr

    def test_a_missing_id_names_the_file_and_line(self):
        self.files["en-US"] = MASTER.replace("#. id: 4\n", "")
        message = self.expect_error("needs exactly one '#. id: N' comment")
        self.assertRegex(message, r"en-US\.po:\d+:")

    def test_duplicate_ids_and_names_are_refused(self):
        self.files["en-US"] = MASTER.replace("id: 4", "id: 1")
        self.expect_error("string id 1 is already STR_LANGUAGE_NAME")
        self.files["en-US"] = MASTER + '\n#. id: 9\nmsgctxt "STR_VERSION_LINE"\nmsgid "x"\nmsgstr "x"\n'
        self.expect_error("already defined at line")

    def test_a_stale_or_unknown_translation_is_refused(self):
        self.files["ru-RU"] = translation("Русский").replace('msgid "Version %x"', 'msgid "Old %x"')
        self.expect_error("ru-RU.po:")
        self.files["ru-RU"] = translation("Русский") + '\nmsgctxt "STR_NEW"\nmsgid "New"\nmsgstr "Новый"\n'
        self.expect_error("STR_NEW is not defined in en-US.po")

    def test_every_string_must_be_translated_with_the_english_conversions(self):
        cases = [
            ("empty", translation("Deutsch", ""), "de-DE.po:9: STR_VERSION_LINE: not translated"),
            ("absent", translation("Deutsch").split('msgctxt "STR_VERSION_LINE"')[0],
             "de-DE.po:1: STR_VERSION_LINE (id 4) has no translation"),
            ("dropped", translation("Deutsch", "Version"), "conversions (none) differ from the English ones (%x)"),
            ("changed", translation("Deutsch", "Version %d"), "conversions (%d) differ from the English ones (%x)"),
            ("reordered", None, "conversions (%d %s) differ from the English ones (%s %d)"),
            ("lone percent", translation("Deutsch", "Version %x zu 50 % durch"), "(%x % d) differ"),
        ]
        for label, text, message in cases:
            with self.subTest(label):
                self.tearDown()
                self.setUp()
                if text is None:
                    self.files["en-US"] = MASTER.replace("Version %x", "Version %s of %d")
                    for language in LANGUAGES[1:]:
                        self.files[language] = translation(language, "Version %s of %d").replace(
                            'msgid "Version %x"', 'msgid "Version %s of %d"')
                    self.files["de-DE"] = self.files["de-DE"].replace('msgstr "Version %s of %d"',
                                                                      'msgstr "Version %d von %s"')
                else:
                    self.files["de-DE"] = text
                self.expect_error(message)

    def test_literal_percent_signs_and_empty_slots_need_no_conversion(self):
        self.files["en-US"] = MASTER.replace("Version %x", "Version %x at 100%%") + (
            '\n#. id: 5\nmsgctxt "STR_SLOT"\nmsgid ""\nmsgstr ""\n')
        for language in LANGUAGES[1:]:
            self.files[language] = translation(language, "Version %x à 100%%").replace(
                'msgid "Version %x"', 'msgid "Version %x at 100%%"')
        result, output, _ = self.run_tool()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Version %x à 100%%".encode("utf-16-le"), self.packages(output)["ru-RU"])

    def test_a_missing_language_is_refused(self):
        del self.files["ko-KR"]
        self.expect_error("no string file for ko-KR")

    def test_characters_outside_ucs2_are_refused(self):
        self.files["ja-JP"] = translation("\U0001F600")
        self.expect_error("outside UCS-2")


if __name__ == "__main__":
    unittest.main()
