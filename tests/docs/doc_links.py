#!/usr/bin/env python3
"""Checks that the documents still point at what is there.

Reads README.md, CONTRIBUTING.md, bench/README.md and every docs/**/*.md and
reports:

  - a relative link [text](target) whose file or folder does not exist;
  - a section named in quotes right after a link to a document
    ([ADMIN.md](ADMIN.md), "Windows") that is no heading of that document;
  - a path in backticks that names a file or folder of the repository and
    is not there, or that a line break splits: one that starts with a top-level folder
    (`engine/index/IdxFile.h`, `scripts/`) must exist from the top; a
    shorter one (`index/IdxFile.h`, `exports/`) must be the tail of an
    existing path;
  - a `make <target>` in backticks whose target the Makefile lacks, and a
    target of the Makefile's .PHONY list that neither README.md,
    CONTRIBUTING.md nor docs/TESTING.md names (`make <target>`), but for the
    steps every other target runs (STEP_TARGETS);
  - README.md longer than README_LINES lines, docs/ARCHITECTURE.md longer
    than ARCHITECTURE_LINES: the newcomer reads them in an hour.

Text inside fenced code blocks is not checked (pictures and commands).

Usage: doc_links.py <source root>. Exit status 0 when all holds, 1 with one
line per fault otherwise.
"""

import os
import re
import sys

README_LINES = 400
ARCHITECTURE_LINES = 500

# Endings of files whose short paths (`index/IdxFile.h`) are checked against
# the tree; other short paths in backticks are names of the system's data
# (`Kelmor/FILELIST.TXT`, `SETUP1/SETUP`), not of the repository.
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp", ".py", ".cmake", ".map", ".supp", ".md", ".sh")

# Targets of the Makefile that are steps of the others, not run on their own.
STEP_TARGETS = {"all", "deps", "configure"}
# The documents that must name every other target.
TARGET_DOCUMENTS = ("README.md", "CONTRIBUTING.md", "docs/TESTING.md")

MAKE_RE = re.compile(r"(?:^|[\s(])make\s+((?:-\S+\s+(?:\.\.?\s+)?|[A-Z_]+=\S*\s+)*)([a-z][a-z0-9-]*)")
LINK_RE = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
SECTION_RE = re.compile(r'\[[^\]]*\]\(([^)\s]+\.md)\)[,:]?\s*\(?"([^"]+)"')
CODE_RE = re.compile(r"`((?:[^`\n]|\n(?!\s*\n))+)`")  # may run over a line break, not a blank line
PATH_RE = re.compile(r"^[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*/?$")
HEADING_RE = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def documents(root):
    """The checked documents, as paths from the root."""
    found = [name for name in ("README.md", "CONTRIBUTING.md", "bench/README.md")
             if os.path.isfile(os.path.join(root, name))]
    for folder, subfolders, names in os.walk(os.path.join(root, "docs")):
        subfolders.sort()
        for name in sorted(names):
            if name.endswith(".md"):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def repository_paths(root):
    """(top-level folders, every file and folder path of the tree and every
    tail of one: engine/index/IdxFile.h, index/IdxFile.h, IdxFile.h, the
    folders of tests/, bench/, fuzz/ and demo/ and their tails), build trees
    (a folder with a CMakeCache.txt) and hidden folders left out."""
    tops, paths, made_from = set(), set(), set()
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith(".")
                         and not os.path.isfile(os.path.join(folder, s, "CMakeCache.txt"))]
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        prefix = "" if rel == "." else rel + "/"
        if rel == ".":
            tops.update(subfolders)
        for name in subfolders + names:
            parts = (prefix + name).split("/")
            tails = ["/".join(parts[i:]) for i in range(len(parts))]
            paths.update(tails)
            if name in subfolders and parts[0] in ("tests", "bench", "fuzz", "demo"):
                made_from.update(tails)
    return tops, paths, made_from


def without_code_blocks(text):
    """The text with the lines of fenced code blocks blanked (line numbers kept)."""
    lines, inside = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            inside = not inside
            lines.append("")
        else:
            lines.append("" if inside else line)
    return "\n".join(lines)


def headings(text):
    """The headings of a document, each also without a closing remark in
    brackets ("Record files (`engine/data/`)" is named "Record files")."""
    found = set()
    for m in map(HEADING_RE.match, without_code_blocks(text).split("\n")):
        if m:
            found.add(m.group(1))
            found.add(re.sub(r"\s*\([^()]*\)$", "", m.group(1)))
    return found


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def is_relative(target):
    return not re.match(r"^[a-z][a-z0-9+.-]*:", target) and not target.startswith(("#", "/"))


def exists(token, paths):
    """Whether `token` is a path of the tree, from the top or as the tail of one."""
    return token.rstrip("/") in paths


