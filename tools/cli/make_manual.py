#!/usr/bin/env python3
"""Makes the gexo command's help text and its man page from one source.

    make_manual.py gexo.1.md --header manual_text.h --man gexo.1 --version 1.0.0 --date 2026-12-15

gexo.1.md (its first comment says how it is written) gives:
- manual_text.h: the texts the command prints for --help (the description,
  each command's and each option's line, the text after the options), as
  constants for tools/cli/main.cpp;
- gexo.1: the man page, in the man macros of groff.
Python's standard library only, so that every build can run it.
"""
import argparse
import re
import sys
import textwrap
import unicodedata

WHO = ("about", "gexo", "forward", "inverse")
WIDTH = 79  # of the help's paragraphs


class Block:
    """A paragraph, a code block or a list item, with the helps it goes to."""

    def __init__(self, kind, text, helps, section, subsection):
        self.kind, self.text, self.helps = kind, text, helps
        self.section, self.subsection = section, subsection


class Option:
    def __init__(self, names, metavar, commands, text, line):
        self.names, self.metavar, self.commands, self.text, self.line = names, metavar, commands, text, line


def fail(line, message):
    sys.exit(f"gexo.1.md:{line}: {message}")


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    title, blocks, options, commands = None, [], [], []
    section = subsection = None
    helps = ()
    i = 0
    while i < len(lines):
        line = lines[i]
        n = i + 1
        tag = re.fullmatch(r"<!-- help:(.*)-->", line.strip())
        if tag:
            helps = tuple(tag.group(1).split())
            for w in helps:
                if w not in WHO:
                    fail(n, f"help for '{w}': give {', '.join(WHO)}")
            i += 1
            continue
        if line.startswith("<!--"):  # a comment for the file's editors
            if line.strip() == "<!--":  # to a line "-->"
                while i < len(lines) and lines[i].strip() != "-->":
                    i += 1
            elif not line.rstrip().endswith("-->"):
                fail(n, "a comment on one line ends on it; a longer one is '<!--' and '-->' on lines of their own")
            i += 1
            continue
        if line.startswith("# "):
            title = line[2:].strip()
            i += 1
            continue
        if line.startswith("## "):
            section, subsection, helps = line[3:].strip(), None, ()
            i += 1
            continue
        if line.startswith("### "):
            subsection, helps = line[4:].strip(), ()
            i += 1
            continue
        if not line.strip():
            i += 1
            continue
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if j == len(lines):
                fail(n, "a code block is not closed")
            blocks.append(Block("code", "\n".join(lines[i + 1 : j]), helps, section, subsection))
            i = j + 1
            continue
        if line.startswith("* "):
            j = i + 1
            while j < len(lines) and lines[j].startswith("  ") and lines[j].strip():
                j += 1
            head, body = line[2:].strip(), " ".join(l.strip() for l in lines[i + 1 : j])
            if section == "OPTIONS":
                options.append(option(head, body, n))
            elif section == "COMMANDS":
                m = re.fullmatch(r"`([a-z]+)` - (.+)", head)
                if not m or body:
                    fail(n, "a command is written \"* `name` - what it does\"")
                commands.append((m.group(1), m.group(2)))
            else:
                blocks.append(Block("item", " ".join([head, body]).strip(), helps, section, subsection))
            i = j
            continue
        j = i
        while j < len(lines) and lines[j].strip() and not lines[j].startswith(("```", "#", "<!--", "* ")):
            j += 1
        blocks.append(Block("para", " ".join(l.strip() for l in lines[i:j]), helps, section, subsection))
        i = j
    if not title:
        fail(1, "no title line '# gexo(1)'")
    return title, blocks, options, commands


