"""The command line of the derivation scripts (series.py, fits.py): the
arguments, the lines written to standard output and the exit status."""
import argparse
import sys


def run(what, description, make_lines, add_arguments=None):
    """Parses the command line (add_arguments(parser) adds the script's own
    arguments) and writes the lines make_lines(arguments) returns to standard
    output. Exits with 2 for a bad command line, 1 when the output cannot be
    written (a full disk, a closed pipe), 130 when interrupted."""
    try:
        parser = argparse.ArgumentParser(description=description)
        if add_arguments:
            add_arguments(parser)
        lines = make_lines(parser.parse_args())
        try:
            sys.stdout.write("\n".join(lines) + "\n")
            sys.stdout.flush()
        except OSError as e:
            sys.stderr.write(f"{parser.prog}: cannot write {what}: {e.strerror}\n")
            sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
