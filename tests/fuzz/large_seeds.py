#!/usr/bin/env python3
"""Writes the large seed inputs of the fuzz targets into OUTDIR/<target>/.

They are beyond the campaign's -max_len (deep nesting, long repeated tokens),
so the repository keeps this recipe instead of the files, and each input runs
whole, once, as a ctest entry of its own. Usage: large_seeds.py OUTDIR"""
import os
import sys

LEVELS = 200000  # far deeper than a recursive parse or write could follow
LONG = 400000    # bytes of one long token


def deep_array(levels=LEVELS):
    return b"[" * levels + b"]" * levels


def deep_object(levels=LEVELS):
    return b'{"a":' * levels + b"1" + b"}" * levels


def in_member(key, body):
    return b'{"' + key + b'":' + body + b"}"


BODIES = {
    "deep-array": deep_array(),
    "deep-object": deep_object(),
    "open-arrays": b"[" * LEVELS,
    "long-string": b'{"a":"' + b"x" * LONG + b'"}',
    "long-number": b"[" + b"1" * LONG + b"]",
    "many-members": b"{" + b",".join([b'"k":1'] * (LONG // 6)) + b"}",
}

# The bytes a target reads before its JSON text: flags, sizes and chunks of
# its input layout, all zero so that nothing else is drawn from the input.
PREFIXES = {
    "fuzz_template_json": b"",
    "fuzz_tabulex_template_json": b"",
    "fuzz_report_model": b"",
    "fuzz_multi_source_reply": b"",
    "fuzz_conn_list": b"",
    "fuzz_data_check_page": b"",
    "fuzz_descriptors": b"\x00",
    "fuzz_repaint_requests": b"\x00",
    "fuzz_plugin_options": b"\x00\x00",
    "fuzz_page_reshape": b"\x00S\x00",
    # merges, cells, the four fixed counts and the rows: 2 bytes each
    "fuzz_expand_run": b"\x00" * 14,
    # merges, cells, upload items and the three foot counts
    "fuzz_cell_models": b"\x00" * 12,
}

# Texts that must be read as an object of the target's own keys to go deep.
WRAPPED = {
    "fuzz_page_reshape": lambda body: b'{"Pages":[{}],"x":' + body + b"}",
    "fuzz_expand_run": lambda body: in_member(b"NoShowRowIndexs", body),
    "fuzz_cell_models": lambda body: in_member(b"x", body),
}


def seeds(target):
    prefix = PREFIXES[target]
    wrap = WRAPPED.get(target, lambda body: body)
    for name, body in BODIES.items():
        yield name, prefix + wrap(body)
    if target == "fuzz_template_json":
        yield "deep-in-sheet", in_member(b"SheetArray", b"[" + deep_object() + b"]")


def script_eval_seeds():
    """Formulas and report scripts past what the script engine holds: a flag
    byte (every path), the formula, a zero byte, the script."""
    def both(formula, script=b""):
        return b"\x07" + formula + b"\x00" + script
    return [
        ("huge-range", both(b"=A1:AN26000")),
        ("huge-range-repeated", both(b"=" + b"+".join([b"SUM(A1:AN26000)"] * 100))),
        ("array-2m", both(b"=[" + b",".join([b"1"] * 2000000) + b"].length")),
        ("script-array-600k", both(b"", b"var a=[" + b",".join([b"1"] * 600000) + b"];")),
        ("holes-600k", both(b"=[" + b"," * 600000 + b"].length")),
        ("template-60k", both(b"=`" + b"${1}" * 60000 + b"`.length")),
        ("operator-chain", both(b"=1" + b"+1" * (LONG // 2))),
        ("divisions", both(b"=1" + b"/(1)" * (LONG // 4))),
        ("quoted-slashes", both(b'="' + b"/" * LONG + b'"')),
        ("text-doubled", both(b"=(function(){var s='x';for(var i=0;i<31;++i)s=s+s+'';"
                              b"return s.charCodeAt(s.length-1);})()")),
    ]


def main():
    out = sys.argv[1]
    for target in list(PREFIXES) + ["fuzz_script_object", "fuzz_script_eval"]:
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        if target == "fuzz_script_eval":
            items = script_eval_seeds()
        elif target == "fuzz_script_object":
            # a font text up to the NUL, then a data-source text
            items = [("deep-font", in_member(b"family", deep_array()) + b"\x00{}"),
                     ("deep-source", b"{}\x00" + in_member(b"name", deep_object()))]
        else:
            items = list(seeds(target))
        for name, data in items:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as existing:
                    if existing.read() == data:
                        continue
            except OSError:
                pass
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