def path_fault(token, tops, paths, made_from):
    """Why the backticked `token` names a repository path that is not there, or None."""
    if not PATH_RE.match(token) or token.startswith((".", "-")):
        return None
    parts = token.rstrip("/").split("/")
    if parts[0] == "build" or parts[0].startswith("build-"):
        return None  # a build tree's file, made by the build
    if len(parts) == 1 and not token.endswith("/"):
        return None  # a plain name, not a path
    if parts[0] not in tops and not token.endswith("/") and not token.endswith(SOURCE_ENDINGS):
        return None  # a name of the system's data (Kelmor/FILELIST.TXT, SETUP1/SETUP)
    if not token.endswith("/") and "." not in parts[-1]:
        # A class named without its ending (its header or source is there),
        # or a program the build makes from a folder of tests/, bench/,
        # fuzz/ or demo/ (a test's helper, a benchmark: the folder is there).
        if exists(token, paths) or exists(token + ".h", paths) or exists(token + ".cpp", paths):
            return None
        if "/".join(parts[:-1]) in made_from:
            return None
        return "no such file, header or test folder in the repository"
    if exists(token, paths):
        return None
    return "no such file or folder in the repository"


def check_document(root, doc, tops, paths, made_from, heading_cache):
    faults = []
    with open(os.path.join(root, doc), encoding="utf-8") as f:
        raw = f.read()
    text = without_code_blocks(raw)
    base = os.path.dirname(doc)

    def target_path(target):
        return os.path.normpath(os.path.join(root, base, target.split("#")[0]))

    for m in LINK_RE.finditer(text):
        target = m.group(1)
        if is_relative(target) and not os.path.exists(target_path(target)):
            faults.append("%s:%d: link to %s: no such file or folder" % (doc, line_of(text, m.start()), target))
    for m in SECTION_RE.finditer(text):
        target, section = m.group(1), re.sub(r"\s+", " ", m.group(2))
        full = target_path(target)
        if not is_relative(target) or not os.path.isfile(full):
            continue
        if full not in heading_cache:
            with open(full, encoding="utf-8") as f:
                heading_cache[full] = headings(f.read())
        if section not in heading_cache[full]:
            faults.append('%s:%d: section "%s" is no heading of %s' % (doc, line_of(text, m.start()), section,
                                                                       target))
    for m in CODE_RE.finditer(text):
        token = re.sub(r"\s+", " ", m.group(1))
        joined = token.replace("/ ", "/")
        if joined != token and PATH_RE.match(joined) and joined.split("/")[0] in tops:
            why = "a path split by a line break (it shows with a blank)"
        else:
            why = path_fault(token, tops, paths, made_from)
        if why:
            faults.append("%s:%d: `%s`: %s" % (doc, line_of(text, m.start()), token, why))
    return faults


def makefile_targets(root):
    """(every target of the Makefile, the targets of its .PHONY list), or
    None without a Makefile."""
    path = os.path.join(root, "Makefile")
    if not os.path.isfile(path):
        return None
    targets, phony = set(), set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_.-]+)\s*:(?!=)", line)
            if m:
                targets.add(m.group(1))
            if line.startswith(".PHONY:"):
                phony.update(line.split(":", 1)[1].split())
    return targets, phony


def make_faults(root, docs):
    """Targets the documents name that the Makefile lacks, and targets of the
    Makefile that the documents leave out."""
    found = makefile_targets(root)
    if found is None:
        return []
    targets, phony = found
    faults, named = [], set()
    for doc in docs:
        with open(os.path.join(root, doc), encoding="utf-8") as f:
            text = without_code_blocks(f.read())
        for code in CODE_RE.finditer(text):
            for m in MAKE_RE.finditer(re.sub(r"\s+", " ", code.group(1))):
                target = m.group(2)
                if doc in TARGET_DOCUMENTS:
                    named.add(target)
                if target not in targets:
                    faults.append("%s:%d: `make %s`: the Makefile has no such target" %
                                  (doc, line_of(text, code.start()), target))
    for target in sorted(phony - STEP_TARGETS - named):
        faults.append("Makefile: target %s is named in none of %s" % (target, ", ".join(TARGET_DOCUMENTS)))
    return faults


def size_faults(root):
    faults = []
    for doc, limit in (("README.md", README_LINES), ("docs/ARCHITECTURE.md", ARCHITECTURE_LINES)):
        full = os.path.join(root, doc)
        if not os.path.isfile(full):
            faults.append("%s: missing" % doc)
            continue
        with open(full, encoding="utf-8") as f:
            count = len(f.read().splitlines())
        if count > limit:
            faults.append("%s: %d lines, more than %d" % (doc, count, limit))
    return faults


def check(root):
    """Every fault of the documents below root, one line each."""
    tops, paths, made_from = repository_paths(root)
    faults, heading_cache = [], {}
    docs = documents(root)
    for doc in docs:
        faults.extend(check_document(root, doc, tops, paths, made_from, heading_cache))
    return faults + make_faults(root, docs) + size_faults(root)


def main(argv):
    if len(argv) != 2:
        print("usage: doc_links.py <source root>", file=sys.stderr)
        return 2
    faults = check(os.path.abspath(argv[1]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
