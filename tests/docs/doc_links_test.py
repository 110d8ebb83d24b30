#!/usr/bin/env python3
"""The documents check on small trees: links, named sections, paths in
backticks and the two documents' sizes."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_links  # noqa: E402

# A small repository: the sources the documents below may name.
TREE = {
    "README.md": "# Intro\n",
    "CONTRIBUTING.md": "# Contributing\n",
    "bench/README.md": "# Bench\n",
    "docs/ARCHITECTURE.md": "# Architecture\n\n## Layers\n",
    "docs/ADMIN.md": "# Admin\n\n## Windows\n\n## Record files (`engine/data/`)\n\n```\n## Not a heading\n```\n",
    "engine/index/IdxFile.h": "",
    "engine/index/IdxFile.cpp": "",
    "engine/data/DataFile.h": "",
    "dataset/engine/TQELDatabase.h": "",
    "tests/installer/helpers/unload.cpp": "",
    "scripts/install-site": "",
}


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def faults_of(doc, text, extra=None):
    """The faults the check finds in the tree with `doc` holding `text`."""
    with tempfile.TemporaryDirectory() as root:
        files = dict(TREE)
        files.update(extra or {})
        files[doc] = text
        make_tree(root, files)
        return doc_links.check(root)


class DocLinksTest(unittest.TestCase):
    def test_links(self):
        cases = [
            # (document, text, fault expected)
            ("README.md", "[admin](docs/ADMIN.md)", False),
            ("README.md", "[notes](docs/)", False),
            ("README.md", "[admin](docs/ADMIN.md#windows)", False),
            ("README.md", "[web](https://example.org/x.md)", False),
            ("README.md", "[here](#intro)", False),
            ("README.md", "[admin](docs/ADMN.md)", True),
            ("README.md", "[notes](docs/subsystems/)", True),
            ("docs/ENGINE.md", "[contributing](../CONTRIBUTING.md)", False),
            ("docs/ENGINE.md", "[contributing](CONTRIBUTING.md)", True),
            ("docs/sub/x.md", "[bench](../../bench/README.md)", False),
            ("docs/sub/x.md", "[bench](../bench/README.md)", True),
            ("bench/README.md", "[admin](../docs/ADMIN.md)", False),
            ("bench/README.md", "[admin](docs/ADMIN.md)", True),
            # A link inside a code block is text.
            ("README.md", "```\n[admin](docs/ADMN.md)\n```", False),
        ]
        for doc, text, fault in cases:
            with self.subTest(doc=doc, text=text):
                found = faults_of(doc, text)
                self.assertEqual(bool(found), fault, found)
                if fault:
                    self.assertTrue(found[0].startswith(doc + ":"), found)

    def test_sections_named_after_a_link(self):
        cases = [
            ('[ADMIN.md](docs/ADMIN.md), "Windows"', False),
            ('([docs/ADMIN.md](docs/ADMIN.md),\n"Windows")', False),
            ('[ADMIN.md](docs/ADMIN.md) ("Windows")', False),
            ('[ADMIN.md](docs/ADMIN.md), "Record files"', False),
            ('[ADMIN.md](docs/ADMIN.md), "Record files (`engine/data/`)"', False),
            ('[ADMIN.md](docs/ADMIN.md), "Window"', True),
            ('[ADMIN.md](docs/ADMIN.md), "Not a heading"', True),
            ('[ADMIN.md](docs/ADMIN.md), "Record\n  files"', False),
            # Only a quote right after the link names a section.
            ('[ADMIN.md](docs/ADMIN.md) says "anything"', False),
        ]
        for text, fault in cases:
            with self.subTest(text=text):
                found = faults_of("README.md", text)
                self.assertEqual(bool(found), fault, found)

    def test_paths_in_backticks(self):
        cases = [
            ("`engine/index/IdxFile.h`", False),
            ("`engine/index/IdxFile.hpp`", True),
            ("`engine/index/`", False),
            ("`engine/idx/`", True),
            ("`scripts/install-site`", False),
            ("`scripts/install-side`", True),
            ("`scripts/`", False),
            ("`script/`", True),
            # A short path is the tail of an existing one.
            ("`index/IdxFile.h`", False),
            ("`index/IdxFiles.h`", True),
            ("`engine/TQELDatabase.h`", False),
            ("`index/`", False),
            ("`cache/`", True),
            # A class named without its ending, a program built from a folder.
            ("`engine/index/IdxFile`", False),
            ("`engine/cache/cIdxCache`", True),
            ("`tests/installer/helpers/tarnwick_unload`", False),
            ("`tests/patcher/helpers/x`", True),
            ("`helpers/unload_host`", False),
            ("`engine/index/Gone`", True),  # a class: its folder is no test folder
            # Not repository paths: the system's data, build trees, the machine.
            ("`Kelmor/FILELIST.TXT`", False),
            ("`SETUP1/SETUP`", False),
            ("`build/demo/platform`", False),
            ("`build-bench/x.json`", False),
            ("`build/test-output/forms/`", False),
            ("`/etc/qelmont`", False),
            ("`~/.config/qelmont`", False),
            ("`<prefix>/program/`", False),
            ("`IdxFile.h`", False),
            ("`cmake --install build --prefix <prefix>`", False),
            # A span of code may run over a line break, and a path must not.
            ("`engine/index/\n  IdxFile.h`", True),
            ("`engine/index/IdxFile.h and\nengine/gone.h`", False),  # text, not a path
            ("`cd build &&\n  ls engine/gone.h`", False),
            # Inside a code block nothing is checked.
            ("\n```\n`engine/gone.h`\n```\n", False),
        ]
        for text, fault in cases:
            with self.subTest(text=text):
                found = faults_of("docs/ENGINE.md", "Text " + text + " here.\n")
                self.assertEqual(bool(found), fault, found)

    def test_make_targets(self):
        makefile = (".PHONY: all deps build test demo sanitize sanitize-env\n"
                    "all: build\ndeps:\n\t./x\nbuild: deps\n\tx\ntest: build\ndemo: build\n"
                    "sanitize: deps\nsanitize-env:\n\t@echo\nVAR := 1\nhelper.o:\n")
        named = "`make test`, `make demo`, `make sanitize JOBS=6`, `env $(make -s -C .. sanitize-env) x`"
        cases = [
            # (document, text, faults expected: the words each names)
            ("CONTRIBUTING.md", named + ", `make build`", []),
            ("CONTRIBUTING.md", named + ", `make build`, `make tests`", ["`make tests`"]),
            ("CONTRIBUTING.md", named + ", `make JOBS=4 build`", []),
            # A target no document of the three names is a fault of the Makefile.
            ("CONTRIBUTING.md", named, ["target build"]),
            ("docs/ADMIN.md", "`make build`", ["target test", "target demo", "target sanitize ",
                                               "target sanitize-env", "target build"]),
            # Other documents are checked against the Makefile too.
            ("docs/ENGINE.md", "`make bench`", ["`make bench`", "target build"]),
        ]
        for doc, text, expected in cases:
            with self.subTest(doc=doc, text=text):
                extra = {"Makefile": makefile}
                if doc != "CONTRIBUTING.md":
                    extra["CONTRIBUTING.md"] = named if doc != "docs/ADMIN.md" else ""
                found = faults_of(doc, text + "\n", extra)
                for word in expected:
                    self.assertTrue(any(word in f for f in found), (word, found))
                if not expected:
                    self.assertEqual(found, [])
                if doc == "CONTRIBUTING.md":
                    self.assertEqual(len(found), len(expected), found)

    def test_the_line_of_a_fault(self):
        found = faults_of("docs/ENGINE.md", "one\n\n```\nx\n```\n[a](gone.md) and `engine/gone.h`\n")
        self.assertEqual(sorted(f.split(":")[1] for f in found), ["6", "6"], found)

    def test_build_trees_are_not_the_repository(self):
        # A build tree inside the clone holds made files: they do not make a
        # stale path of the documents true.
        extra = {"build/CMakeCache.txt": "", "build/engine/gone.h": ""}
        found = faults_of("docs/ENGINE.md", "`engine/gone.h` and `gone.h`\n", extra)
        self.assertEqual(len(found), 1, found)
        self.assertIn("`engine/gone.h`", found[0])

    def test_sizes(self):
        cases = [
            ("README.md", doc_links.README_LINES, False),
            ("README.md", doc_links.README_LINES + 1, True),
            ("docs/ARCHITECTURE.md", doc_links.ARCHITECTURE_LINES, False),
            ("docs/ARCHITECTURE.md", doc_links.ARCHITECTURE_LINES + 1, True),
        ]
        for doc, lines, fault in cases:
            with self.subTest(doc=doc, lines=lines):
                found = faults_of(doc, "# Title\n" + "text\n" * (lines - 1))
                self.assertEqual(bool(found), fault, found)
                if fault:
                    self.assertIn("%d lines" % lines, found[0])


if __name__ == "__main__":
    unittest.main()
