"""How the HTML tree of a downloaded paper is built, seen through read,
extract and refs: the compatibility mode a doctype selects, the depth of the
finished tree, and pages that are expensive to copy."""

import time
import unittest

import harness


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

    def test_legacy_doctype_keeps_a_table_inside_its_paragraph(self):
        # Without a system identifier this doctype selects quirks mode, where
        # a table start tag does not close the open paragraph.
        argument = "<p>a<table><tr><td>b</td></tr></table>c</p>"
        quirks = '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">'
        limited = ('<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" '
                   '"http://www.w3.org/TR/html4/loose.dtd">')
        inside = "<p>a<table><tbody><tr><td>b</td></tr></tbody></table>c</p>"
        after = "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>c<p></p>"
        cases = [(quirks, inside, "ab c"), (limited, after, "a b c"),
                 ("<!DOCTYPE html>", after, "a b c")]
        for doctype, html, text in cases:
            name = self.service.put_paper(legacy_paper(argument, doctype))
            self.assertEqual(self.extract(name, "html"), html, doctype)
            self.assertEqual(self.extract(name, "text"), text, doctype)
            run = self.vesk("read", name, "--section", "argument")
            self.assertResult(run)
            self.assertEqual(run.json["sections"],
                             [{"section": "argument", "content": "a\n\n| b |\n| --- |\n\nc"}])

    def test_tree_depth_is_decided_on_the_finished_tree(self):
        # 190 italics left open (the stray end tags keep the count of open
        # tags low), then nested divs: while they are built the text lies
        # more than 256 levels deep, until the bold end tag moves the divs up
        # beside the last three italics. The finished tree is 9 levels deeper
        # than the number of divs.
        def page(divs):
            return legacy_paper("<b>" + "".join("<i class=c%d>" % i for i in range(190)) +
                                "</x>" * 190 + "<div>" * divs + "deep</b>")

        name = self.service.put_paper(page(187))
        self.assertEqual(
            self.extract(name, "html"),
            "<b>" + "".join('<i class="c%d">' % i for i in range(190)) + "</i>" * 190 + "</b>" +
            '<i class="c187"><i class="c188"><i class="c189">' + "<div><b></b>" * 7 +
            "<div><b>" + "<div>" * 179 + "deep" + "</div>" * 179 + "</b></div>" +
            "</div>" * 7 + "</i></i></i>")
        self.assertEqual(self.extract(name, "text"), "deep")
        # The text at exactly 256 levels passes; one level more is refused.
        self.assertResult(self.vesk("refs", self.service.put_paper(page(247))))
        self.assertError(self.vesk("refs", self.service.put_paper(page(248))), harness.INVALID_PAPER)

    def test_attribute_heavy_element_is_refused_quickly(self):
        # 100,000 distinct attribute names on one element: finding the
        # duplicates among them must not compare every pair.
        attributes = " ".join("data-a%d" % i for i in range(100000))
        name = self.service.put_paper(legacy_paper("<p %s>x</p>" % attributes))
        start = time.monotonic()
        run = self.vesk("refs", name)
        elapsed = time.monotonic() - start
        self.assertError(run, harness.INVALID_PAPER)
        self.assertLess(elapsed, 10.0)


if __name__ == "__main__":
    unittest.main()
