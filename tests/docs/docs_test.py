#!/usr/bin/env python3
"""Runs the runnable shell blocks of README.md and of every page under docs/,
as a newcomer types them, in a fresh copy of the repository.

    docs_test.py SOURCE_TREE WORK_DIR

What a block is:
- A block is runnable when the line before its opening fence is ``<!-- run -->``
  (or ``<!-- run as root -->``, which says the same to the page's editors: the
  reader is root, as the Quick start says). In a block whose lines start with
  ``$ ``, each such line is a command and the lines after it, up to the next
  command, are what it must print (stdout and stderr together, compared
  exactly, trailing blanks aside; a command shown without output is not
  compared). Any other runnable block is a script, run as one piece with
  ``set -e``. Every command must exit with status 0.
- A block after ``<!-- file: PATH -->`` must be that file of the repository,
  word for word.
- A block after ``<!-- packages: VARIABLE ... -->`` is an apt-get line that
  must install exactly the packages of those variables of scripts/lib.sh (the
  lists the scripts install), so that a page never names other packages than
  the tests use. It is not run.
- A runnable block in ```python runs as a file given to python3; one in
  ```pycon (lines typed after >>>, and what they print) is checked by
  doctest.
- A block may stand indented in a list; its lines lose the fence's indent.
- Every link of a page to a file of the repository must lead to it, and to a
  heading of it when it names one (#anchor, as GitHub makes them).
- A release file a page names (gexo-1.0.0-windows.zip, gexo_1.0.0...) has the
  version that the installed gexo --version gives.

How it runs them: README.md first (its Quick start runs scripts/demo.sh,
which builds gexo and installs it into /usr/local), then the pages of docs/
in the order of their names. Each page gets one bash, started in the copy's
top folder, that runs its blocks one after the other, as the reader's one
terminal would: a `cd` or an `export` of one block holds for the next ones.
The shell starts with what a new root login has: PATH
/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin, an empty home
folder of its own, LANG (C.UTF-8 unless set); nothing else of this process's
environment, except CMAKE_BUILD_PARALLEL_LEVEL (4 unless set: ctest runs
other tests meanwhile), which changes how many compilers run, not what the
commands do. `pipefail` is on. Standard input is /dev/null.

The machine is left as it was. The pages install into /usr/local and run
ldconfig as root; the test gives them a private /usr/local and /etc, in the
first of these that works here (GEXO_DOCS_ISOLATION=namespace, userns or
restore picks one):
- namespace: a private mount namespace (unshare --mount, as root with
  CAP_SYS_ADMIN): /usr/local an empty tmpfs, /etc a copy;
- userns: the same in a user namespace of its own (unshare --user
  --map-root-user --mount: without CAP_SYS_ADMIN, or not as root, where the
  kernel allows user namespaces; not inside a chroot);
- restore: without any namespace (a chroot, a container without extra
  privileges), as root: the test notes every file under /usr/local and keeps
  /etc/ld.so.cache, runs the pages on the machine itself, then
  removes what appeared under /usr/local and puts the linker's cache back. It
  refuses to start when /usr/local already holds a gexo (it would write over
  it), fails when a file that was there before changed, and a run killed
  before it could clean up is cleaned up by the next run (the notes are kept
  beside WORK_DIR). Something else writing into /usr/local during the test
  would lose its new files.

The fresh copy is removed after a run that passed (it holds a whole build),
and kept for a look after one that failed.
"""
import fcntl
import json
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

FENCE = re.compile(r"^( *)```(\w*)\s*$")  # a block may stand indented in a list
RUN_MARKS = ("<!-- run -->", "<!-- run as root -->")
LOGIN_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
STEP_DONE = "__gexo_docs_step_done__"


# ---------------------------------------------------------------- the pages


def pages(top):
    """README.md, then the pages of docs/ by name."""
    docs = os.path.join(top, "docs")
    names = sorted(f for f in os.listdir(docs) if f.endswith(".md")) if os.path.isdir(docs) else []
    return ["README.md"] + [f"docs/{f}" for f in names]


def fenced(lines, i):
    """The block whose fence is lines[i]: (language, its lines without the
    fence's indent, the index of the closing fence)."""
    m = FENCE.match(lines[i])
    indent = len(m.group(1))
    j = i + 1
    while j < len(lines) and lines[j].strip() != "```":
        j += 1
    return m.group(2), [l[indent:] for l in lines[i + 1 : j]], j


