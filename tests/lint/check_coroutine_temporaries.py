#!/usr/bin/env python3
"""Finds lambdas with captures that are created inside a co_await expression.

g++ 12 destroys such a closure twice when the coroutine resumes, which corrupts whatever it
captured by value (a QString, a QByteArray, a shared pointer). A closure that captures only
`this` or by reference has nothing to destroy and is harmless; anything else must be named
first:

    auto work = [file, bytes] { writeBytesAtomically(file, bytes); };
    co_await offThread(std::move(work));

Usage: check_coroutine_temporaries.py <folder>...   (exit 1 and a list when something is found)
"""
import re
import sys
from pathlib import Path

LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b|->)")
HARMLESS_CAPTURE = re.compile(r"^\s*(?:this|&|&\s*\w+|\*this)?\s*$")


def strip_comments_and_strings(text: str) -> str:
    """Blanks comments and string literals, keeping offsets and newlines."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 1] in "uUL8"):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append(re.sub(r"[^\n]", " ", text[i:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def expression_after(text: str, start: int) -> str:
    """The text of the expression that begins at `start`, up to the `;` that ends it."""
    depth = 0
    for j in range(start, len(text)):
        ch = text[j]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            if depth == 0:
                return text[start:j]
            depth -= 1
        elif ch == ";" and depth == 0:
            return text[start:j]
    return text[start:]


def captures_by_value(captures: str) -> bool:
    parts = [p.strip() for p in captures.split(",") if p.strip()]
    return any(not HARMLESS_CAPTURE.match(p) for p in parts)


def check(path: Path) -> list:
    text = strip_comments_and_strings(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    for m in re.finditer(r"\bco_await\b", text):
        expression = expression_after(text, m.end())
        for lam in LAMBDA.finditer(expression):
            if captures_by_value(lam.group(1)):
                line = text.count("\n", 0, m.start()) + 1
                found.append(f"{path}:{line}: a lambda capturing [{lam.group(1).strip()}] is created inside co_await")
                break
    return found


def main(folders) -> int:
    problems = []
    for path in source_files(folders):
        problems += check(path)
    return report(problems, "lambda(s) with captures inside co_await; name them first (see this script's header)")


def source_files(folders):
    """The C++ sources and headers below the folders, build folders left out."""
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and "build" not in path.parts:
                yield path


def report(problems, what: str) -> int:
    """Prints the problems and a closing count; the exit code of the check."""
    for problem in problems:
        print(problem)
    if problems:
        print(f"\n{len(problems)} {what}.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))
