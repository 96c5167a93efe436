#!/usr/bin/env python3
"""Compiles every source file of the project with clang (syntax and semantic
checks, no code generation), using the flags of the gcc build.

    python3 tools/clang_check.py BUILD_DIR [JOBS]

Takes the project's own entries of BUILD_DIR/compile_commands.json (the
framework's module sources are left out: the framework is not ours to fix)
and adds the fuzz targets, which only clang builds, with the flags of a tool
that links the same library. Files that share their flags and use the
framework share a precompiled header of the framework's modules (and of
GoogleTest for tests), which saves most of the time. The gcc build's warning
flags come along, and the framework's headers are system headers there too.
Exits non-zero when any file fails or draws a warning, printing clang's
messages for it.
"""

import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

# Sources that only the libFuzzer configurations compile.
FUZZ_SOURCES = ["tests/fuzz/StateFuzzer.cpp", "tools/fuzz_preset.cpp"]
# A tool whose flags (the framework's include paths and definitions) suit them.
FUZZ_FLAGS_FROM = "tools/quillory-render.cpp"


# What the precompiled header of a group of framework-side files holds.
FRAMEWORK_HEADERS = ["juce_audio_utils/juce_audio_utils.h", "juce_gui_extra/juce_gui_extra.h"]
TEST_HEADERS = ["gtest/gtest.h"]
# Groups smaller than this compile faster without one.
MIN_GROUP_FOR_PCH = 4
# A file that asks the framework for its X11 declarations before including it
# cannot start from a header precompiled without them.
WANTS_X_HEADERS = "#define JUCE_GUI_BASICS_INCLUDE_XHEADERS"


def flags_of(entry):
    """The compiler flags of an entry, without the compiler, source and output."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word == "-c" or word == entry["file"]:
            continue
        else:
            out.append(word)
    return out


def make_pch(directory, flags, folder, index):
    """Builds a precompiled header for these flags; its path, or None."""
    headers = FRAMEWORK_HEADERS + (TEST_HEADERS if any(f.startswith("-DGTEST_") for f in flags) else [])
    header = os.path.join(folder, "group%d.h" % index)
    with open(header, "w") as f:
        f.writelines("#include <%s>\n" % h for h in headers)
    pch = header + ".pch"
    done = subprocess.run(["clang++"] + flags + ["-x", "c++-header", header, "-o", pch],
                          cwd=directory, capture_output=True, text=True)
    return pch if done.returncode == 0 else None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)

    own = [e for e in entries if os.path.abspath(e["file"]).startswith(root + os.sep)]
    work = [(e["directory"], flags_of(e), e["file"]) for e in own]
    template = next((e for e in own if e["file"].endswith(FUZZ_FLAGS_FROM)), None)
    if template is None:
        sys.exit("clang_check: no entry for " + FUZZ_FLAGS_FROM + " in compile_commands.json")
    for source in FUZZ_SOURCES:
        path = os.path.join(root, source)
        if os.path.exists(path):
            work.append((template["directory"], flags_of(template), path))

    start = time.monotonic()
    folder = tempfile.mkdtemp(prefix="quillory-clang-check.")
    groups = {}
    for directory, flags, source in work:
        if any(f.startswith("-DJUCE_") for f in flags):
            groups.setdefault(tuple(flags), []).append(directory)
    wanted = [(dirs[0], list(flags), i) for i, (flags, dirs) in enumerate(groups.items())
              if len(dirs) >= MIN_GROUP_FOR_PCH]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        built = list(pool.map(lambda w: make_pch(w[0], w[1], folder, w[2]), wanted))
    pch_for = {tuple(w[1]): pch for w, pch in zip(wanted, built) if pch is not None}

    def wants_x_headers(source):
        with open(source, errors="replace") as f:
            return WANTS_X_HEADERS in f.read()

    work = [(d, ["clang++", "-fsyntax-only"] + f
             + (["-include-pch", pch_for[tuple(f)]] if tuple(f) in pch_for and not wants_x_headers(s_) else [])
             + [s_], s_)
            for d, f, s_ in work]

    def run(item):
        directory, command, source = item
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, done.returncode, done.stderr

    failed, warned = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, messages in pool.map(run, work):
            warnings = messages.count("warning:")
            warned += warnings
            if code != 0:
                failed.append(source)
            if code != 0 or warnings:
                sys.stderr.write(messages)
    shutil.rmtree(folder, ignore_errors=True)
    print("clang_check: %d files (%d precompiled headers), %d failed, %d warnings, %.0f s"
          % (len(work), len(pch_for), len(failed), warned, time.monotonic() - start))
    sys.exit(1 if failed or warned else 0)


if __name__ == "__main__":
    main()
