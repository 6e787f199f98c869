#!/usr/bin/env python3
"""Paragraph measure of the page layout: every corpus page recognised on the native road
(bench/paragraph_layout, built here in the bench preset), laid out as the formatted writers lay
it out, and read from the layout's reader view (the page as a reader of the written file reads
it) against the page's paragraph key (bench/paragraph_key.py, made from the corpus's own
typesetting source).

The output words are aligned to the key's words first, so that recognition errors do not count
as layout errors: only line ends whose last word was read right are judged. Per page:
  - paragraph ends: precision, recall and F1 (an output paragraph break after a word aligned to
    a word inside a printed paragraph is a false end), and F1 again without the false ends that
    fall at zone ends (a column's end, or a zone the page analysis cut inside a paragraph);
  - broken words: words broken at a printed line end that come back whole;
  - table rows (p06): the row on one output line, a TAB at each cell start, the same stops on
    every row;
  - tagged lines (hanging tags): a TAB between the tag and its text;
  - two-column pages: output paragraphs holding lines of both halves of the page (0 wanted);
  - listings (p03, p14): the share of fixed-pitch lines, and printed lines joined;
  - layout time (best of 20 runs of the layout alone) and peak bytes of the block list;
  - the paragraph-end F1 of the legacy road's plain text (the layout all older formats share),
    and of each older format as it is read back: WordPerfect 4.2 by wpd2text, Word for DOS by
    wps2text (where installed), DCA, DisplayWrite, MultiMate, WordStar and WordStar 2000 by the
    tests' structure readers (one paragraph a line).
Aims: paragraph-end F1 at least 0.95 on the clean pages, 0.93 on the degraded ones (p10-p12),
no page below 0.85; at least 90 % of the table rows (p06) and of the hanging tags (p05)
tab-separated; no printed line of a listing joined. With --check the aims are a test: exit 1
when one fails (exit 77 without the corpus).

  bench/paragraphs.py [--pages p02,p06] [--out DIR] [--no-build] [--exe PROGRAM] [--check]
"""
import argparse
import csv
import difflib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import paragraph_key  # noqa: E402

DEGRADED = {'p10', 'p11', 'p12'}
TAGGED = {'p04', 'p05', 'p09', 'p11', 'p12'}
TWO_COLUMNS = {'p02', 'p07', 'p12'}
LISTINGS = {'p03', 'p14'}
# The older formats: (column, file beside the page's output, outside reader or None).
LEGACY_FORMATS = [('WP4.2', '.wp', 'wpd2text'), ('MSW', '.msword.doc', 'wps2text'), ('DCA', '.dca.txt', None),
                  ('DW', '.displaywrite.txt', None), ('MM', '.multimate.txt', None), ('WS', '.wordstar.txt', None),
                  ('WS2K', '.wordstar2000.txt', None)]


def legacy_format_text(prefix, suffix, reader):
    """The text of one older format's document as its reader gives it; None when there is none."""
    path = prefix + suffix
    if not os.path.exists(path):
        return None
    if reader is None:
        return open(path, encoding='latin-1').read()
    if not shutil.which(reader):
        return None
    out = subprocess.run([reader, path], capture_output=True).stdout.decode('utf-8', 'replace')
    return out.replace('\u00ad', '')


def output_tokens(text, stops):
    """Words of the reader view with, per word, a paragraph break after it and a TAB (with its
    stop) before it."""
    toks = []
    tab, stop_i, stop = False, 0, None
    word = ''
    for ch in text + '\n':
        if ch in ' \t\n':
            if word:
                toks.append({'w': word, 'end': False, 'zone_end': False, 'tab': tab, 'stop': stop})
                word, tab, stop = '', False, None
            if ch == '\t':
                tab = True
                stop = stops[stop_i] if stop_i < len(stops) else None
                stop_i += 1
            elif ch == '\n' and toks:
                # A second line end in a row is the empty line between zones.
                toks[-1]['zone_end'] = toks[-1]['end']
                toks[-1]['end'] = True
        else:
            word += ch
    return toks


