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

    def test_character_data_as_the_standard_reads_it(self):
        # Each case beside the same characters written literally; both must
        # read the same. (what, paper, argument in read --level full,
        # extract --format text, extract --format html)
        def head_paper(space):
            page = LEGACY_PAPER.replace("ARGUMENT", "<p>a</p>", 1)
            return page.replace('<meta charset="utf-8">\n', '<meta charset="utf-8">' + space, 1).encode()

        legacy = ("x \u00aci", "x \u00aci", "<p>x \u00aci</p>")
        lines = ("```\na\n&\nb\n```", "a & b", "<pre>a\n&amp;\nb</pre>")
        table = "<table> <tbody><tr><td>b</td>\t\n</tr></tbody></table>"
        cases = [
            # A legacy reference without ";" keeps the letters after it.
            ("legacy reference", legacy_paper("<p>x &noti</p>"), *legacy),
            ("legacy reference, literal", legacy_paper("<p>x \u00aci</p>"), *legacy),
            # CR LF and a lone CR become one LF before references are read.
            ("CR, reference, LF", legacy_paper("<pre>a\r&amp;\nb</pre>"), *lines),
            ("CR, bare ampersand, LF", legacy_paper("<pre>a\r&\nb</pre>"), *lines),
            ("LF, ampersand, LF, literal", legacy_paper("<pre>a\n&\nb</pre>"), *lines),
            # White space written as references is table white space.
            ("table white space", legacy_paper("<table>&#32;<tr><td>b</td>&Tab;&NewLine;</tr></table>"),
             "| b |\n| --- |", "b", table),
            ("table white space, literal", legacy_paper("<table> <tr><td>b</td>\t\n</tr></table>"),
             "| b |\n| --- |", "b", table),
            # ... and in the head it does not end the head.
            ("head white space", head_paper("&#9;&#10;&#32;"), "a", "a", "<p>a</p>"),
            ("head white space, literal", head_paper("\t\n "), "a", "a", "<p>a</p>"),
        ]
        for what, page, full, text, html in cases:
            with self.subTest(what):
                name = self.service.put_paper(page)
                run = self.vesk("read", name, "--level", "full")
                self.assertResult(run)
                argument = [s["content"] for s in run.json["sections"] if s["section"] == "argument"]
                self.assertEqual(argument, [full])
                self.assertEqual(self.extract(name, "text"), text)
                self.assertEqual(self.extract(name, "html"), html)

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
