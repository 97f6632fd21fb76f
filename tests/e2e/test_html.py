"""How the HTML tree of a downloaded paper is built, seen through read,
extract and refs: the compatibility mode a doctype selects, the depth of the
finished tree, and pages that are expensive to copy."""

import time
import unittest

import harness

INVALID = "paper HTML is invalid or uses an unsupported format"

# A small legacy paper; ARGUMENT marks the content of its argument section.
LEGACY_PAPER = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tree Shapes</title>
<script id="paper-metadata" type="application/json">
{"type": "paper", "title": "Tree Shapes", "keywords": ["trees"], "authors": ["Ann Tree"],
 "review": {"reviewer": "R", "result": "passed", "note": "N"}}
</script>
</head>
<body>
<article>
<section id="title" data-section="title"><h1>Tree Shapes</h1></section>
<section id="keywords" data-section="keywords"><ul><li>trees</li></ul></section>
<section id="abstract" data-section="abstract"><p>Abstract.</p></section>
<section id="conclusion" data-section="conclusion"><p>Conclusion.</p></section>
<section id="argument" data-section="argument">ARGUMENT</section>
<section id="audit" data-section="audit"><p>Audit.</p></section>
</article>
</body>
</html>
"""


def legacy_paper(argument, doctype="<!DOCTYPE html>"):
    page = LEGACY_PAPER.replace("ARGUMENT", argument, 1)
    return page.replace("<!DOCTYPE html>", doctype, 1).encode()


class TreeBuilding(harness.ServiceTestCase):

    def extract(self, name, form):
        run = self.vesk("extract", name, "--section", "argument", "--format", form)
        self.assertResult(run)
        return run.json["content"]

    def test_attribute_heavy_element_is_refused_quickly(self):
        # 100,000 distinct attribute names on one element: finding the
        # duplicates among them must not compare every pair.
        attributes = " ".join("data-a%d" % i for i in range(100000))
        name = self.service.put_paper(legacy_paper("<p %s>x</p>" % attributes))
        start = time.monotonic()
        run = self.vesk("refs", name)
        elapsed = time.monotonic() - start
        self.assertError(run, INVALID)
        self.assertLess(elapsed, 10.0)


if __name__ == "__main__":
    unittest.main()
