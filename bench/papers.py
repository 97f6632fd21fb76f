#!/usr/bin/env python3
"""Valid papers for the benchmarks, generated in one place.

near_limit() is the paper of about 32 MiB and 100,000 elements of mixed
content that bench/read-bench serves and parse_bench reads stage by stage
(CMake writes it into the build folder with this file's command line).
many_problems() is a pair of papers of the same size, one valid and one
with a given number of independent problems, for the cost of listing them.
with_section() puts new content into one section of a paper, after its
heading: bench/scaling's shapes go into the template fixture with it, and the
reading fuzz target (fuzz/harness.cpp, withSection) edits the fixtures the
same way for each input.

    bench/papers.py near-limit FILE   writes the near-limit paper to FILE
"""

import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
LIMIT = 33554432


def fixture(name):
    """The text of tests/fixtures/NAME."""
    with open(os.path.join(ROOT, "tests", "fixtures", name), encoding="utf-8") as f:
        return f.read()


def with_section(page, section, content):
    """page with the content of section after its heading (h1 for the title,
    h2 for the others) up to the section's end replaced by content."""
    start = page.index('data-section="%s">' % section)
    heading = "</h1>" if section == "title" else "</h2>"
    begin = page.index(heading, start) + len(heading)
    end = page.index("</section>", begin)
    return page[:begin] + content + page[end:]


TARGET_BYTES = 33_400_000
TARGET_ELEMENTS = 99_900

# The near-limit paper's own page, its argument section empty after the
# heading.
SKELETON = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<meta name="vesk-format" content="3">
<meta name="vesk-template" content="1.0">
<meta name="vesk-type" content="paper">
<meta name="vesk-subject" content="Benchmarks">
<title>A Paper Near the Limits</title>
</head>
<body>
<article>
<section id="title" data-section="title">
<h1>A Paper Near the Limits</h1>
<ul data-field="authors"><li>Bench Mark</li></ul>
</section>
<section id="keywords" data-section="keywords">
<h2>Keywords</h2>
<ul><li>load</li><li>limits</li></ul>
</section>
<section id="abstract" data-section="abstract">
<h2>Abstract</h2>
<p>A generated paper of mixed content for timing the reader.</p>
</section>
<section id="conclusion" data-section="conclusion">
<h2>Conclusion</h2>
<ol start="3"><li>Parse once.</li><li>Render once.</li></ol>
</section>
<section id="argument" data-section="argument">
<h2>Argument</h2>
</section>
<section id="audit" data-section="audit">
<h2>Audit</h2>
<p>Generated.</p>
<dl data-field="review"><dt>Reviewer</dt><dd data-field="reviewer">Bench</dd><dt>Result</dt><dd data-field="result">pending</dd><dt>Note</dt><dd data-field="note">Generated.</dd></dl>
</section>
</article>
</body>
</html>
"""

# Text with characters that the renderer escapes and white space it collapses.
WORDS = ("Quorum reads wait for the second_fastest replica & lease holders renew early; "
         "a*b < c > d [see] `x`\n  Zeitgeber \u00fcber Uhren, \u6642\u8a08\u306e\u305a\u308c, "
         "\u0437\u0430\u0434\u0435\u0440\u0436\u043a\u0430\u00a0ok. ")


def text(size, seed):
    """About size bytes of HTML-escaped text, cut at a word."""
    base = WORDS[seed % 7:] + WORDS
    out = (base * (size // len(base.encode()) + 2))
    out = out.encode()[:size].decode("utf-8", "ignore")
    return out.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# One block of the argument section: (markup with {0}..{3} for text, elements).
BLOCKS = [
    ("<h3>Part {i}</h3>\n<p>{0} <em>{1}</em> <strong>bold</strong> <code>x_{i}</code> "
     "<a href=\"#abstract\">back</a>.</p>\n", 6),
    ("<ul><li>{0}</li><li>{1}<ol start=\"-2\"><li>{2}</li><li>nested</li></ol></li></ul>\n", 6),
    ("<table><caption>Table {i}</caption><tr><th>Name</th><th>Value</th></tr>"
     "<tr><td>{0}</td><td>{i}|{i}</td></tr><tr><td>{1}</td></tr></table>\n", 10),
    ("<pre><code>{0}\n\n  ```\n{1}</code></pre>\n<blockquote><p>{2}</p><p>{3}</p></blockquote>\n", 5),
    ("<figure><figcaption>{0}</figcaption></figure>\n<p>{1}<br>{2}<sub>2</sub><sup>n</sup></p>\n", 6),
]


def build(cycles, size):
    parts = ["\n"]
    pieces = [text(size, s) for s in range(16)]
    for i in range(cycles):
        for j, (m, _) in enumerate(BLOCKS):
            parts.append(m.format(*(pieces[(i + j + k) % 16] for k in range(4)), i=i))
    return with_section(SKELETON, "argument", "".join(parts)).encode()


def near_limit():
    """The near-limit paper and its number of elements: the skeleton with
    cycles of BLOCKS in its argument section, about TARGET_BYTES long with at
    most TARGET_ELEMENTS elements."""
    per_cycle = sum(e for _, e in BLOCKS)
    cycles = (TARGET_ELEMENTS - 60) // per_cycle
    texts = cycles * sum(m.count("{%d}" % k) for m, _ in BLOCKS for k in range(4))
    markup = len(build(cycles, 0))
    escaped = sum(len(text(1000, s).encode()) for s in range(16)) / 16 / 1000
    paper = build(cycles, int((TARGET_BYTES - markup) / texts / escaped))
    elements = len(re.findall(rb"<[a-z]", paper))
    if len(paper) > LIMIT or elements > 100000:
        sys.exit("papers: generated paper over the limits (%d bytes, %d elements)"
                 % (len(paper), elements))
    return paper, elements


def many_problems(count):
    """The template fixture with count paragraphs added to its argument
    section, twice: each a plain paragraph (a valid paper), and each holding
    an element the template does not allow (count problems of one kind, each
    independent of the others)."""
    page = fixture("template.html")
    valid = with_section(page, "argument", "\n" + "<p><i>x</i> y</p>\n" * count)
    invalid = with_section(page, "argument", "\n" + "<p><u>x</u> y</p>\n" * count)
    return valid.encode(), invalid.encode()


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "near-limit":
        sys.exit("usage: bench/papers.py near-limit FILE")
    paper, _ = near_limit()
    # Written whole or not at all, so that an interrupted build leaves no
    # short paper behind.
    partial = sys.argv[2] + ".partial"
    with open(partial, "wb") as f:
        f.write(paper)
    os.replace(partial, sys.argv[2])


if __name__ == "__main__":
    main()
