#!/usr/bin/env python3
"""Checks the compile commands of a build: every source file of ours gets the
warning flags, and the framework's headers come in only as system headers
(so their warnings stay out of ours).

    check-warning-flags.py BUILD_DIR SOURCE_DIR FRAMEWORK_DIR "FLAG FLAG..."

Our files are those under SOURCE_DIR, leaving out code generated into
BUILD_DIR and the framework library's own files, which carry the modules'
flags. Prints each file that breaks a rule and exits non-zero.
"""

import json
import os
import shlex
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    build, source, framework = (os.path.realpath(p) for p in sys.argv[1:4])
    flags = sys.argv[4].split()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)

    problems, checked = [], 0
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        output = words[words.index("-o") + 1] if "-o" in words else ""
        if (not path.startswith(source + os.sep) or path.startswith(build + os.sep)
                or "/quillory_framework.dir/" in "/" + output):
            continue
        checked += 1
        missing = [flag for flag in flags if flag not in words]
        if missing:
            problems.append("%s: no %s" % (path, " ".join(missing)))
        plain = [w for w in words if w.startswith("-I")
                 and os.path.realpath(w[2:]).startswith(framework)]
        if plain:
            problems.append("%s: the framework as a plain include path (%s)" % (path, plain[0]))

    for problem in problems:
        print(problem)
    print("check-warning-flags: %d files of ours, %d problems" % (checked, len(problems)))
    sys.exit(1 if problems or checked == 0 else 0)


if __name__ == "__main__":
    main()
