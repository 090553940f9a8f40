#!/usr/bin/env python3
"""The documentation's test without a namespace (GEXO_DOCS_ISOLATION=restore,
as in a chroot or a container without privileges) leaves the machine as it
was: a page that installs a file into /usr/local and runs ldconfig, run by
docs_test.py on a small repository of its own; afterwards the file is gone
and /etc/ld.so.cache holds its old bytes. Then a run killed in the middle of
a page: the next run cleans up after it.

    restore_test.py DOCS_TEST WORK_DIR

As root only (exit 77, skipped, otherwise, or where /usr/local already holds
a gexo, which the restore mode refuses to write over).
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = 77


def repository(top, page):
    if os.path.exists(top):
        shutil.rmtree(top)
    os.makedirs(os.path.join(top, "docs"))
    with open(os.path.join(top, "README.md"), "w") as f:
        f.write(page)
    with open(os.path.join(top, "docs", "page.md"), "w") as f:
        f.write("# A page\n\n<!-- run -->\n```sh\n$ echo the page ran\nthe page ran\n```\n")
    subprocess.run(["git", "init", "-q"], cwd=top, check=True)
    subprocess.run(["git", "add", "-A"], cwd=top, check=True)


def run(docs_test, top, work):
    env = dict(os.environ, GEXO_DOCS_ISOLATION="restore")
    return subprocess.run([sys.executable, docs_test, top, work], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def main():
    docs_test, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        print("skipped: the restore mode needs root")
        sys.exit(SKIP)
    for d, _, files in os.walk("/usr/local"):
        if any("gexo" in n.lower() for n in files):
            print(f"skipped: /usr/local already holds a gexo ({d})")
            sys.exit(SKIP)
    marker = f"/usr/local/share/docs-restore-test-{os.getpid()}"
    with open("/etc/ld.so.cache", "rb") as f:
        cache = f.read()
    problems = []

    # A page that installs a library and runs ldconfig.
    lib = f"libdocsrestore{os.getpid()}.so.1"
    top = work + "/repo"
    repository(top, "# Test\n\n<!-- run as root -->\n```sh\n"
               f"mkdir -p {marker} && echo x > {marker}/file\n"
               f"cc -shared -x c /dev/null -Wl,-soname,{lib} -o /usr/local/lib/{lib}\n"
               f"ldconfig && ldconfig -p | grep -q {lib}\n```\n")
    r = run(docs_test, top, work + "/fresh")
    print(r.stdout)
    if r.returncode != 0 or "a private root by: restore" not in r.stdout:
        problems.append(f"the run failed or did not restore (status {r.returncode})")
    if not re.search(r"docs/page.md:5: ok .*: echo the page ran", r.stdout):
        problems.append("docs/page.md did not run")
    for left in (marker, f"/usr/local/lib/{lib}"):
        if os.path.exists(left):
            problems.append(f"{left} was left behind")
    with open("/etc/ld.so.cache", "rb") as f:
        if f.read() != cache:
            problems.append("/etc/ld.so.cache was not put back")

    # A run killed in the middle: its notes stay; the next run cleans up.
    repository(top, "# Test\n\n<!-- run as root -->\n```sh\n"
               f"mkdir -p {marker} && echo x > {marker}/file\n"
               "kill -9 $PPID\n```\n")
    run(docs_test, top, work + "/fresh")
    if not os.path.exists(marker):
        problems.append("the killed run did not even install (the test proves nothing)")
    repository(top, "# Test\n\n<!-- run -->\n```sh\n$ echo again\nagain\n```\n")
    r = run(docs_test, top, work + "/fresh")
    print(r.stdout)
    if "cleaning up after it" not in r.stdout or os.path.exists(marker):
        problems.append(f"the next run did not clean up after the killed one ({marker})")
    shutil.rmtree(marker, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAILED:", p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
