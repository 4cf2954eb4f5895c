#!/usr/bin/python3
"""Runs tools/include_graph.py over small planted trees: each forbidden include fails it, naming
the file that makes it, and the includes the layering allows pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "include_graph.py")

# Every folder gets one header, so any include between them resolves.
FOLDERS = ("Source/common", "Source/platform", "Source/dsp/common", "Source/dsp", "Source/kit",
           "Source/tuner", "Source/presets", "Source/processor", "Source/presetbar", "Source/pages",
           "Source/editor", "Standalone")


def header(folder):
    return folder.split("/")[-1].capitalize() + ".h"


def run_on(includes, extra_folder=None):
    """A tree where each (from folder, to folder) pair is one include; the checker's exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        for folder in FOLDERS + ((extra_folder,) if extra_folder else ()):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, folder, header(folder)), "w", encoding="utf-8") as f:
                f.write("#pragma once\n")
        for number, (source, target) in enumerate(includes):
            target_path = target[len("Source/"):] if target.startswith("Source/") else target
            with open(os.path.join(root, source, f"Uses{number}.cpp"), "w", encoding="utf-8") as f:
                f.write(f'#include "{target_path}/{header(target)}"\n')
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


class IncludeLayering(unittest.TestCase):
    def test_forbidden_includes_fail_and_name_the_file(self):
        cases = [
            ("Source/presets", "Source/kit"),        # presets hold no interface code
            ("Source/presets", "Source/tuner"),
            ("Standalone", "Source/editor"),         # the standalone program never names the editor
            ("Source/kit", "Source/dsp"),            # the kit includes only common and platform
            ("Source/kit", "Source/dsp/common"),
            ("Source/dsp/common", "Source/dsp"),     # upward, one step
            ("Source/dsp", "Source/processor"),
            ("Source/common", "Source/platform"),
            ("Source/processor", "Source/pages"),    # only the editor may be named upward
            ("Source/pages", "Source/editor"),
            ("Source/tuner", "Source/presets"),
            ("Source/editor", "Standalone"),
        ]
        for source, target in cases:
            with self.subTest(f"{source} -> {target}"):
                code, output = run_on([(source, target)])
                self.assertEqual(code, 1, output)
                self.assertIn("layering broken", output)
                self.assertIn(os.path.join(source, "Uses0.cpp"), output)

    def test_the_includes_the_layering_allows_pass(self):
        allowed = [
            ("Source/processor", "Source/editor"),   # a processor creates its editor
            ("Source/editor", "Source/pages"),
            ("Source/editor", "Source/presetbar"),
            ("Source/editor", "Source/tuner"),
            ("Source/pages", "Source/processor"),
            ("Source/presetbar", "Source/presets"),
            ("Source/presets", "Source/platform"),
            ("Source/processor", "Source/tuner"),
            ("Source/tuner", "Source/kit"),
            ("Source/kit", "Source/platform"),
            ("Source/dsp", "Source/dsp/common"),
            ("Standalone", "Source/processor"),
            ("Standalone", "Source/kit"),
        ]
        code, output = run_on(allowed)
        self.assertEqual(code, 0, output)
        self.assertIn("layering kept", output)

    def test_a_folder_outside_the_layering_fails(self):
        code, output = run_on([], extra_folder="Source/gadgets")
        self.assertEqual(code, 1, output)
        self.assertIn("folder gadgets has no place in the layering", output)


if __name__ == "__main__":
    unittest.main()