def marked_blocks(page, text, mark):
    """(line number, argument of the mark, language, lines) of each block
    right after a line "<!-- MARK ARGUMENT -->"."""
    lines = text.splitlines()
    out = []
    for i, line in enumerate(lines):
        m = re.fullmatch(r"<!-- (" + mark + r")\b:? ?(.*?) ?-->", line.strip())
        if not m:
            continue
        if i + 1 >= len(lines) or not FENCE.match(lines[i + 1]):
            sys.exit(f"{page}:{i + 1}: a mark '{line.strip()}' must stand right before a fence")
        language, body, _ = fenced(lines, i + 1)
        out.append((i + 3, m.group(2), language, body))
    return out


def file_blocks(page, text):
    """(line number, path, text) of each block that shows a file."""
    return [(n, arg, "\n".join(body) + "\n") for n, arg, _, body in marked_blocks(page, text, "file")]


def run_blocks(page, text):
    """(line number, language, lines) of each runnable block."""
    return [(n, language, body) for n, _, language, body in marked_blocks(page, text, "run")]


def package_blocks(page, text):
    """(line number, variables, package names) of each block of apt-get lines
    that must name the packages of scripts/lib.sh's variables."""
    out = []
    for n, arg, _, body in marked_blocks(page, text, "packages"):
        words = " ".join(l.rstrip("\\") for l in body).replace("&&", " ").split()
        names = set()
        for k, w in enumerate(words):
            if w == "install":
                names.update(x for x in words[k + 1 :] if not x.startswith("-") and x != "apt-get")
        out.append((n, arg.split(), names))
    return out


def slug(heading):
    """The anchor a heading gets on GitHub: lower case, punctuation but - and _
    dropped, blanks as -."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def broken_links(top, page, text):
    """(line number, link) of each link to a file of the repository that is
    not there, or to a heading that the page linked to does not have."""
    out = []
    inside = False
    for n, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
        if inside:
            continue
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"[a-z]+:", target):
                continue  # http:, mailto:
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(top, os.path.dirname(page), path)) if path else \
                os.path.join(top, page)
            if not os.path.exists(file):
                out.append((n, target))
            elif anchor and file.endswith(".md"):
                with open(file, encoding="utf-8") as f:
                    headings = [slug(l.lstrip("#")) for l in f.read().splitlines()
                                if re.match(r"#+ ", l)]
                if anchor not in headings:
                    out.append((n, target))
    return out


def lib_packages(top, variables):
    """The packages that scripts/lib.sh's variables name."""
    script = ". scripts/lib.sh; echo " + " ".join(f"${v}" for v in variables)
    p = subprocess.run(["bash", "-c", script], cwd=top, stdout=subprocess.PIPE, text=True, check=True)
    return set(p.stdout.split())


