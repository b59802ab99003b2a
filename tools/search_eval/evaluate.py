#!/usr/bin/env python3
"""Recall and MRR of the search engine, and of cmigemo, on the evaluation
set beside this script (entries.tsv, queries.tsv; make_fixture.py made them).

    evaluate.py ENGINE [ENGINE ...] [--no-migemo]

Each ENGINE is a search_eval binary (bench/search_eval in a build folder),
named in the table by its path's parent folders; several compare builds
(before and after a change). cmigemo (Debian's cmigemo) gets the same
queries: each word becomes its regular expression, an entry matches when
every word's expression matches its title, description, keywords or route,
and matches come newest first, as a plain filter lists them.

For each kind of query: recall@1, @10 and @100 (the share of queries whose
one right entry is among the first 1, 10, 100 results) and the mean
reciprocal rank (0 where it is not among the first 100).
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENTRIES = os.path.join(HERE, 'entries.tsv')
QUERIES = os.path.join(HERE, 'queries.tsv')
MIGEMO_DICT = '/usr/share/cmigemo/utf-8/migemo-dict'


def read_tsv(path):
    with open(path, encoding='utf-8') as f:
        return [line.rstrip('\n').split('\t') for line in f if line.strip()]


def engine_places(binary):
    out = subprocess.run([binary, ENTRIES, QUERIES], capture_output=True, text=True, check=True)
    return [int(line.split('\t')[3]) for line in out.stdout.splitlines()]


def migemo_places(entries, queries):
    words = sorted({w for _, q, _ in queries for w in q.split()})
    out = subprocess.run(['cmigemo', '-q', '-d', MIGEMO_DICT], input='\n'.join(words) + '\n',
                         capture_output=True, text=True, check=True).stdout.splitlines()
    pattern = {}
    for word, regex in zip(words, out):
        try:
            pattern[word] = re.compile(regex, re.IGNORECASE)
        except re.error:
            pattern[word] = re.compile(re.escape(word), re.IGNORECASE)
    newest_first = sorted(entries, key=lambda e: (e[4], int(e[0])), reverse=True)
    texts = [(int(e[0]), '\t'.join(e[1:4] + e[5:6])) for e in newest_first]
    places = []
    for _, query, target in queries:
        found = [i for i, t in texts if all(pattern[w].search(t) for w in query.split())]
        top = found[:100]
        places.append(top.index(int(target)) + 1 if int(target) in top else 0)
    return places


def figures(places):
    n = len(places)
    hit = lambda k: sum(1 for p in places if 0 < p <= k) / n
    mrr = sum(1 / p for p in places if p > 0) / n
    return n, hit(1), hit(10), hit(100), mrr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('engines', nargs='+')
    parser.add_argument('--no-migemo', action='store_true')
    args = parser.parse_args()
    entries, queries = read_tsv(ENTRIES), read_tsv(QUERIES)
    # Each engine is named by the folder its build folder is in.
    systems = [(os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(b))))),
                engine_places(b)) for b in args.engines]
    if not args.no_migemo:
        systems.append(('cmigemo', migemo_places(entries, queries)))
    kinds = []
    for kind, _, _ in queries:
        if kind not in kinds:
            kinds.append(kind)
    print(f'{len(entries)} entries, {len(queries)} queries')
    print(f'{"kind":<11} {"n":>4}  {"system":<16} {"R@1":>5} {"R@10":>5} {"R@100":>5} {"MRR":>5}')
    for kind in kinds + ['all']:
        chosen = [i for i, q in enumerate(queries) if kind in ('all', q[0])]
        for name, places in systems:
            n, r1, r10, r100, mrr = figures([places[i] for i in chosen])
            print(f'{kind:<11} {n:>4}  {name:<16} {r1:5.2f} {r10:5.2f} {r100:5.2f} {mrr:5.3f}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
