"""The form compiler's translations: nine string packages from a source and its translations file,
and file:line:reason when a text, a language or a conversion is missing."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "forms", "formc.py")
LANGUAGES = ["en-US", "fr-FR", "zh-cht", "chs", "ja-JP", "de-DE", "es-ES", "ru-RU", "ko-KR"]

SOURCE = """formset:
  name: demo
  guid: 5A0E3C11-2B7D-4E8F-9C16-0D4B7A2E91F3
  translations: demo.translations.yaml
  title: Demo
variables:
  - name: Pairs
    kind: name-value
    id: 1
    guid: 1E5C7A93-4D20-4B8E-A6F1-72C9D03B5E48
    fields:
      - {name: Speed, type: u16}
forms:
  - id: 1
    title: Demo
    items:
      - numeric: true
        var: Pairs.Speed
        prompt: Fan at %d%%
"""


def entry(english, text_of=lambda language: f"{language}: {{}}"):
    lines = [f'- en: "{english}"']
    for language in LANGUAGES[1:]:
        text = text_of(language)
        if text is not None:
            lines.append(f'  {language}: "{text.format(english)}"')
    return "\n".join(lines) + "\n"


TRANSLATED = {"English": lambda language: language, "Standard Defaults": None, "Manufacturing Defaults": None,
              "Demo": None, "Fan at %d%%": lambda language: "[" + language + "] %d%%"}


def translations(**changes):
    texts = dict(TRANSLATED)
    texts.update(changes)
    return "".join(entry(english, (lambda language, f=f: f(language)) if f else (lambda language: f"{language} {{}}"))
                   for english, f in texts.items() if f != "drop")


class FormTranslationsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.source = os.path.join(self.folder.name, "demo.forms.yaml")
        self.translations = os.path.join(self.folder.name, "demo.translations.yaml")

    def run_tool(self, source=SOURCE, translated=None):
        with open(self.source, "w", encoding="utf-8") as out:
            out.write(source)
        with open(self.translations, "w", encoding="utf-8") as out:
            out.write(translations() if translated is None else translated)
        header = os.path.join(self.folder.name, "demo_forms.h")
        return subprocess.run([sys.executable, TOOL, self.source, "--header", header], capture_output=True,
                              text=True), header

    def string_packages(self, header):
        with open(header, encoding="utf-8") as text:
            body = text.read().split("DEMO_PACKAGE_LIST[] = {")[1].split("};")[0]
        blob = bytes(int(b, 16) for b in body.replace("\n", "").split(",") if b.strip())
        at, found = 20, {}
        while at < len(blob):
            word = struct.unpack_from("<I", blob, at)[0]
            size, kind = word & 0xFFFFFF, word >> 24
            if kind == 0x04:
                header_size = struct.unpack_from("<I", blob, at + 4)[0]
                found[blob[at + 46:at + header_size - 1].decode()] = blob[at + header_size:at + size]
            at += size
        return found

    def test_every_language_gets_its_texts_and_keys_stay_as_they_are(self):
        result, header = self.run_tool()
        self.assertEqual(result.returncode, 0, result.stderr)
        packages = self.string_packages(header)
        self.assertEqual(list(packages), LANGUAGES)
        self.assertIn("[ru-RU] %d%%".encode("utf-16-le"), packages["ru-RU"])
        self.assertIn("ko-KR".encode("utf-16-le") + b"\0\0", packages["ko-KR"], "string 1 names the language")
        for language in LANGUAGES:
            # The name/value field's name is the key by which the driver finds its value.
            self.assertIn(b"\0\0\x14" + "Speed".encode("utf-16-le") + b"\0\0", packages[language])

    def test_faults_name_the_file_and_line(self):
        cases = [
            ("a text without an entry", SOURCE, translations(Demo="drop"),
             "demo.forms.yaml:2: 'Demo' has no entry in demo.translations.yaml"),
            ("a language left out", SOURCE, translations(Demo=lambda language: None if language == "ja-JP" else "D"),
             "demo.translations.yaml:28: ja-JP of 'Demo': not translated"),
            ("a conversion lost", SOURCE, translations(**{"Fan at %d%%": lambda language: "Fan %%"}),
             "fr-FR of 'Fan at %d%%': its conversions (none) differ from the English ones (%d)"),
            ("an entry left over", SOURCE, translations() + entry("Gone"), "'Gone' is not a text of demo.forms.yaml"),
            ("a key translated", SOURCE, translations() + entry("Speed"), "'Speed' is not a text of demo.forms.yaml"),
            ("an unquoted No", SOURCE, translations().replace('es-ES: "es-ES Demo"', "es-ES: No"),
             "es-ES of 'Demo': quote the text"),
            ("an unknown language", SOURCE, translations().replace("ko-KR:", "ko:", 1), "'ko' is not one of the languages"),
            ("a varstore id given twice", SOURCE.replace("forms:\n", "  - name: Again\n    kind: name-value\n    id: 1\n"
                                                          "    guid: 1E5C7A93-4D20-4B8E-A6F1-72C9D03B5E49\n"
                                                          "    fields:\n      - {name: Other, type: u16}\nforms:\n"),
             None, "variable Again has the varstore id 0x1 of Pairs"),
            ("no translations file named", SOURCE.replace("  translations: demo.translations.yaml\n", ""), None,
             "demo.forms.yaml:2: the formset needs 'translations'"),
        ]
        for label, source, translated, message in cases:
            with self.subTest(label):
                result, _ = self.run_tool(source, translated)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
