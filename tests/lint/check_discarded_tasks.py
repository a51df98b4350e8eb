#!/usr/bin/env python3
"""Finds coroutines that are started and never awaited.

A `QCoro::Task` that nobody awaits runs on by itself, but whatever it throws is kept in the
task and lost with it. Every task our code starts is awaited (`co_await`), returned, stored, or
handed to `detach()`, which reports a failure as an error toast:

    detach(m_workspace->runApi());

This check lists calls of our own task-returning functions (and coroutine lambdas) that stand
alone as a statement, their result dropped.

Usage: check_discarded_tasks.py <folder>...   (exit 1 and a list when something is found)
"""
import re
import sys

from check_coroutine_temporaries import report, source_files, strip_comments_and_strings

# `QCoro::Task<...> [Class::]name(`: the names of the functions that return a task.
TEMPLATE_ARGS = r"<(?:[^<>]|<(?:[^<>]|<[^<>]*>)*>)*>"
TASK_FUNCTION = re.compile(r"QCoro::Task\s*(?:" + TEMPLATE_ARGS + r")?\s+(?:\w+::)*(\w+)\s*\(")
# A coroutine lambda's head: `[captures](params) mutable -> QCoro::Task<...>`.
TASK_LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?->\s*QCoro::Task\b")
# What may stand between the start of a statement and the called name: `a.b->c::`.
CALL_CHAIN = re.compile(r"(?:[\w\]\)]+\s*(?:\.|->|::)\s*)*$")
STATEMENT_START = set(";{}")
# Names that Qt and the standard library use for functions that return no task (a timer's
# start, a device's write): a call of one of these is not taken for one of ours.
COMMON_NAMES = {
    "start", "stop", "run", "write", "read", "open", "close", "remove", "clear", "wait", "send",
    "save", "restore", "render",
}
# `Type [Class::]name(`: functions (and objects) of ours that are something else than a task. A
# name used both ways is left alone.
OTHER_FUNCTION = re.compile(r"\b([A-Za-z_][\w:]*(?:" + TEMPLATE_ARGS + r")?)\s*[&*]?\s+(?:\w+::)*(\w+)\s*\(")
NOT_A_TYPE = {"return", "co_return", "co_await", "new", "delete", "else", "throw", "case", "goto", "Q_EMIT", "emit"}
KEYWORDS_BEFORE_STATEMENT = ("else", "do")


def task_names(texts) -> set:
    names, others = set(), set()
    for text in texts:
        names.update(TASK_FUNCTION.findall(text))
        for kind, name in OTHER_FUNCTION.findall(text):
            if kind not in NOT_A_TYPE and not kind.startswith("QCoro::Task"):
                others.add(name)
    return names - others - COMMON_NAMES


def starts_statement(text: str, index: int) -> bool:
    """Whether `index` is the first character of a statement."""
    j = index - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    if j < 0 or text[j] in STATEMENT_START:
        return True
    # `if (...) call();` and `else call();`
    if text[j] == ")":
        depth = 0
        k = j
        while k >= 0:
            if text[k] == ")":
                depth += 1
            elif text[k] == "(":
                depth -= 1
                if depth == 0:
                    break
            k -= 1
        head = text[max(0, k - 8):k].rstrip()
        return bool(re.search(r"\b(?:if|for|while)$", head))
    return any(text[: j + 1].endswith(word) for word in KEYWORDS_BEFORE_STATEMENT)


def closing_paren(text: str, open_index: int) -> int:
    depth = 0
    for j in range(open_index, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def followed_by_semicolon(text: str, index: int) -> bool:
    j = index + 1
    while j < len(text) and text[j].isspace():
        j += 1
    return j < len(text) and text[j] == ";"


def check(path, text: str, names: set) -> list:
    found = []
    line_of = lambda i: text.count("\n", 0, i) + 1  # noqa: E731
    if names:
        call = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\s*\(")
        for m in call.finditer(text):
            chain = CALL_CHAIN.search(text, 0, m.start())
            start = chain.start() if chain else m.start()
            if not starts_statement(text, start):
                continue
            if not followed_by_semicolon(text, closing_paren(text, m.end() - 1)):
                continue
            found.append(f"{path}:{line_of(m.start())}: the task of {m.group(1)}() is dropped")
    for m in TASK_LAMBDA.finditer(text):
        if starts_statement(text, m.start()):
            found.append(f"{path}:{line_of(m.start())}: a coroutine lambda is started and dropped")
    return found


def main(folders) -> int:
    files = [(path, strip_comments_and_strings(path.read_text(encoding="utf-8", errors="replace")))
             for path in source_files(folders)]
    names = task_names([text for _, text in files])
    problems = []
    for path, text in files:
        problems += check(path, text, names)
    return report(problems, "task(s) started and never awaited; await them or hand them to detach()")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))
