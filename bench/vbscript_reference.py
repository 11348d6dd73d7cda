#!/usr/bin/python3
"""Runs the benchmarks of bench_vbscript.cpp (in bench_qt) and Pygments'
lexers on the same 5,000-line scripts in one run and prints the times side by
side, with the loop of the VBScript interpreter beside the same loop in
JavaScript.

    bench/vbscript_reference.py [path/to/bench_qt] [repetitions]

The scripts: the sample scripts of the formatter tests
(tests/data/lexing/sample.vbs and sample.js) repeated line by
line to 5,000 lines, as bench_vbscript.cpp builds them.
"""

import os
import sys
import time

from pygments.lexers import JavascriptLexer, VBScriptLexer

from benchmark_runs import bench_program, best_times

# The benchmarks of bench_vbscript.cpp in bench_qt.
BENCHMARKS = ("BM_VbsLoop", "BM_JsLoop", "BM_FormaterVBScript5000Lines", "BM_FormaterJScript5000Lines")

HERE = os.path.dirname(os.path.abspath(__file__))


def script(name):
    with open(os.path.join(HERE, "..", "tests", "data", "lexing", name), encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return "".join(lines[i % len(lines)] + "\n" for i in range(5000))


def lex_time(lexer, text, reps):
    best = float("inf")
    for _ in range(reps):
        start = time.perf_counter()
        for _ in lexer.get_tokens_unprocessed(text):
            pass
        best = min(best, time.perf_counter() - start)
    return best


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program("bench_qt")
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    times = best_times(program, BENCHMARKS, reps)
    pyg_vbs = lex_time(VBScriptLexer(), script("sample.vbs"), reps)
    pyg_js = lex_time(JavascriptLexer(), script("sample.js"), reps)
    rows = [("VBScript formatter, 5,000 lines", times["BM_FormaterVBScript5000Lines"], "Pygments VBScriptLexer", pyg_vbs),
            ("JScript formatter, 5,000 lines", times["BM_FormaterJScript5000Lines"], "Pygments JavascriptLexer", pyg_js)]
    for name, ours, other, theirs in rows:
        print(f"{name}: {ours * 1e3:.3f} ms; {other}: {theirs * 1e3:.1f} ms; {theirs / ours:.0f} times faster")
    for arg, what in (("1", "with a member call"), ("0", "without the member call")):
        vbs, js = times["BM_VbsLoop/" + arg], times["BM_JsLoop/" + arg]
        print(f"Loop of 10^6 iterations {what}: VBScript {vbs * 1e3:.0f} ms, JavaScript {js * 1e3:.0f} ms; "
              f"ratio {vbs / js:.2f}")


if __name__ == "__main__":
    main()
