#!/usr/bin/env python3
"""Checks that the code table of docs/troubleshooting.md is the table of the code.

The rows of kKnownCodes in common/base/error_codes.cc (one row per line) and
the rows of the table after the marker "<!-- code table -->" must be the same,
in the same order: the code as the log writes it (eight upper-case
hexadecimal digits, the decimal number after a Win32 code), the name, the
meaning and the class text.

Usage: check_error_codes.py <source root> [--print]
With --print, writes the table's rows as they should be and checks nothing.
Exits 1 and names every row that differs.
"""
import os
import re
import sys

ROW = re.compile(r'^\s*\{(0x[0-9A-Fa-f]+|\d+), "(\w+)", "([^"]*)", (\w+)\},\s*$')
ALIAS = re.compile(r'constexpr CodeClass (\w+) = CodeClass::(\w+);')
CLASS_TEXT = re.compile(r'case CodeClass::(\w+): return "([^"]*)";')
MARKER = "<!-- code table -->"


def code_rows(root):
    text = open(os.path.join(root, "common", "base", "error_codes.cc"), encoding="utf-8").read()
    aliases = dict(ALIAS.findall(text))
    class_texts = dict(CLASS_TEXT.findall(text))
    rows = []
    for line in text.splitlines():
        m = ROW.match(line)
        if not m:
            continue
        code = int(m.group(1), 0)
        shown = "0x%08X (%d)" % (code, code) if code < 0x10000 else "0x%08X" % code
        rows.append("| %s | `%s` | %s | %s |" % (shown, m.group(2), m.group(3), class_texts[aliases[m.group(4)]]))
    return rows


def doc_rows(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    if MARKER not in lines:
        return None
    rows = []
    for line in lines[lines.index(MARKER) + 1:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        rows.append(line)
    return rows[2:]  # after the head and its rule


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    want = code_rows(root)
    if "--print" in sys.argv:
        print("\n".join(want))
        return 0
    got = doc_rows(os.path.join(root, "docs", "troubleshooting.md"))
    problems = []
    if not want:
        problems.append("no row found in common/base/error_codes.cc")
    if got is None:
        problems.append("docs/troubleshooting.md has no %s" % MARKER)
    else:
        for row in want:
            if row not in got:
                problems.append("missing from docs/troubleshooting.md: %s" % row)
        for row in got:
            if row not in want:
                problems.append("not in the code's table: %s" % row)
        if not problems and got != want:
            problems.append("docs/troubleshooting.md lists the codes in another order than the code")
    for p in problems:
        print(p)
    print("%d codes in the code, %d in the table" % (len(want), len(got or [])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
