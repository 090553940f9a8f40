#!/usr/bin/env python3
"""Runs the README's runnable shell blocks, in order, in a fresh copy of the
repository, after the Quick start's first command (scripts/demo.sh).

A block is runnable when the line before its opening fence is
``<!-- run -->``. In a block whose lines start with ``$ ``, each such line is
a command and the lines after it, up to the next command, are the output it
must print (compared exactly, trailing blanks aside; a block may show no
output for a command, and then its output is not compared). Any other block
runs as one script. Every command must exit with status 0. Each block runs
in its own ``bash -euo pipefail`` from the copy's top folder.

A block after ``<!-- file: PATH -->`` must be that file of the repository,
word for word.

The copy's ``build/default/bin`` is first on ``PATH``, so ``gexo`` is the
command the Quick start built.

A block marked ``<!-- run as root -->`` changes the system (installing into
/usr/local, ldconfig): it runs only as root, in a private mount namespace
where /usr/local is an empty tmpfs and /etc a copy, so the machine is left as
it was.

Usage: readme_test.py SOURCE_TREE WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(\w*)\s*$")


def file_blocks(readme):
    """(line number, path, text) of each block that shows a file."""
    lines = readme.splitlines()
    out = []
    for i, line in enumerate(lines):
        m = re.match(r"^<!-- file: (\S+) -->$", line.strip())
        if m and i + 1 < len(lines) and FENCE.match(lines[i + 1]):
            j = i + 2
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            out.append((i + 3, m.group(1), "\n".join(lines[i + 2 : j]) + "\n"))
    return out


def blocks(readme):
    """(line number, kind, text) of each marked block."""
    lines = readme.splitlines()
    out = []
    i = 0
    while i < len(lines):
        mark = lines[i].strip()
        if mark in ("<!-- run -->", "<!-- run as root -->") and i + 1 < len(lines):
            m = FENCE.match(lines[i + 1])
            if not m:
                sys.exit(f"README.md:{i + 1}: a run mark must stand right before a fence")
            j = i + 2
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            out.append((i + 3, "root" if "root" in mark else "plain", lines[i + 2 : j]))
            i = j
        i += 1
    return out


def steps(body):
    """Commands and their expected output (None: not compared)."""
    if not any(l.startswith("$ ") for l in body):
        return [("\n".join(body), None)]
    result = []
    for line in body:
        if line.startswith("$ "):
            result.append([line[2:], []])
        elif result:
            result[-1][1].append(line)
    return [(cmd, out if out else None) for cmd, out in result]


def run(cmd, cwd, env):
    p = subprocess.run(["bash", "-euo", "pipefail", "-c", cmd], cwd=cwd, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


def fresh_copy(source, work):
    """The files a clone of the repository has (tracked, and new ones not ignored)."""
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=source, check=True, stdout=subprocess.PIPE).stdout.split(b"\0")
    for f in filter(None, files):
        f = f.decode()
        src = os.path.join(source, f)
        if not os.path.lexists(src):
            continue  # deleted in the working tree
        dst = os.path.join(work, f)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst, follow_symlinks=False)
    subprocess.run(["git", "init", "-q"], cwd=work, check=True)
    subprocess.run(["git", "add", "-A"], cwd=work, check=True)


def isolate():
    """Re-run this script in a private mount namespace (root only)."""
    if os.environ.get("GEXO_README_ISOLATED") == "1":
        etc = os.environ["GEXO_README_ETC"]
        for cmd in (["mount", "-t", "tmpfs", "tmpfs", "/usr/local"],
                    ["cp", "-a", "/etc/.", etc], ["mount", "--bind", etc, "/etc"]):
            subprocess.run(cmd, check=True)
        return True
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return False
    env = dict(os.environ, GEXO_README_ISOLATED="1",
               GEXO_README_ETC=os.path.join(sys.argv[2] + ".etc"))
    os.makedirs(env["GEXO_README_ETC"], exist_ok=True)
    r = subprocess.run(["unshare", "--mount", "--propagation", "private",
                        sys.executable] + sys.argv, env=env)
    shutil.rmtree(env["GEXO_README_ETC"], ignore_errors=True)
    sys.exit(r.returncode)


def main():
    source, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    as_root = isolate()
    fresh_copy(source, work)
    env = dict(os.environ)
    env.pop("GEXO_README_ISOLATED", None)
    env.pop("GEXO_README_ETC", None)
    # Fewer threads than the machine has: ctest runs other tests meanwhile.
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    env["PATH"] = os.path.join(work, "build", "default", "bin") + os.pathsep + env.get("PATH", "")
    failures = 0
    status, out = run("scripts/demo.sh", work, env)
    if status != 0:
        print(out)
        sys.exit(f"scripts/demo.sh exited with {status}")
    print("scripts/demo.sh: ok")
    with open(os.path.join(work, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    for line, path, text in file_blocks(readme):
        with open(os.path.join(work, path), encoding="utf-8") as f:
            if f.read() != text:
                failures += 1
                print(f"README.md:{line}: FAILED: the block is not {path} as it stands")
    found = blocks(readme)
    for line, kind, body in found:
        if kind == "root" and not as_root:
            print(f"README.md:{line}: not run (needs root and unshare)")
            continue
        for cmd, expected in steps(body):
            status, out = run(cmd, work, env)
            got = [l.rstrip() for l in out.rstrip("\n").splitlines()]
            want = None if expected is None else [l.rstrip() for l in expected]
            if status != 0 or (want is not None and got != want):
                failures += 1
                print(f"README.md:{line}: FAILED (exit status {status}): {cmd}")
                if want is not None:
                    print("  expected:\n    " + "\n    ".join(want))
                print("  printed:\n    " + "\n    ".join(got[-40:]))
            else:
                print(f"README.md:{line}: ok: {cmd.splitlines()[0][:100]}")
    print(f"{len(found)} runnable blocks, {failures} failed")
    sys.exit(1 if failures or not found else 0)


if __name__ == "__main__":
    main()