def option(head, body, line):
    m = re.fullmatch(r"((?:`[^`]+`(?:, )?)+)(?: \*([^*]+)\*)?(?: \{([a-z ]+)\})?", head)
    if not m or not body:
        fail(line, "an option is written \"* `-x`, `--long` *VALUE* {command}\" with its text "
             "indented on the lines under it")
    names = re.findall(r"`([^`]+)`", m.group(1))
    commands = tuple(m.group(3).split()) if m.group(3) else ("forward", "inverse")
    for c in commands:
        if c not in ("gexo", "forward", "inverse"):
            fail(line, f"'{c}' is not gexo, forward or inverse")
    return Option(names, m.group(2) or "", commands, body, line)


# *words* in italics: a letter after the first star, no star inside.
EMPHASIS = r"(?<![\w*])\*([A-Za-z][^*]*?)\*(?![\w*])"


def plain(text):
    """The text as the help prints it: without the marks of code and emphasis."""
    text = re.sub(r"`([^`]*)`", r"\1", text)
    return re.sub(EMPHASIS, r"\1", text)


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def wrap(text, limit=WIDTH):
    """Words into lines of at most limit columns (a CJK character takes two)."""
    out, line = [], ""
    for word in text.split():
        if line and width(line) + 1 + width(word) > limit:
            out.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        out.append(line)
    return "\n".join(out)


def lead(section):
    """A section's title as the help leads its text with it: "DOUBTFUL ROWS" -> "Doubtful rows"."""
    return section[:1] + section[1:].lower()


def help_text(blocks, who):
    """The text a help prints after its options."""
    parts, led = [], set()
    # The examples first: what most readers of a help look for.
    for b in sorted(blocks, key=lambda b: b.section != "EXAMPLES"):
        if who not in b.helps:
            continue
        text = plain(b.text)
        first = b.section not in led and b.section != "DESCRIPTION"
        led.add(b.section)
        if b.kind == "code":
            body = textwrap.indent(text, "  ")
            parts.append(f"{lead(b.section)}:\n{body}" if first else body)
        else:
            if first and re.match(r"[A-Z][a-z]", text):
                text = text[0].lower() + text[1:]  # "Bad rows: a row that ..."
            parts.append(wrap(f"{lead(b.section)}: {text}" if first else text))
    return "\n\n".join(parts)


def cpp_string(text):
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def header(source, blocks, options, commands):
    about = [b for b in blocks if "about" in b.helps]
    if len(about) != 1:
        sys.exit("gexo.1.md: one paragraph must be marked <!-- help: about -->")
    rows = []
    for o in options:
        key = next((n for n in o.names if n.startswith("--")), o.names[0])
        for c in o.commands:
            rows.append(f"    {{{cpp_string(c)}, {cpp_string(key)}, {cpp_string(o.metavar)}, "
                        f"{cpp_string(plain(o.text))}}},")
    cmds = [f"    {{{cpp_string(c)}, {cpp_string(plain(t))}}}," for c, t in commands]
    return f"""// Made by tools/cli/make_manual.py from {source}: change that file, not this one.
#pragma once

#include <string_view>

namespace gexo_cli::manual {{

// An option's line in a command's help: its long name (or the positional's
// name), the name of its value, what it does.
struct option_text {{
    std::string_view command, name, value, text;
}};

inline constexpr option_text options[] = {{
{chr(10).join(rows)}
}};

struct command_text {{
    std::string_view name, text;
}};

inline constexpr command_text commands[] = {{
{chr(10).join(cmds)}
}};

// What gexo --help says first.
inline constexpr std::string_view about = {cpp_string(wrap(plain(about[0].text)))};

// What each help says after its options.
inline constexpr std::string_view footer_gexo = {cpp_string(help_text(blocks, "gexo"))};
inline constexpr std::string_view footer_forward = {cpp_string(help_text(blocks, "forward"))};
inline constexpr std::string_view footer_inverse = {cpp_string(help_text(blocks, "inverse"))};

// The text of an option of a command. Evaluated while compiling: an option
// without its text in the manual stops the build here.
consteval const option_text& option(std::string_view command, std::string_view name) {{
    for (const option_text& o : options) {{
        if (o.command == command && o.name == name) return o;
    }}
    throw "the manual (tools/cli/gexo.1.md) has no text for this option of this command";
}}

consteval std::string_view command(std::string_view name) {{
    for (const command_text& c : commands) {{
        if (c.name == name) return c.text;
    }}
    throw "the manual (tools/cli/gexo.1.md) has no text for this command";
}}

}} // namespace gexo_cli::manual
"""


