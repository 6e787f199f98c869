#!/usr/bin/env python3
"""Tests of tools/layers.py: the layer table, upward includes and circles of modules, on small
trees made in a temporary folder, and on a copy of the engine's two lowest layers with an
upward include planted in it."""
import io
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import layers  # noqa: E402


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


class LayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        write(self.root, 'table.txt', '# lowest first\nsrc/low\nsrc/mid src/side\nsrc/top  # the run\n'
                                      'src/app | src/tool\nallow src/low/a_*.cpp src/top  # a test\n')

    def run_check(self):
        out = io.StringIO()
        code = layers.check(self.root, os.path.join(self.root, 'table.txt'), out=out)
        return code, out.getvalue()

    def test_table_lines_are_layers(self):
        entries, allows = layers.read_table(os.path.join(self.root, 'table.txt'))
        self.assertEqual(entries, [('src/low', 0, 0), ('src/mid', 1, 0), ('src/side', 1, 0), ('src/top', 2, 0),
                                   ('src/app', 3, 0), ('src/tool', 3, 1)])
        self.assertEqual(allows, [('src/low/a_*.cpp', 'src/top')])
        self.assertEqual(layers.layer_of('src/mid/a.h', entries), 1)
        self.assertIsNone(layers.layer_of('src/other/a.h', entries))
        self.assertEqual(layers.module_of('src/top/wire_win32.cpp'), 'src/top/wire')

    def test_downward_and_sideways_includes_pass(self):
        write(self.root, 'src/low/a.h', '#pragma once\n')
        write(self.root, 'src/mid/b.h', '#include "src/low/a.h"\n#include "src/side/c.h"\n')
        write(self.root, 'src/side/c.h', '#include "src/low/a.h"\n')
        write(self.root, 'src/top/d.cpp', '#include "src/mid/b.h"\n#include <vector>\n#include "outside/x.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 0, out)
        self.assertIn('0 upward includes, 0 circles', out)

    def test_planted_upward_include_fails_with_its_line(self):
        write(self.root, 'src/low/a.h', '#pragma once\n')
        write(self.root, 'src/top/d.h', '#pragma once\n')
        write(self.root, 'src/low/a.cpp', '#include "src/low/a.h"\n\n  #  include "src/top/d.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('src/low/a.cpp:3: includes src/top/d.h (src/low is below src/top)', out)
        self.assertIn('1 upward includes', out)

    def test_side_by_side_groups_and_allowed_crossings(self):
        # src/app and src/tool share a rank but may not include each other; an allow line
        # lets one test include upward, and only that test.
        write(self.root, 'src/top/d.h', '#pragma once\n')
        write(self.root, 'src/tool/t.h', '#pragma once\n')
        write(self.root, 'src/app/m.cpp', '#include "src/top/d.h"\n#include "src/tool/t.h"\n')
        write(self.root, 'src/low/a_test.cpp', '#include "src/top/d.h"\n')
        write(self.root, 'src/low/b_test.cpp', '#include "src/top/d.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('src/app/m.cpp:2: includes src/tool/t.h (src/app and src/tool stand side by side)', out)
        self.assertIn('src/low/b_test.cpp:1: includes src/top/d.h (src/low is below src/top)', out)
        self.assertNotIn('a_test.cpp', out)
        self.assertIn('2 upward includes', out)

    def test_folder_outside_the_table_fails(self):
        write(self.root, 'src/low/a.h', '#pragma once\n')
        write(self.root, 'lost/x.cpp', '#include "src/low/a.h"\n')
        write(self.root, 'build/native/gen.cpp', '')  # build trees are not the tree's
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('lost: holds source files but is in no layer', out)
        self.assertIn('folder src/low: layer 0 (src/low), 1 files', out)
        self.assertIn('1 folders in no layer', out)
        self.assertNotIn('build', out)

    def test_circle_of_modules_is_counted(self):
        # a.cpp includes b.h and b.cpp includes a.h: the modules a and b form a circle
        write(self.root, 'src/mid/a.h', '#pragma once\n')
        write(self.root, 'src/mid/a.cpp', '#include "src/mid/a.h"\n#include "src/mid/b.h"\n')
        write(self.root, 'src/mid/b.h', '#pragma once\n')
        write(self.root, 'src/mid/b.cpp', '#include "src/mid/b.h"\n#include "src/mid/a.h"\n')
        write(self.root, 'src/mid/c.cpp', '#include "src/mid/a.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 0)
        self.assertIn('circle of 2 modules: src/mid/a src/mid/b', out)
        self.assertIn('0 upward includes, 1 circles (2 modules in them)', out)

    def test_engine_base_with_planted_include(self):
        # The engine's two lowest layers as they are pass; one include from the base up
        # into the bit images fails.
        for folder in ('engine/base', 'engine/bits'):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(self.root, folder))
        table = os.path.join(ROOT, 'tools', 'layers.txt')
        out = io.StringIO()
        self.assertEqual(layers.check(self.root, table, out=out), 0, out.getvalue())
        with open(os.path.join(self.root, 'engine/base/err.cpp'), 'a', encoding='utf-8') as f:
            f.write('#include "engine/bits/bitimage.h"\n')
        out = io.StringIO()
        self.assertEqual(layers.check(self.root, table, out=out), 1)
        self.assertRegex(out.getvalue(), r'engine/base/err\.cpp:\d+: includes engine/bits/bitimage\.h '
                                         r'\(engine/base is below engine/bits\)')


if __name__ == '__main__':
    unittest.main()
