#!/usr/bin/env python3
"""Checks that the message-code table of docs/logging.md and the code agree.

A message code is what starts an ERROR or FATAL log message: the code argument
of Error/Fatal (and their C / WithLevel forms), a string literal or a named
`constexpr char kName[] = "..."` constant. Codes written by hand at the start
of an INFO/WARN/DEBUG/TRACE format text ("WUA_SERVICE_INFO failed ...") count
as well. The table's first column holds the codes in backticks.

Usage: check_message_codes.py <source root>
Exits 1 and names every code found on one side only.
"""
import os
import re
import sys

SOURCE_FOLDERS = ("src", "common", "model")
CONSTANT = re.compile(r'constexpr\s+(?:char\s+(\w+)\s*\[\]|std::string_view\s+(\w+))\s*=\s*"([^"]*)"')
CODED_CALL = re.compile(r'(?:->|\.)(Error|Fatal)(C|WithLevel)?\s*\(')
PLAIN_CALL = re.compile(r'(?:->|\.)(Info|Warn|Debug|Trace)(C|WithLevel)?\s*\(')
HAND_CODE = re.compile(r'^"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+) ')
# A route's panic line (src/handler/route.h): its code is logged by the
# route skeleton, whose call passes `panic.code`.
PANIC_LINE = re.compile(r'PanicLine\s+\w+\s*\{\s*("[^"]*"|\w+)\s*,')
PANIC_CODE_ARG = "panic.code"
# The explained-code lines (common/runtime/logger/code_lines.h) carry the code
# of the line they stand beside: its callers pass it, its body forwards it.
CODE_LINES_CALL = re.compile(r'LogCodeLines\s*\(')
CODE_LINES_FILE = "code_lines.cc"
CODE_TEXT = re.compile(r'^[A-Za-z][A-Za-z0-9_]*$')
TABLE_ROW = re.compile(r'^\|\s*`([^`]+)`\s*\|')


def strip_comments(text):
    """Removes // and /* */ comments, keeping string literals intact."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_arguments(text, start):
    """The top-level arguments of the call whose '(' ends just before start."""
    args, depth, i, begin = [], 0, start, start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(text[begin:i].strip())
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[begin:i].strip())
            begin = i + 1
        i += 1
    return args


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".cc", ".h")):
                    continue
                if name.endswith(("_test.cc", "_fuzzer.cc")) or "testing" in dirpath.split(os.sep):
                    continue
                yield os.path.join(dirpath, name)


def codes_in_code(root):
    """{code: [file:line, ...]} of every message code the program logs."""
    texts = {path: strip_comments(open(path, encoding="utf-8").read()) for path in source_files(root)}
    constants = {}
    for text in texts.values():
        for m in CONSTANT.finditer(text):
            constants.setdefault(m.group(1) or m.group(2), set()).add(m.group(3))
    found, problems = {}, []

    def add(code, path, text, pos):
        where = "%s:%d" % (os.path.relpath(path, root), text.count("\n", 0, pos) + 1)
        found.setdefault(code, []).append(where)

    def add_argument(arg, path, text, pos):
        if arg.startswith('"') and arg.endswith('"'):
            add(arg[1:-1], path, text, pos)
        elif re.fullmatch(r"\w+", arg) and arg in constants and len(constants[arg]) == 1:
            add(next(iter(constants[arg])), path, text, pos)
        else:
            problems.append("%s:%d: code argument not resolved: %s" % (
                os.path.relpath(path, root), text.count("\n", 0, pos) + 1, arg))

    for path, text in texts.items():
        for m in CODED_CALL.finditer(text):
            args = split_arguments(text, m.end())
            index = 2 if m.group(2) == "WithLevel" else 1
            if len(args) <= index:
                continue  # a declaration or another kind of call
            arg = args[index]
            if arg == PANIC_CODE_ARG:
                continue  # the codes are those of the PanicLine definitions
            if os.path.basename(path) == CODE_LINES_FILE and arg == "code":
                continue  # the codes are those of the LogCodeLines calls
            add_argument(arg, path, text, m.start())
        for m in CODE_LINES_CALL.finditer(text):
            args = split_arguments(text, m.end())
            if len(args) < 4 or os.path.basename(path) == CODE_LINES_FILE or path.endswith(".h"):
                continue  # the declaration and definition
            if args[3] != '""':  # an INFO line without a code
                add_argument(args[3], path, text, m.start())
        for m in PANIC_LINE.finditer(text):
            arg = m.group(1)
            if arg.startswith('"'):
                add(arg[1:-1], path, text, m.start())
            elif arg in constants and len(constants[arg]) == 1:
                add(next(iter(constants[arg])), path, text, m.start())
            else:
                problems.append("%s:%d: panic code not resolved: %s" % (
                    os.path.relpath(path, root), text.count("\n", 0, m.start()) + 1, arg))
        for m in PLAIN_CALL.finditer(text):
            args = split_arguments(text, m.end())
            index = 2 if m.group(2) == "WithLevel" else 1
            if len(args) <= index:
                continue
            h = HAND_CODE.match(args[index])
            if h:
                add(h.group(1), path, text, m.start())
    return found, problems


def codes_in_docs(path):
    codes = {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        m = TABLE_ROW.match(line)
        if m and CODE_TEXT.match(m.group(1)) and m.group(1) != "code":
            codes.setdefault(m.group(1), number)
    return codes


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    doc = os.path.join(root, "docs", "logging.md")
    in_code, problems = codes_in_code(root)
    in_docs = codes_in_docs(doc)
    for code in sorted(set(in_code) - set(in_docs)):
        problems.append("code %s (%s) is missing from docs/logging.md" % (code, ", ".join(in_code[code])))
    for code in sorted(set(in_docs) - set(in_code)):
        problems.append("docs/logging.md:%d: code %s is not logged anywhere in %s" % (
            in_docs[code], code, "/".join(SOURCE_FOLDERS)))
    if not in_code:
        problems.append("no message code found in the code")
    for p in problems:
        print(p)
    print("%d codes in the code, %d in the table" % (len(in_code), len(in_docs)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
