#!/usr/bin/env python3
"""Checks the order in which the source folders may include each other.

Reads every #include (and every forward declaration of a class) in the
source folders and reports each one that breaks the house's order, which
docs/ARCHITECTURE.md ("Layers") states:

  - operating-system and library headers (POSIX, Linux, curl, libzip,
    OpenSSL, xxHash, xcb, ...) only in platform/;
  - Qt only in platform/qt/, the form toolkit and the window folders named
    in QT_FOLDERS;
  - the layers platform < core < engine < proxy, dataset < the form toolkit
    < the updater's library < the programs (menu, installer, patcher),
    which include nothing of each other (the menu finishes an interrupted
    self-update at its start with the updater's journal); the libraries' C interface headers (include/)
    stand below them all but platform/ and include nothing of the house;
    above the engine only its C interface header reaches it;
  - inside the engine, the folders in ENGINE_ORDER, and inside the patcher
    those in PATCHER_ORDER: a folder includes only folders below it.

Usage: include_order.py <source root>. Exit status 0 when every include is
in order, 1 with one line per fault otherwise. The faults known today are
listed in KNOWN_EXCEPTIONS, each with the reason it is still there; an
entry that no longer occurs is a fault too, so the list only shrinks.
"""

import os
import re
import sys

SOURCE_FOLDERS = ["include", "platform", "core", "engine", "proxy", "dataset", "forms", "menu", "installer",
                  "patcher", "updater"]

# Rank of each layer; a layer includes only lower ranks (and itself).
# proxy and dataset share a rank and include nothing of each other.
LAYER_RANK = {
    "platform": 0,
    "core": 1,
    "engine": 2,
    "proxy": 3,
    "dataset": 3,
    "toolkit": 4,
    # The updater (Tolvane and its library qel_updater): the menu finishes
    # an interrupted update with its journal (updater/update_journal.h).
    "updater": 5,
    "menu": 6,
    "installer": 6,
    "patcher": 6,
}

# The form toolkit: a library of its own (qel_forms) that the menu and the
# patcher link.
TOOLKIT = "forms"

# The C interface headers of the engine, the installer and the patcher (with
# the lists of their export names), in the top-level folder include/: plain
# C, including nothing of the house but their own library's other header;
# every layer but platform/ may include them. A file of include/ that is not
# listed here is a fault.
API_HEADERS = {
    "include/vornix32.h": "engine",
    "include/export.h": "engine",
    "include/tarnwick.h": "installer",
    "include/tarnwick_exports.h": "installer",
    "include/mendra32.h": "patcher",
    "include/mendra32_exports.h": "patcher",
}

# Folders that may include Qt besides platform/qt and the toolkit: windows,
# dialogs and the programs' Qt start-up.
QT_FOLDERS = [
    "platform/qt",
    TOOLKIT,
    "menu/program",  # the menu's main(): the QApplication
    "menu/window",  # the main window
    "menu/ui",  # button images, icons, the news window
    "menu/tariff",  # the tariff year dialog
    "menu/translate",  # translation of a window's texts
    "installer/progress",  # the installer library's progress window
    "patcher/progress",  # the patcher's progress window
]

# The engine's folders from the bottom up; a folder includes only folders
# of a lower rank (same rank: neither includes the other).
ENGINE_ORDER = {
    "base": 0,
    "containers": 0,
    "keys": 0,
    "io": 1,
    "net": 1,
    "cache": 2,  # the caches read through the file layer
    "locking": 3,
    "index": 4,
    "filters": 5,
    "data": 6,
    "linked": 7,
    "tasks": 7,
    "exports": 8,
    "api": 8,  # the binder of the exports' table
    "library": 9,
    "check": 10,
}

# The patcher's folders from the bottom up: the script parser and its types
# at the bottom, the run above the files it works on, the exports on top.
PATCHER_ORDER = {
    "report": 0,
    "script": 1,
    "records": 2,
    "bookkeeping": 3,
    "replacement": 4,
    "files": 5,
    "worker": 6,
    "fields": 7,
    "actions": 8,
    "run": 9,
    "progress": 10,
    "exports": 11,
    "library": 12,
}

# Known faults, (including file, included file): each still there because a
# move is pending. Remove an entry when its move lands; the check reports an
# entry that no longer occurs.
KNOWN_EXCEPTIONS = {
    # OS calls made outside the platform layer. Pending: the updater's and
    # the loader's file checks behind platform/ functions.
    ("menu/loader/DataLoaderOptions.cpp", "<errno.h>"),
    ("menu/loader/DataLoaderOptions.cpp", "<unistd.h>"),
    ("updater/UpdateItemTarget.cpp", "<sys/stat.h>"),
    # A script's record filter tests the worker's current input record
    # (doesMatch), so the parser's folder knows the run's worker.
    ("patcher/script/cQELPatchFilter.cpp", "patcher/worker/cPatchFileWorker.h"),
    ("patcher/script/cQELPatchFilter.h", "patcher/worker/cPatchFileWorker.h"),
}

# Headers of the C and C++ standard libraries and of the compiler, allowed
# everywhere.
C_HEADERS = set(
    "assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h "
    "signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h "
    "string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h cxxabi.h".split())