def roff_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def roff_inline(text):
    """Escapes the text and turns `code` bold and *words* italic."""
    out, pos = [], 0
    for m in re.finditer(r"`([^`]*)`|" + EMPHASIS, text):
        out.append(roff_escape(text[pos : m.start()]))
        if m.group(1) is not None:
            out.append("\\fB" + roff_escape(m.group(1)) + "\\fR")
        else:
            out.append("\\fI" + roff_escape(m.group(2)) + "\\fR")
        pos = m.end()
    out.append(roff_escape(text[pos:]))
    return "".join(out)


def roff_line(text):
    """A line of text that no roff request can start."""
    return "\\&" + text if text.startswith((".", "'")) else text


def man(title, blocks, options, commands, version, date):
    m = re.fullmatch(r"(\S+)\((\d)\)", title)
    name, sec = m.group(1), m.group(2)
    out = [
        f'.\\" Made by tools/cli/make_manual.py from tools/cli/gexo.1.md: change that file.',
        f'.TH {name.upper()} {sec} "{date}" "{name} {version}" "User Commands"',
        ".nh",  # no hyphenation: options and numbers stay whole
        ".ad l",
    ]
    order = []
    for b in blocks:
        if b.section not in order:
            order.append(b.section)
    for s in ("COMMANDS", "OPTIONS"):  # after DESCRIPTION, as man pages have them
        order.insert(order.index("DESCRIPTION") + 1 if s == "COMMANDS" else order.index("COMMANDS") + 1, s)
    for section in order:
        out.append(f".SH {section}")
        if section == "NAME":
            b = next(b for b in blocks if b.section == "NAME")
            out.append(roff_line(roff_escape(b.text)))
            continue
        if section == "COMMANDS":
            for c, t in commands:
                out += [".TP", f"\\fB{roff_escape(c)}\\fR", roff_line(roff_inline(t))]
            continue
        if section == "OPTIONS":
            for o in options:
                head = ", ".join(f"\\fB{roff_escape(n)}\\fR" for n in o.names if n != "values")
                if o.metavar:
                    head = (head + " " if head else "") + f"\\fI{roff_escape(o.metavar)}\\fR"
                    if "values" in o.names:
                        head += " ..."
                sub = [c for c in o.commands if c != "gexo"]
                if len(sub) == 1:
                    head += f" (gexo {sub[0]})"
                out += [".TP", roff_line(head), roff_line(roff_inline(o.text))]
            continue
        sub = None
        for b in (b for b in blocks if b.section == section):
            if b.subsection != sub:
                sub = b.subsection
                out.append(f".SS {roff_escape(sub)}")
            if b.kind == "code":
                out += [".PP", ".RS 2", ".nf"]
                out += [roff_line(roff_escape(l)) for l in b.text.split("\n")]
                out += [".fi", ".RE"]
            elif b.kind == "item":
                out += [".IP \\(bu 2", roff_line(roff_inline(b.text))]
            elif section == "SYNOPSIS":
                out += [".PP", roff_line(roff_inline(b.text))]
            else:
                out += [".PP", roff_line(roff_inline(b.text))]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("source")
    ap.add_argument("--header", help="write the help texts here (C++)")
    ap.add_argument("--man", help="write the man page here")
    ap.add_argument("--version", default="")
    ap.add_argument("--date", default="")
    a = ap.parse_args()
    title, blocks, options, commands = parse(a.source)
    if a.header:
        with open(a.header, "w", encoding="utf-8") as f:
            f.write(header("tools/cli/gexo.1.md", blocks, options, commands))
    if a.man:
        with open(a.man, "w", encoding="utf-8") as f:
            f.write(man(title, blocks, options, commands, a.version, a.date))


if __name__ == "__main__":
    main()