def steps(language, body, scratch):
    """(command, expected output or None, is a script) of a block. A Python
    block runs as a file given to python3; a pycon block (>>> lines and what
    they print) is checked by doctest, as typed into python3."""
    if language in ("python", "pycon"):
        path = os.path.join(scratch, "block.py" if language == "python" else "block.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(body) + "\n")
        runner = "python3" if language == "python" else "python3 -m doctest"
        return [(f"{runner} {shlex.quote(path)}", None, False)]
    if not any(l.startswith("$ ") for l in body):
        return [("\n".join(body), None, True)]
    result = []
    for line in body:
        if line.startswith("$ "):
            result.append([line[2:], []])
        elif result:
            result[-1][1].append(line)
    return [(cmd, out if out else None, False) for cmd, out in result]


# ---------------------------------------------------------------- the shell


class Session:
    """One bash that runs a page's commands one after the other."""

    def __init__(self, cwd, env, scratch):
        self.cwd, self.env, self.scratch = cwd, env, scratch
        self.shell = None

    def start(self):
        self.shell = subprocess.Popen(["bash", "--noprofile", "--norc"], cwd=self.cwd, env=self.env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
        self.shell.stdin.write("set -o pipefail\n")

    def run(self, command, script):
        """(exit status, what it printed). A script that fails ends the shell
        (set -e, as a script file would); the next step starts a new one."""
        if self.shell is None:
            self.start()
        step, out = os.path.join(self.scratch, "step.sh"), os.path.join(self.scratch, "out")
        with open(step, "w", encoding="utf-8") as f:
            f.write(f"set -e\n{command}\nset +e\n" if script else command + "\n")
        open(out, "w").close()
        self.shell.stdin.write(f"source {shlex.quote(step)} </dev/null >{shlex.quote(out)} 2>&1\n"
                               f"echo {STEP_DONE} $?\n")
        self.shell.stdin.flush()
        status = None
        for line in self.shell.stdout:
            if line.startswith(STEP_DONE):
                status = int(line.split()[1])
                break
        with open(out, encoding="utf-8", errors="replace") as f:
            printed = f.read()
        if status is None:  # the shell ended
            status = self.shell.wait() or 1
            printed += "\n(the shell ended here; the page's next commands start a new one)"
            self.shell = None
        return status, printed

    def close(self):
        if self.shell is not None:
            self.shell.stdin.close()
            self.shell.wait()
            self.shell = None


def login_env(home):
    env = {
        "PATH": LOGIN_PATH,
        "HOME": home,
        "USER": "root",
        "LOGNAME": "root",
        "SHELL": "/bin/bash",
        "TERM": "dumb",
        "LANG": os.environ.get("LANG") or "C.UTF-8",
        "CMAKE_BUILD_PARALLEL_LEVEL": os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4"),
    }
    if os.environ.get("LC_ALL"):
        env["LC_ALL"] = os.environ["LC_ALL"]
    return env


# ---------------------------------------------------------------- a private root


def isolate(state_dir):
    """Gives this process (and so the pages) a private /usr/local and /etc, or
    the means to put them back; returns the way chosen."""
    inside = os.environ.get("GEXO_DOCS_INSIDE")
    if inside:
        etc = os.path.join(state_dir, "etc")
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/usr/local"], check=True)
        os.makedirs(etc, exist_ok=True)
        # What cannot be read here (a user namespace of a user other than root)
        # is left out of the copy: the pages do not need it.
        subprocess.run(["cp", "-a", "/etc/.", etc], stderr=subprocess.DEVNULL)
        subprocess.run(["mount", "--bind", etc, "/etc"], check=True)
        return inside
    wanted = os.environ.get("GEXO_DOCS_ISOLATION", "auto")
    ways = {
        "namespace": ["unshare", "--mount", "--propagation", "private"],
        # Mounts of a user namespace's own mount namespace never propagate
        # back: the propagation of / can stay as it is (a chroot's / is no
        # mount point and cannot be made private).
        "userns": ["unshare", "--user", "--map-root-user", "--mount", "--propagation", "unchanged"],
    }
    if wanted not in ("auto", "restore") and wanted not in ways:
        sys.exit(f"GEXO_DOCS_ISOLATION={wanted}: give namespace, userns or restore")
    tried = []
    for name, command in ways.items():
        if wanted not in ("auto", name) or not shutil.which("unshare"):
            continue
        probe = subprocess.run(command + ["true"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        if probe.returncode != 0:
            tried.append(f"{name}: {probe.stderr.strip()}")
            continue
        os.makedirs(state_dir, exist_ok=True)
        env = dict(os.environ, GEXO_DOCS_INSIDE=name)
        r = subprocess.run(command + [sys.executable] + sys.argv, env=env)
        shutil.rmtree(os.path.join(state_dir, "etc"), ignore_errors=True)
        sys.exit(r.returncode)
    if wanted in ("auto", "restore") and os.geteuid() == 0:
        return "restore"
    sys.exit("cannot give the pages a private /usr/local and /etc: " + "; ".join(tried) +
             ("; and without a namespace the test must run as root" if os.geteuid() else ""))


def listing(top):
    """Every path under top: (kind, size, mtime, inode, link target)."""
    out = {}
    for d, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(d, name)
            try:
                s = os.lstat(p)
            except FileNotFoundError:
                continue
            kind = "d" if stat.S_ISDIR(s.st_mode) else "l" if stat.S_ISLNK(s.st_mode) else "f"
            out[p] = (kind, s.st_size, s.st_mtime_ns, s.st_ino,
                      os.readlink(p) if kind == "l" else None)
    return out


class Restorer:
    """Notes /usr/local and /etc, and puts them back as they were."""

    WATCHED = ("/usr/local",)
    CACHE = "/etc/ld.so.cache"

    def __init__(self, state_dir):
        # One restoring run at a time on a machine: two would each note the
        # other's files and put back each other's cache.
        self.lock = open(os.path.join(tempfile.gettempdir(), "gexo-docs-restore.lock"), "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.state_dir = state_dir
        self.notes = os.path.join(state_dir, "restore.json")
        self.cache_copy = os.path.join(state_dir, "ld.so.cache")
        if os.path.exists(self.notes):
            print(f"a run killed before it cleaned up left {self.notes}: cleaning up after it")
            self.restore()
        present = sorted(p for p in listing("/usr/local") if "gexo" in os.path.basename(p).lower())
        if present:
            sys.exit("restore: /usr/local already holds gexo (" + ", ".join(present[:5]) +
                     "), which the pages would write over; remove it, or run where a mount "
                     "namespace is possible")
        os.makedirs(state_dir, exist_ok=True)
        if os.path.exists(self.CACHE):
            shutil.copy2(self.CACHE, self.cache_copy)
        before = {top: listing(top) for top in self.WATCHED}
        with open(self.notes, "w") as f:
            json.dump(before, f)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self.on_signal)

    def on_signal(self, number, frame):
        self.restore()
        sys.exit(128 + number)

    def restore(self):
        """Removes what is new under /usr/local, puts the linker's cache back;
        returns the changes it could not undo (a file of /usr/local that was
        there before and changed or went)."""
        with open(self.notes) as f:
            before = json.load(f)
        problems = []
        if os.path.exists(self.cache_copy):
            tmp = self.CACHE + ".gexo-docs-test"
            shutil.copy2(self.cache_copy, tmp)
            os.replace(tmp, self.CACHE)
        for top in self.WATCHED:
            then = {p: tuple(v) for p, v in before[top].items()}
            now = listing(top)
            new = sorted((p for p in now if p not in then), key=len, reverse=True)
            for p in new:
                if now[p][0] == "d":
                    shutil.rmtree(p, ignore_errors=True)
                else:
                    os.unlink(p)
            for p, v in then.items():
                if p == self.CACHE or v[0] == "d":
                    continue
                w = now.get(p)
                if w is None:
                    problems.append(f"{p} was removed")
                elif (w[0], w[1], w[2], w[4]) != (v[0], v[1], v[2], v[4]):
                    problems.append(f"{p} was changed")
        os.unlink(self.notes)
        if os.path.exists(self.cache_copy):
            os.unlink(self.cache_copy)
        return problems


# ---------------------------------------------------------------- the run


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


def run_pages(work, scratch):
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    env = login_env(home)
    failures = ran = 0
    for page in pages(work):
        with open(os.path.join(work, page), encoding="utf-8") as f:
            text = f.read()
        for line, path, body in file_blocks(page, text):
            with open(os.path.join(work, path), encoding="utf-8") as f:
                if f.read() != body:
                    failures += 1
                    print(f"{page}:{line}: FAILED: the block is not {path} as it stands")
        for line, target in broken_links(work, page, text):
            failures += 1
            print(f"{page}:{line}: FAILED: the link {target} leads nowhere")
        for line, variables, names in package_blocks(page, text):
            want = lib_packages(work, variables)
            if names != want:
                failures += 1
                print(f"{page}:{line}: FAILED: the packages are not {' '.join(variables)} of "
                      f"scripts/lib.sh: missing {sorted(want - names)}, extra {sorted(names - want)}")
        session = Session(work, env, scratch)
        for line, language, body in run_blocks(page, text):
            ran += 1
            for cmd, expected, script in steps(language, body, scratch):
                started = time.monotonic()
                status, out = session.run(cmd, script)
                took = time.monotonic() - started
                got = [l.rstrip() for l in out.rstrip("\n").splitlines()]
                want = None if expected is None else [l.rstrip() for l in expected]
                if status != 0 or (want is not None and got != want):
                    failures += 1
                    print(f"{page}:{line}: FAILED (exit status {status}): {cmd}")
                    if want is not None:
                        print("  expected:\n    " + "\n    ".join(want))
                    print("  printed:\n    " + "\n    ".join(got[-40:]))
                else:
                    print(f"{page}:{line}: ok ({took:.1f} s): {cmd.splitlines()[0][:100]}")
        session.close()
    failures += stale_versions(work)
    return ran, failures


def stale_versions(work):
    """The pages name the release's files by the release number in VERSION
    (gexo-1.0.0-windows.zip), which gexo --version gives: a page that names
    another fails. (The fixture of the restore test has no VERSION and no
    such names.)"""
    try:
        with open(os.path.join(work, "VERSION"), encoding="utf-8") as f:
            m = re.fullmatch(r"(\d+\.\d+\.\d+)\s*", f.read())
    except FileNotFoundError:
        return 0
    if not m:
        print("FAILED: VERSION does not hold a release number")
        return 1
    version, failures = m.group(1), 0
    for page in pages(work):
        with open(os.path.join(work, page), encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                for named in re.findall(r"\bgexo[-_](\d+\.\d+\.\d+)\b", line):
                    if named != version:
                        failures += 1
                        print(f"{page}:{n}: FAILED: names version {named}; VERSION says {version}")
    return failures


def main():
    source, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    state_dir = work + ".state"
    way = isolate(state_dir)
    print(f"a private root by: {way}")
    restorer = Restorer(state_dir) if way == "restore" else None
    scratch = work + ".session"
    ran = failures = 0
    started = time.monotonic()
    try:
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        fresh_copy(source, work)
        ran, failures = run_pages(work, scratch)
    finally:
        if restorer is not None:
            for p in restorer.restore():
                print(f"restore: FAILED: {p}")
                failures += 1
    print(f"{ran} runnable blocks, {failures} failed, in {time.monotonic() - started:.0f} s")
    if failures == 0 and ran:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(1 if failures or not ran else 0)


if __name__ == "__main__":
    main()