def score_page(page, key, out_dir, text=None):
    if text is None:
        text = open(os.path.join(out_dir, page + '.txt'), encoding='utf-8').read()
    stops = open(os.path.join(out_dir, page + '.tabs'), encoding='utf-8').read().split()
    facts = json.load(open(os.path.join(out_dir, page + '.json')))
    toks = output_tokens(text, stops)
    gt = [(n, j) for n, l in enumerate(key['lines']) for j in range(len(l['words']))]
    gw = [paragraph_key.norm(key['lines'][n]['words'][j]) for n, j in gt]
    ow = [paragraph_key.norm(t['w']) for t in toks]
    sm = difflib.SequenceMatcher(None, gw, ow, autojunk=False)
    to_out = {}
    for a, b, size in sm.get_matching_blocks():
        for t in range(size):
            to_out[gt[a + t]] = b + t
    lines = key['lines']
    tp = fp = fn = fp_zone = 0
    for (n, j), o in to_out.items():
        last = j == len(lines[n]['words']) - 1
        said = toks[o]['end']
        want = last and lines[n]['end']
        if said and want:
            tp += 1
        elif said:
            fp += 1
            fp_zone += 1 if toks[o]['zone_end'] else 0
        elif want:
            fn += 1
    prec = tp / (tp + fp) if tp + fp else 1.0
    rec = tp / (tp + fn) if tp + fn else 1.0
    f1 = 2 * prec * rec / (prec + rec) if prec + rec else 0.0
    # The same without the false ends at zone ends (a column end, or a zone cut by the page
    # analysis): what the layout itself decided.
    p2 = tp / (tp + fp - fp_zone) if tp + fp - fp_zone else 1.0
    f1_inside = 2 * p2 * rec / (p2 + rec) if p2 + rec else 0.0
    r = {'page': page, 'P': prec, 'R': rec, 'F1': f1, 'F1_inside': f1_inside, 'fp_zone': fp_zone, 'ends': tp + fn, 'aligned': len(to_out), 'words': len(gt),
         'layout_ms': facts['layout_ms'], 'peak_bytes': facts['peak_bytes'], 'leaked': facts['leaked_bytes']}
    broken = [(n, len(l['words']) - 1) for n, l in enumerate(lines) if l['broken']]
    r['broken'] = len(broken)
    r['whole'] = sum(1 for t in broken if t in to_out)
    # Table rows: one output line, a TAB at each cell start, the same stops on every row.
    rows = [(n, l) for n, l in enumerate(lines) if l['kind'] == 'row' and l['cells']]
    ok_rows, row_stops = 0, []
    for n, l in rows:
        idx = [to_out.get((n, j)) for j in range(len(l['words']))]
        if None in idx:
            continue
        one_line = not any(toks[o]['end'] for o in idx[:-1])
        tabs = all(toks[idx[c]]['tab'] for c in l['cells'])
        ok_rows += 1 if one_line and tabs else 0
        row_stops.append(tuple(toks[idx[c]]['stop'] for c in l['cells']))
    r['rows'], r['rows_ok'] = len(rows), ok_rows
    r['row_stop_sets'] = len(set(row_stops))
    tags = [(n, l) for n, l in enumerate(lines) if l['kind'] == 'tag' and l['tag_at']]
    tag_ok = 0
    judged = 0
    for n, l in tags:
        o = to_out.get((n, l['tag_at']))
        if o is None:
            continue
        judged += 1
        tag_ok += 1 if toks[o]['tab'] else 0
    r['tags'], r['tags_ok'] = judged, tag_ok
    r['column_joins'] = facts['column_joins']
    r['fixed_share'] = facts['fixed_lines'] / facts['lines'] if facts['lines'] else 0.0
    # Printed listing lines joined: the line's end was not an output break.
    if page in LISTINGS:
        r['listing_joined'] = fn
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--pages')
    ap.add_argument('--out', default='/tmp/glyphora-paragraphs')
    ap.add_argument('--corpus', default=os.path.join(ROOT, '..', 'shared', 'corpus'))
    ap.add_argument('--no-build', action='store_true')
    ap.add_argument('--exe', help='the paragraph_layout program (default: the bench build\'s)')
    ap.add_argument('--check', action='store_true', help='exit 1 when an aim is not met')
    a = ap.parse_args()
    corpus = os.path.abspath(a.corpus)
    if not os.path.exists(os.path.join(corpus, 'p01.tif')):
        corpus = '/work/shared/corpus'
    if not os.path.exists(os.path.join(corpus, 'p01.tif')):
        print('no corpus: nothing measured')
        return 77
    if not a.no_build:
        for cmd in (['cmake', '--preset', 'bench'], ['cmake', '--build', '--preset', 'bench', '--target', 'paragraph_layout', '-j3']):
            subprocess.run(cmd, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    exe = a.exe or os.path.join(ROOT, 'build', 'bench', 'bin', 'paragraph_layout')
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(corpus, 'pages.tsv'), encoding='utf-8') as f:
        langs = {row['page']: row['language'] for row in csv.DictReader(f, delimiter='\t')}
    pages = a.pages.split(',') if a.pages else sorted(langs)
    results, failed = [], []
    for p in pages:
        prefix = os.path.join(a.out, p)
        rc = subprocess.run([exe, '-q', '-l', langs[p], os.path.join(corpus, p + '.tif'), prefix]).returncode
        if rc != 0:
            print(f'{p}: the page was not read (exit {rc})')
            failed.append(f'{p}: not read')
            continue
        key = paragraph_key.make_key(corpus, p)
        json.dump(key, open(prefix + '.key.json', 'w', encoding='utf-8'), ensure_ascii=False)
        results.append(score_page(p, key, a.out))
        legacy = prefix + '.legacy.txt'
        if os.path.exists(legacy):
            results[-1]['F1_legacy'] = score_page(p, key, a.out, open(legacy, encoding='utf-8').read())['F1']
        for name, suffix, reader in LEGACY_FORMATS:
            text = legacy_format_text(prefix, suffix, reader)
            if text is not None:
                results[-1]['F1_' + name] = score_page(p, key, a.out, text)['F1']
            elif reader is None or shutil.which(reader):
                results[-1]['F1_' + name] = None  # the writer refused the page
    print(f"{'page':5} {'P':>5} {'R':>5} {'F1':>5} {'F1in':>5} {'fpz':>3} {'ends':>4} {'aligned':>9} {'broken':>7} {'rows':>6} "
          f"{'stops':>5} {'tags':>7} {'colj':>4} {'fixed':>5} {'ms':>6} {'peak KB':>7} {'F1 leg':>6}")
    for r in results:
        print(f"{r['page']:5} {r['P']:5.3f} {r['R']:5.3f} {r['F1']:5.3f} {r['F1_inside']:5.3f} {r['fp_zone']:3} {r['ends']:4} "
              f"{r['aligned']:4}/{r['words']:<4} {r['whole']:3}/{r['broken']:<3} {r['rows_ok']:2}/{r['rows']:<3} "
              f"{r['row_stop_sets'] if r['rows'] else '':>5} {str(r['tags_ok']) + '/' + str(r['tags']) if r['page'] in TAGGED else '':>7} "
              f"{r['column_joins'] if r['page'] in TWO_COLUMNS else '':>4} "
              f"{r['fixed_share'] if r['page'] in LISTINGS else '':>5.5} {r['layout_ms']:6.3f} {r['peak_bytes'] / 1024:7.1f} "
              f"{r.get('F1_legacy', 0):6.3f}")
    clean = [r['F1'] for r in results if r['page'] not in DEGRADED]
    degraded = [r['F1'] for r in results if r['page'] in DEGRADED]
    print()
    print("F1in: F1 without the false ends at zone ends (fpz of them: column ends, zones cut by the page analysis)")
    print("F1 leg: F1 of the legacy road's plain text (the older formats' layout; no aim)")
    if clean:
        print(f"paragraph-end F1, clean pages: mean {sum(clean) / len(clean):.3f}, lowest {min(clean):.3f} (aim 0.95)")
    if degraded:
        print(f"paragraph-end F1, degraded pages: mean {sum(degraded) / len(degraded):.3f}, lowest {min(degraded):.3f} (aim 0.93)")
    for r in results:
        if r['page'] in LISTINGS:
            print(f"{r['page']}: fixed-pitch lines {r['fixed_share']:.2f}, printed lines joined {r['listing_joined']}")
        if r['page'] == 'p06':
            print(f"p06: table rows tab-separated {r['rows_ok']} of {r['rows']}, distinct stop sets {r['row_stop_sets']}")
    print()
    print('paragraph-end F1 of the older formats as read back (no aim; refus: the writer refused the page):')
    print(f"{'page':5} " + ' '.join(f'{n:>6}' for n, _, _ in LEGACY_FORMATS))
    for r in results:
        print(f"{r['page']:5} " + ' '.join(f"{r['F1_' + n]:6.3f}" if r.get('F1_' + n) is not None
                                           else f"{'refus' if 'F1_' + n in r else '-':>6}" for n, _, _ in LEGACY_FORMATS))
    for label, group in (('clean', [r for r in results if r['page'] not in DEGRADED]),
                         ('degraded', [r for r in results if r['page'] in DEGRADED])):
        means = []
        for n, _, _ in LEGACY_FORMATS:
            got = [r['F1_' + n] for r in group if r.get('F1_' + n) is not None]
            means.append(f'{sum(got) / len(got):6.3f}' if got else f"{'-':>6}")
        if group:
            print(f"{'mean':5} " + ' '.join(means) + f'  ({label} pages)')
    ms = [r['layout_ms'] for r in results]
    if ms:
        print(f"layout time per page: mean {sum(ms) / len(ms):.3f} ms, largest {max(ms):.3f} ms; "
              f"block list peak: largest {max(r['peak_bytes'] for r in results) / 1024:.1f} KB; "
              f"leaked bytes {sum(r['leaked'] for r in results)}")
    json.dump(results, open(os.path.join(a.out, 'summary.json'), 'w'), indent=1)
    failed += aims_missed(results)
    if a.check:
        print('aims missed:' if failed else 'every aim met', *failed, sep='\n  ')
        return 1 if failed else 0
    return 0


def aims_missed(results):
    """The aims that the measured pages miss, one line each."""
    missed = []
    for group, aim in (([r for r in results if r['page'] not in DEGRADED], 0.95), ([r for r in results if r['page'] in DEGRADED], 0.93)):
        if group and sum(r['F1'] for r in group) / len(group) < aim:
            missed.append(f"mean paragraph-end F1 of {', '.join(r['page'] for r in group)} below {aim}")
    for r in results:
        if r['F1'] < 0.85:
            missed.append(f"{r['page']}: paragraph-end F1 {r['F1']:.3f} below 0.85")
        if r['rows'] and r['rows_ok'] < 0.9 * r['rows']:
            missed.append(f"{r['page']}: {r['rows_ok']} of {r['rows']} table rows tab-separated")
        if r['tags'] and r['tags_ok'] < 0.9 * r['tags']:
            missed.append(f"{r['page']}: {r['tags_ok']} of {r['tags']} hanging tags followed by a TAB")
        if r.get('listing_joined'):
            missed.append(f"{r['page']}: {r['listing_joined']} listing lines joined")
    return missed


if __name__ == '__main__':
    sys.exit(main())
