#!/usr/bin/env python3
"""The main job's own usage: ./glyphora and tools/main-job answer -h and --help with it (exit 0)
and a bad command line with one line naming the fault and the usage (exit 2), before anything
is installed, built or started. The scripts run from a copy of the tree whose set-up, build
and Wine steps are stand-ins that leave a mark, so a run that reached them fails the test."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STEPS = ('tools/setup', 'tools/can-run-i386', 'tools/wine-run', 'bin/cmake')

# (arguments, exit code, the first line of standard error, or None: the usage on standard output)
CASES = (
    (['--help'], 0, None),
    (['-h'], 0, None),
    (['-q', '-l', 'deu', '--help', 'page.tif'], 0, None),
    (['--bogus'], 2, 'glyphora: unknown option --bogus'),
    (['-x', 'page.tif'], 2, 'glyphora: unknown option -x'),
    (['page.tif', '-l'], 2, 'glyphora: option -l needs a value'),
    (['-r'], 2, 'glyphora: option -r needs a value'),
    (['-t', 'odt', 'a.tif', 'out/'], 2, "glyphora: unknown document type 'odt' (txt, rtf, html or pdf)"),
    (['-t', 'pdf', 'a.tif', 'b.pdf'], 2, "glyphora: -t is for an OUTPUT folder (a file's extension names its type)"),
    (['a.tif', 'out/', '-t'], 2, 'glyphora: option -t needs a value'),
    (['a.tif', 'b.TIF'], 2, 'glyphora: the OUTPUT b.TIF is named like a page image: name a document '
                            '(.txt, .rtf, .html, .pdf) or a FOLDER/ last'),
)


class MainJobHelpTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        for path in ('glyphora', 'tools/main-job', 'tools/main-job-args.sh'):
            os.makedirs(os.path.join(self.tree, os.path.dirname(path)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, path), os.path.join(self.tree, path))
        self.mark = os.path.join(self.tree, 'reached')
        for path in STEPS:
            full = os.path.join(self.tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write('#!/bin/sh\necho "$0" >> "%s"\nexit 1\n' % self.mark)
            os.chmod(full, os.stat(full).st_mode | stat.S_IXUSR)

    def run_script(self, script, args):
        env = dict(os.environ, PATH=os.path.join(self.tree, 'bin') + os.pathsep + os.environ['PATH'])
        return subprocess.run([os.path.join(self.tree, script)] + args, capture_output=True, text=True,
                              env=env, timeout=60, cwd=self.tree)

    def test_usage_and_faults(self):
        for script in ('glyphora', 'tools/main-job'):
            for args, code, fault in CASES:
                with self.subTest(script=script, args=args):
                    r = self.run_script(script, args)
                    self.assertEqual(r.returncode, code, r.stderr)
                    usage = r.stdout if fault is None else r.stderr
                    if fault is None:
                        self.assertEqual(r.stderr, '')
                    else:
                        self.assertEqual(r.stdout, '')
                        self.assertEqual(r.stderr.splitlines()[0], fault)
                    self.assertIn('usage: ./glyphora [-l LANGUAGE] [-r DPI] [-q] [PAGE [OUTPUT]]', usage)
                    self.assertFalse(os.path.exists(self.mark), 'the script went on to set up or build')

    def test_usage_names_every_option_format_output_and_exit_code(self):
        usage = self.run_script('glyphora', ['--help']).stdout
        for word in ('-l LANGUAGE', '-r DPI', '-q ', '-h, --help', 'PAGE', 'OUTPUT',
                     'TIFF', 'BMP', 'PCX', 'PNG', 'JPEG', 'PBM', 'PGM', 'PPM',
                     '.pdf', '.rtf', '.htm, .html', 'UTF-8', 'PAGE...', 'FOLDER/', '-t TYPE',
                     'Exit codes: 0', '1 the run', '2 a bad command line', '3 the page holds no text',
                     '4 some of several pages',
                     'Examples: ./glyphora '):
            self.assertIn(word, usage)


if __name__ == '__main__':
    unittest.main()
