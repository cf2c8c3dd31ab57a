#!/usr/bin/python3
"""Writes a program's manual page from its --help text, so the two cannot drift.

    help_to_man.py --out zavo.1.gz --name zavo [--extra zavo.txt] [--version 0.1]
                   -- /path/to/zavo --headless --help

The help text is read in this layout (the layout of the extra file too):

  - a heading at column 0: a line in capitals ("OPTIONS", "EXIT STATUS") or one
    ending in a colon ("Options:"); "Usage: ..." at column 0 starts SYNOPSIS;
  - indented body lines; a line that starts with "-", or any line of a list
    section (OPTIONS, ENVIRONMENT, FILES, COMMANDS, ARGUMENTS), starts an item:
    a term, then its text after two or more spaces or in lines indented deeper; other lines make paragraphs,
    split by blank lines; SYNOPSIS and EXAMPLES are kept line by line.

Sections of the extra file (where --define KEY=VALUE replaces @KEY@) are added to those of the help text; its NAME
replaces the help's. An output name ending in ".gz" is written compressed (a
fixed time stamp, so builds repeat byte for byte).
"""

import argparse
import gzip
import os
import re
import subprocess
import sys

ORDER = ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "ARGUMENTS", "OPTIONS",
         "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "NOTES", "SEE ALSO"]
VERBATIM = {"SYNOPSIS", "EXAMPLES"}
LISTS = {"OPTIONS", "ENVIRONMENT", "FILES", "COMMANDS", "ARGUMENTS"}
HEADING = re.compile(r"^([A-Z][A-Z ]*[A-Z]|[A-Za-z][A-Za-z ]*:)\s*$")
ITEM = re.compile(r"^(\S(?:\S| (?! ))*)\s{2,}(\S.*)$")


def parse(text, program):
    """Returns [(section, [lines])] in the order met."""
    sections, current = [], None
    for raw in text.expandtabs().splitlines():
        line = raw.rstrip()
        usage = re.match(r"^[Uu]sage:\s*(.*)$", line)
        if usage:
            words = usage.group(1).split(" ", 1)
            words[0] = program if os.path.basename(words[0]) == program else words[0]
            current = ("SYNOPSIS", ["    " + " ".join(words)])
            sections.append(current)
        elif line and not line[0].isspace() and HEADING.match(line):
            current = (line.rstrip(":").upper(), [])
            sections.append(current)
        elif line and not line[0].isspace() and (current is None or current[0] == "SYNOPSIS"):
            # Text at column 0 before any heading, or right after the usage line.
            current = ("DESCRIPTION", ["    " + line])
            sections.append(current)
        elif current is None:
            pass
        else:
            current[1].append(line)
    return sections


def merge(help_sections, extra_sections):
    merged = {}
    for name, lines in help_sections:
        merged.setdefault(name, []).extend(lines + [""])
    for name, lines in extra_sections:
        if name == "NAME":
            merged[name] = lines
        else:
            merged.setdefault(name, []).extend(lines + [""])
    known = [n for n in ORDER if n in merged and n != "SEE ALSO"]
    other = [n for n in merged if n not in ORDER]
    tail = ["SEE ALSO"] if "SEE ALSO" in merged else []
    return [(n, merged[n]) for n in known + other + tail]


def escape(text):
    text = text.replace("\\", "\\e")
    return re.sub(r"(?<![\w.])-", r"\\-", text)


def line_out(text):
    text = escape(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def render_name(lines, program):
    text = " ".join(l.strip() for l in lines if l.strip())
    summary = text.split(" - ", 1)[1] if " - " in text else text
    return [f"{escape(program)} \\- {escape(summary)}"]


def render_body(name, lines):
    body = [l for l in lines]
    while body and not body[-1].strip():
        body.pop()
    while body and not body[0].strip():
        body.pop(0)
    if not body:
        return []
    base = min(len(l) - len(l.lstrip()) for l in body if l.strip())
    if name in VERBATIM:
        return [".nf"] + [line_out(l[base:]) for l in body] + [".fi"]
    out, para, item_open = [], [], False

    def flush():
        if para:
            out.append(line_out(" ".join(para)))
            para.clear()

    for line in body:
        if not line.strip():
            flush()
            if out and out[-1] != ".PP" and not item_open:
                out.append(".PP")
            item_open = False
            continue
        indent = len(line) - len(line.lstrip())
        text = line.strip()
        is_item = indent == base and (name in LISTS or text.startswith("-"))
        if is_item:
            flush()
            m = ITEM.match(text)
            term, desc = (m.group(1), m.group(2)) if m else (text, "")
            out += [".TP", "\\fB" + escape(term) + "\\fR"]
            if desc:
                para.append(desc)
            item_open = True
        elif indent > base and item_open:
            para.append(text)
        else:
            if item_open:
                flush()
                out.append(".PP")
                item_open = False
            para.append(text)
    flush()
    while out and out[-1] == ".PP":
        out.pop()
    return out


def render(program, section, version, sections):
    out = [f'.TH {program.upper()} {section} "" "zavo {version}" "User Commands"']
    for name, lines in sections:
        out.append(f".SH {name}")
        out += render_name(lines, program) if name == "NAME" else render_body(name, lines)
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--section", default="1")
    ap.add_argument("--version", default="")
    ap.add_argument("--extra")
    ap.add_argument("--define", action="append", default=[], metavar="KEY=VALUE",
                    help="replace @KEY@ in the extra file")
    ap.add_argument("command", nargs="+")
    a = ap.parse_args()

    env = {k: v for k, v in os.environ.items() if not k.startswith("ZAVO_")}
    env.update(QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    run = subprocess.run(a.command, capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0 or not run.stdout.strip():
        sys.exit(f"help_to_man: '{' '.join(a.command)}' gave status {run.returncode} and "
                 f"{len(run.stdout)} characters on stdout; --help must print and exit 0\n"
                 + run.stderr)
    sections = parse(run.stdout, a.name)
    if a.extra:
        with open(a.extra, encoding="utf-8") as f:
            extra = f.read()
        for definition in a.define:
            key, _, value = definition.partition("=")
            extra = extra.replace(f"@{key}@", value)
        sections = merge(sections, parse(extra, a.name))
    else:
        sections = merge(sections, [])
    if not any(n == "NAME" for n, _ in sections):
        sys.exit(f"help_to_man: no NAME for {a.name}: give one in the help or the extra file")
    page = render(a.name, a.section, a.version, sections).encode("utf-8")
    tmp = a.out + ".tmp"
    if a.out.endswith(".gz"):
        with open(tmp, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                                                   compresslevel=9, mtime=0) as f:
            f.write(page)
    else:
        with open(tmp, "wb") as f:
            f.write(page)
    os.replace(tmp, a.out)


if __name__ == "__main__":
    main()
