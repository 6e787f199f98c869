#!/usr/bin/env python3
"""Tests of tools/doc_links.py on a small tree made in a temporary folder: links that resolve
pass, and each kind of broken link is reported with its page and line."""
import io
import os
import shutil
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import doc_links  # noqa: E402

GOOD = """# Guide

See [using](docs/using.md), [its options](docs/using.md#the-main-jobs-options),
[below](#notes-and-more), ![the window](shots/main.png), [the tools](tools/) and
[the web](https://example.org/x#y).

[ref]: docs/using.md#second-2

```
[not a link](nowhere.md)
```
Inline code is no link either: `[x](nowhere.md)`.

## Notes, and more
"""

USING = """# Using
## The main job's options
## Second
## Second
## Second
<a id="kept"></a>
"""


class DocLinksTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        for path, text in (('README.md', GOOD), ('docs/using.md', USING), ('shots/main.png', ''),
                           ('tools/x.sh', '')):
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)

    def check(self, *names):
        out = io.StringIO()
        with redirect_stdout(out):
            code = doc_links.main(['doc_links.py', self.root] + list(names))
        return code, out.getvalue()

    def test_links_that_resolve_pass(self):
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertIn('2 page(s), 0 broken', out)

    def test_each_broken_link_is_named_with_its_line(self):
        with open(os.path.join(self.root, 'docs', 'bad.md'), 'w', encoding='utf-8') as f:
            f.write('# Bad\n[a](missing.md)\n[b](using.md#no-such-heading)\n[c](#kept)\n'
                    '[d](using.md#kept) [e](../../outside.md)\n[f](#bad)\n')
        code, out = self.check()
        self.assertEqual(code, 1)
        self.assertIn('docs/bad.md:2: missing.md: no such file', out)
        self.assertIn('docs/bad.md:3: using.md#no-such-heading: no heading or anchor', out)
        self.assertIn('docs/bad.md:4: #kept: no heading or anchor', out)
        self.assertIn('docs/bad.md:5: ../../outside.md: leaves the tree', out)
        self.assertNotIn('using.md#kept', out)
        self.assertNotIn(':6:', out)
        self.assertIn('4 broken', out)

    def test_a_missing_page_is_a_fault(self):
        code, out = self.check('NOPE.md')
        self.assertEqual(code, 1)
        self.assertIn('NOPE.md: no such page', out)

    def test_slugs(self):
        for heading, anchor in (("The main job's options", 'the-main-jobs-options'),
                                ('`docs/figures.md`: numbers', 'docsfiguresmd-numbers'),
                                ('COM and DDE (automation)', 'com-and-dde-automation'),
                                ('[Link](x.md) text', 'link-text')):
            self.assertEqual(doc_links.slug(heading), anchor)


if __name__ == '__main__':
    unittest.main()
