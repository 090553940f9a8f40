#!/usr/bin/env python3
"""The gexo command's help and its man page say the same.

    manual_test.py GEXO MAN_PAGE

Both are made from tools/cli/gexo.1.md; this reads what the built command
prints for --help (gexo, gexo forward, gexo inverse) and the built man page,
and checks that every option, command, example and paragraph of each help is
in the man page as the help gives it, and every option of the man page is in
a help. An option described in main.cpp instead of the manual, or a man page
left from an older manual, fails here. groff then reads the man page with its
warnings on: it must have none.
"""
import re
import shutil
import subprocess
import sys


def norm(text):
    return " ".join(text.split())


def run_help(gexo, args):
    p = subprocess.run([gexo] + args + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0 or p.stderr:
        sys.exit(f"gexo {' '.join(args)} --help: status {p.returncode}, {p.stderr.decode()}")
    return p.stdout.decode("utf-8")


def parse_help(text):
    """(about, {names: (value, text)}, {command: text}, footer paragraphs)."""
    lines = text.split("\n")
    usage = next(i for i, l in enumerate(lines) if l.startswith("Usage:"))
    about = norm(" ".join(lines[:usage]))
    options, commands, footer_start = {}, {}, None
    i = usage + 1
    while i < len(lines):
        line = lines[i]
        if line in ("Positionals:", "Options:", "Subcommands:"):
            kind = line
            i += 1
            while i < len(lines) and lines[i].startswith("  "):
                entry = lines[i].strip()
                m = re.match(r"(\S.*?)(?: {2,}(.*))?$", entry)
                head, desc = m.group(1), m.group(2)
                if desc is None:  # the text on the next line
                    i += 1
                    desc = lines[i].strip()
                if kind == "Subcommands:":
                    commands[head] = norm(desc)
                else:
                    names, _, value = head.partition(" ")
                    value = re.split(r"[:=]| \.\.\.", value)[0] if value else ""
                    key = tuple(sorted(names.split(",")))
                    options[key] = (value, norm(desc))
                i += 1
            footer_start = i
            continue
        i += 1
    footer = "\n".join(lines[footer_start:]).strip("\n")
    return about, options, commands, [p for p in re.split(r"\n\s*\n", footer) if p.strip()]


def unroff(text):
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "").replace("\\(bu", "*")
    return text


def parse_man(roff):
    """({section: [paragraphs]}, {section: [code lines]}, [(names, value, label, text)])."""
    paras, code, options = {}, {}, []
    section, current, in_code, item = None, None, False, None
    for line in roff.split("\n"):
        if line.startswith(".SH "):
            section = line[4:].strip()
            paras.setdefault(section, [])
            code.setdefault(section, [])
            current, item = None, None
            continue
        if line == ".nf":
            in_code = True
            continue
        if line == ".fi":
            in_code = False
            continue
        if in_code:
            code[section].append(unroff(line))
            continue
        if line.startswith("."):
            current = None
            if line == ".TP":
                item = []
                if section == "OPTIONS":
                    options.append(item)
            elif line.startswith((".PP", ".IP", ".SS")):
                item = None
            continue
        if item is not None:
            item.append(line)
            if len(item) == 2 and section != "OPTIONS":
                paras[section].append(norm(unroff(" ".join(item))))
            continue
        if current is None:
            current = []
            paras[section].append(current)
        current.append(unroff(line))
    paras = {s: [p if isinstance(p, str) else norm(" ".join(p)) for p in ps] for s, ps in paras.items()}
    items = []
    for head, *text in options:
        label = re.search(r" \(gexo (\w+)\)$", head)
        names = tuple(sorted(unroff(n) for n in re.findall(r"\\fB(.*?)\\fR", head)))
        value = re.findall(r"\\fI(.*?)\\fR", head)
        items.append((names, unroff(value[0]) if value else "",
                      label.group(1) if label else None, norm(unroff(" ".join(text)))))
    return paras, code, items


def main():
    gexo, man_page = sys.argv[1], sys.argv[2]
    with open(man_page, encoding="utf-8") as f:
        roff = f.read()
    paras, code, man_options = parse_man(roff)
    problems = []
    seen = set()
    for command in ("gexo", "forward", "inverse"):
        args = [] if command == "gexo" else [command]
        about, options, commands, footer = parse_help(run_help(gexo, args))
        if command == "gexo":
            if about not in paras.get("DESCRIPTION", []):
                problems.append(f"gexo --help begins '{about}', not a paragraph of DESCRIPTION")
            for name, text in commands.items():
                if norm(f"{name} {text}") not in paras.get("COMMANDS", []):
                    problems.append(f"gexo --help: command {name} '{text}' is not in COMMANDS")
        for names, (value, text) in options.items():
            if names == ("values",):
                match = [o for o in man_options if not o[0] and o[1] == value]
            else:
                match = [o for o in man_options if o[0] == names]
            match = [o for o in match if o[2] in (None, command)]
            if not any(o[3] == text for o in match):
                problems.append(f"gexo {' '.join(args)} --help: {','.join(names)} says '{text}'; "
                                f"the man page: {[o[3] for o in match] or 'nothing'}")
            elif not any(o[1] == value for o in match if o[3] == text):
                problems.append(f"gexo {' '.join(args)} --help: {','.join(names)} takes '{value}'; "
                                f"the man page: {[o[1] for o in match]}")
            seen.update((o[0], o[1], o[2], o[3]) for o in match if o[3] == text)
        man_text = [p for ps in paras.values() for p in ps]
        man_code = [l.strip() for ls in code.values() for l in ls]
        for p in footer:
            lines = p.split("\n")
            if lines[0].endswith(":") and len(lines) > 1:  # "Examples:" and its block
                for l in lines[1:]:
                    if l.strip() not in man_code:
                        problems.append(f"gexo {' '.join(args)} --help: the example line "
                                        f"'{l.strip()}' is not in the man page")
                continue
            text = norm(p)
            m = re.match(r"([A-Z][a-z ]+): (.*)", text)
            candidates = [text]
            if m:  # "Bad rows: a row ..." is section BAD ROWS, "A row ..."
                body = m.group(2)
                candidates.append(body[:1].upper() + body[1:])
                candidates.append(body)
            if not any(c in man_text for c in candidates):
                problems.append(f"gexo {' '.join(args)} --help: the paragraph '{text[:80]}...' "
                                f"is not in the man page")
    for o in man_options:
        if o not in seen:
            problems.append(f"the man page's option {o[0] or o[1]} ({o[2] or 'all'}) is in no help")
    groff = shutil.which("groff")
    if groff is None:
        problems.append("groff is not installed (Debian's groff-base): the man page was not read")
    else:
        p = subprocess.run([groff, "-k", "-Tutf8", "-man", "-ww", "-z", man_page],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0 or p.stderr:
            problems.append(f"groff warns about the man page: {p.stderr.strip()}")
    for p in problems:
        print(p)
    print(f"{len(man_options)} options in the man page; {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
