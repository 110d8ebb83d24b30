#!/usr/bin/env python3
"""The include order check on small source trees: each case one include,
allowed or a fault; then the list of known exceptions."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_order  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


# Headers every case's include may name.
TARGETS = [
    "platform/file.h", "core/text/codec.h", "engine/base/Types.h", "engine/io/DosFile.h",
    "engine/cache/cIdxCache.h", "engine/locking/cLock.h", "engine/index/IdxFile.h", "engine/data/DataFile.h",
    "engine/tasks/Task.h", "engine/exports/Exports.h", "engine/api/export_table.h", "include/vornix32.h",
    "dataset/table/TQELDB.h",
    "proxy/VorxProxy.h", "forms/TQELEdit.h", "menu/loader/DataLoader.h", "menu/window/TFrmFolio.h",
    "installer/actions/Action.h", "include/mendra32_exports.h", "core/binding/FileUse.h", "patcher/script/PatchTypes.h",
    "patcher/worker/cPatchFileWorker.h", "updater/UpdateItem.h", "updater/update_journal.h",
]

# (including file, include line, fault expected).
CASES = [
    # Operating-system and library headers: platform/ only.
    ("platform/file.cpp", "#include <unistd.h>", False),
    ("platform/qt/widget.cpp", "#include <sys/stat.h>", False),
    ("core/text/codec.cpp", "#include <unistd.h>", True),
    ("engine/io/DosFile.cpp", "#include <sys/stat.h>", True),
    ("menu/loader/DataLoader.cpp", "#include <curl/curl.h>", True),
    ("dataset/table/TQELDB.cpp", "#include <errno.h>", True),
    ("core/text/codec.cpp", "#include <cerrno>", False),
    ("core/text/codec.cpp", "#include <stdint.h>", False),
    ("core/base/Persistent.cpp", "#include <cxxabi.h>", False),
    # Qt: platform/qt, the toolkit and the window folders.
    ("platform/qt/widget.cpp", "#include <QWidget>", False),
    ("forms/TQELEdit.cpp", "#include <QLineEdit>", False),
    ("menu/window/TFrmFolio.cpp", "#include <QShortcut>", False),
    ("menu/loader/DataLoader.cpp", "#include <QString>", True),
    ("dataset/table/TQELDB.cpp", "#include <QByteArray>", True),
    ("platform/file.cpp", "#include <QFile>", True),
    # The layers.
    ("engine/io/DosFile.cpp", '#include "core/text/codec.h"', False),
    ("core/text/codec.cpp", '#include "engine/base/Types.h"', True),
    ("platform/file.cpp", '#include "core/text/codec.h"', True),
    ("dataset/table/TQELDB.cpp", '#include "include/vornix32.h"', False),
    ("dataset/table/TQELDB.cpp", '#include "engine/api/export_table.h"', True),
    ("dataset/table/TQELDB.cpp", '#include "engine/index/IdxFile.h"', True),
    ("core/binding/FileUse.cpp", '#include "include/vornix32.h"', False),
    ("platform/file.cpp", '#include "include/vornix32.h"', True),
    ("proxy/VorxProxy.cpp", '#include "dataset/table/TQELDB.h"', True),
    ("menu/window/TFrmFolio.cpp", '#include "installer/actions/Action.h"', True),
    ("updater/UpdateItem.cpp", '#include "menu/loader/DataLoader.h"', True),
    ("menu/update/cUplifter.cpp", '#include "updater/update_journal.h"', False),
    ("updater/update_journal.cpp", '#include "forms/TQELEdit.h"', False),
    ("updater/update_journal.cpp", '#include "patcher/script/PatchTypes.h"', True),
    ("installer/actions/Action.cpp", '#include "include/mendra32_exports.h"', False),
    ("include/vornix32.h", '#include "core/text/codec.h"', True),
    ("include/mendra32_exports.h", '#include "include/vornix32.h"', True),
    # The toolkit: below the programs, above the dataset layer.
    ("menu/window/TFrmFolio.cpp", '#include "forms/TQELEdit.h"', False),
    ("patcher/worker/cPatchFileWorker.cpp", '#include "forms/TQELEdit.h"', False),
    ("dataset/table/TQELDB.cpp", '#include "forms/TQELEdit.h"', True),
    ("forms/TQELEdit.cpp", '#include "patcher/script/PatchTypes.h"', True),
    ("forms/TQELEdit.cpp", '#include "menu/loader/DataLoader.h"', True),
    ("forms/TQELEdit.cpp", '#include "dataset/table/TQELDB.h"', False),
    # The engine's inner order.
    ("engine/index/IdxFile.cpp", '#include "engine/locking/cLock.h"', False),
    ("engine/locking/cLock.cpp", '#include "engine/cache/cIdxCache.h"', False),
    ("engine/locking/cLock.cpp", '#include "engine/index/IdxFile.h"', True),
    ("engine/io/DosFile.cpp", '#include "engine/cache/cIdxCache.h"', True),
    ("engine/cache/cIdxCache.cpp", '#include "engine/io/DosFile.h"', False),
    ("engine/data/DataFile.cpp", '#include "engine/tasks/Task.h"', True),
    ("engine/exports/Exports.cpp", '#include "engine/tasks/Task.h"', False),
    ("engine/base/Types.cpp", '#include "engine/io/DosFile.h"', True),
    # The patcher's inner order.
    ("patcher/worker/cPatchFileWorker.cpp", '#include "patcher/script/PatchTypes.h"', False),
    ("patcher/script/PatchTypes.cpp", '#include "patcher/worker/cPatchFileWorker.h"', True),
]


class IncludeOrderTest(unittest.TestCase):
    def test_each_include(self):
        for source, line, fault in CASES:
            with self.subTest(source=source, line=line), tempfile.TemporaryDirectory() as root:
                files = {t: "#pragma once\n" for t in TARGETS}
                files[source] = "// A file.\n%s\n" % line
                make_tree(root, files)
                found = include_order.check(root, set())
                self.assertEqual(bool(found), fault, found)

    def test_forward_declaration_of_a_class_above(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "engine/index/cDtaFileCache.h": "#pragma once\nclass cDtaFileCache {\n};\n",
                "engine/locking/cLock.h": "#pragma once\nclass cDtaFileCache;\n",
                "engine/data/DataFile.h": "#pragma once\nclass cDtaFileCache;\n",
            })
            found = include_order.check(root, set())
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("engine/locking/cLock.h: engine/index/cDtaFileCache.h"), found)

    def test_include_beside_the_file(self):
        # The C interface headers name their own folder's header without the
        # path: the check resolves it beside the including file.
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"include/export.h": '#include "../core/a.h"\n', "core/a.h": "",
                             "include/vornix32.h": '#include "export.h"\n'})
            found = include_order.check(root, set())
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("include/export.h: core/a.h"), found)

    def test_unlisted_interface_header(self):
        # A header put into include/ without its library in API_HEADERS would
        # escape the check of what it includes.
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"include/vornix32.h": "", "include/stray.h": "",
                             "core/a.cpp": '#include "include/stray.h"\n'})
            found = include_order.check(root, set())
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("include/stray.h: include/stray.h: a header in include/"), found)

    def test_known_exceptions_only_shrink(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"engine/base/Types.h": "", "core/a.cpp": '#include "engine/base/Types.h"\n',
                             "core/b.cpp": "#include <unistd.h>\n"})
            excepted = {("core/a.cpp", "engine/base/Types.h")}
            self.assertEqual(len(include_order.check(root, set())), 2)
            found = include_order.check(root, excepted)
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("core/b.cpp: <unistd.h>"), found)
            # An exception whose include is gone is reported, so the list
            # cannot keep entries that no longer hold anything back.
            gone = excepted | {("core/c.cpp", "engine/base/Types.h")}
            found = include_order.check(root, gone)
            self.assertTrue(any("core/c.cpp" in f and "no longer occurs" in f for f in found), found)


if __name__ == "__main__":
    unittest.main()