# C headers whose use above the platform layer is an OS call all the same.
OS_C_HEADERS = {"errno.h", "signal.h"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FORWARD_RE = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;")
DEFINITION_RE = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::[^:]|\{|$)")


def header_kind(name):
    """'qt', 'os' or 'std' for the name inside an #include <...>."""
    if re.match(r"^Q[A-Za-z]+$", name) or name.startswith("Qt") or name == "qdrawutil.h":
        return "qt"
    if name in OS_C_HEADERS:
        return "os"
    if name in C_HEADERS or ("." not in name and "/" not in name):
        return "std"
    return "os"


def in_folder(path, folder):
    return path == folder or path.startswith(folder + "/")


def unit_of(path):
    """(layer, inner folder) of a path below the source root."""
    if in_folder(path, "include"):
        return ("api", API_HEADERS.get(path, path))
    if in_folder(path, TOOLKIT):
        return ("toolkit", "")
    parts = path.split("/")
    inner = parts[1] if len(parts) > 2 else ""
    return (parts[0], inner)


def include_fault(source, target):
    """Why the file `source` may not include the project file `target`, or None."""
    (s_layer, s_inner), (t_layer, t_inner) = unit_of(source), unit_of(target)
    if t_layer == "api":
        if s_layer == "api":
            return None if s_inner == t_inner else "one library's C interface header includes another's"
        if s_layer == "platform":
            return "platform/ includes a library's C interface header"
        return None
    if s_layer == "api":
        return "a C interface header includes the house's code"
    if s_layer != t_layer:
        if t_layer == "engine":
            return "%s reaches the engine other than through its C interface header" % s_layer
        if LAYER_RANK[t_layer] >= LAYER_RANK[s_layer]:
            return "%s includes %s, not below it" % (s_layer, t_layer)
        return None
    order = {"engine": ENGINE_ORDER, "patcher": PATCHER_ORDER}.get(s_layer)
    if order and s_inner != t_inner and s_inner in order and t_inner in order:
        if order[t_inner] >= order[s_inner]:
            return "%s/%s includes %s/%s, not below it" % (s_layer, s_inner, t_layer, t_inner)
    return None


def system_fault(source, name):
    """Why the file `source` may not include the system header <name>, or None."""
    kind = header_kind(name)
    if kind == "os" and not in_folder(source, "platform"):
        return "an operating-system or library header outside platform/"
    if kind == "qt" and not any(in_folder(source, f) for f in QT_FOLDERS):
        return "a Qt header outside platform/qt, the toolkit and the window folders"
    return None


def source_files(root):
    for top in SOURCE_FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".h", ".hpp", ".c", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_lines(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def class_definitions(root, files):
    """Class name -> the one header that defines it (names defined in more
    than one header are left out: a forward declaration cannot say which)."""
    defined = {}
    for path in files:
        if not path.endswith((".h", ".hpp")):
            continue
        for line in read_lines(root, path):
            if FORWARD_RE.match(line):
                continue
            m = DEFINITION_RE.match(line)
            if m:
                defined.setdefault(m.group(1), set()).add(path)
    return {name: paths.pop() for name, paths in defined.items() if len(paths) == 1}


def resolve(root, source, name):
    """The project file an #include "name" in `source` means, or None."""
    if os.path.isfile(os.path.join(root, name)) and name.split("/")[0] in SOURCE_FOLDERS:
        return name
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return None


def faults(root):
    """Every include out of order: a list of (source, target, reason)."""
    files = list(source_files(root))
    definitions = class_definitions(root, files)
    found = [(path, path, "a header in include/ that API_HEADERS does not list")
             for path in files if in_folder(path, "include") and path not in API_HEADERS]
    for source in files:
        for line in read_lines(root, source):
            m = INCLUDE_RE.match(line)
            if m:
                bracket, name = m.groups()
                if bracket == "<":
                    why = system_fault(source, name)
                    if why:
                        found.append((source, "<%s>" % name, why))
                    continue
                target = resolve(root, source, name)
                why = target and include_fault(source, target)
                if why:
                    found.append((source, target, why))
                continue
            m = FORWARD_RE.match(line)
            if m and m.group(1) in definitions:
                target = definitions[m.group(1)]
                why = include_fault(source, target)
                if why:
                    found.append((source, target, "class %s declared: %s" % (m.group(1), why)))
    return found


def check(root, exceptions):
    """The report's lines: faults not excepted, and exceptions that no longer occur."""
    found = faults(root)
    lines = ["%s: %s: %s" % f for f in found if (f[0], f[1]) not in exceptions]
    occurring = {(f[0], f[1]) for f in found}
    for source, target in sorted(exceptions - occurring):
        lines.append("%s: %s: listed as a known exception but no longer occurs; remove it from the list"
                     % (source, target))
    return lines


def main(argv):
    if len(argv) != 2:
        print("usage: include_order.py <source root>", file=sys.stderr)
        return 2
    lines = check(argv[1], KNOWN_EXCEPTIONS)
    for line in lines:
        print(line)
    if lines:
        print("%d include(s) out of order; docs/ARCHITECTURE.md (\"Layers\") gives the order." % len(lines))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
