#!/usr/bin/env python3
"""Makes the search evaluation's fixture and queries from Japanese manual
pages (Debian's manpages-ja) and KAKASI's readings.

    make_fixture.py [--man /usr/share/man/ja] [--out tools/search_eval]

Entries (entries.tsv: id, title, description, keywords, date, route): one per
manual page; the title is its NAME line, the description the start of its
DESCRIPTION section, the keywords the names it documents, the route its file.

Queries (queries.tsv: kind, query, target id) are made from words of the
titles that occur in no other entry, so that each has one right answer.
KAKASI splits the titles into words and gives their readings; nothing of
the program under test is used. Kinds:
  kanji        a word with kanji, as written
  hiragana     its reading in hiragana (KAKASI)
  hepburn      its reading in romaji as KAKASI writes it (long marks dropped)
  ime          its reading spelt as a typist types it into an input method
               (own table below: nn, si/ti/tu/hu/zi, sya, thi, dhi, xa, ...)
  half         a prefix of the hepburn spelling cut after a syllable's
               consonant ("setsuz"), as while typing
  kana-ime     a katakana word (loanword) spelt for an input method
  kana-half    the same, cut after a consonant
  two-words    two words of one title, as hiragana readings
  two-romaji   the same two words in hepburn romaji
Needs kakasi; run where manpages-ja is installed.
"""

import argparse
import gzip
import hashlib
import os
import re
import subprocess
import sys

DES_CHARS = 160


def roff_text(line):
    line = re.sub(r'\\f(\[[^]]*\]|\(..|.)', '', line)
    line = line.replace('\\-', '-').replace('\\(em', '—').replace('\\(en', '–')
    line = re.sub(r'\\\(..', '', line)
    line = re.sub(r'\\[&|^%/,:]', '', line)
    line = line.replace('\\e', '\\').replace('\\ ', ' ')
    line = re.sub(r'\\.', '', line)
    return line.strip()


def read_page(path):
    try:
        with gzip.open(path, 'rt', encoding='utf-8', errors='replace') as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    section = None
    name, description = [], []
    for line in lines:
        if line.startswith('.SH') or line.startswith('.Sh'):
            heading = line[3:].strip().strip('"')
            section = ('name' if heading in ('名前', 'NAME', '名称') else
                       'description' if heading in ('説明', 'DESCRIPTION') else None)
            continue
        if line.startswith('.') or line.startswith("'"):
            if section == 'description' and description and line[:3] in ('.PP', '.P', '.LP', '.TP', '.IP'):
                section = 'done'
            continue
        text = roff_text(line)
        if not text:
            continue
        if section == 'name':
            name.append(text)
        elif section == 'description' and sum(len(t) for t in description) < DES_CHARS:
            description.append(text)
    name = ' '.join(name)
    if ' - ' not in name:
        return None
    names, title = name.split(' - ', 1)
    title = title.strip()
    if not re.search('[\u3040-\u30ff\u4e00-\u9fff]', title):
        return None
    des = ''.join(description)[:DES_CHARS]
    return title, des, names.replace(',', ' ').strip()


def stored(text):
    # Characters outside code page 932 as references, as the program stores them.
    text = text.replace('\t', ' ')
    return text.encode('cp932', errors='xmlcharrefreplace').decode('cp932')


def kakasi(args, lines):
    out = subprocess.run(['kakasi', '-iutf8', '-outf8'] + args, input='\n'.join(lines) + '\n',
                         capture_output=True, text=True, check=True).stdout
    return out.split('\n')[:len(lines)]


# Kana as a typist spells them for an input method. Own list, not the
# program's table: Kunrei-style where an input method accepts it.
IME = {}
for row, consonant in [('あいうえお', ''), ('かきくけこ', 'k'), ('がぎぐげご', 'g'), ('さしすせそ', 's'),
                       ('ざじずぜぞ', 'z'), ('たちつてと', 't'), ('だぢづでど', 'd'), ('なにぬねの', 'n'),
                       ('はひふへほ', 'h'), ('ばびぶべぼ', 'b'), ('ぱぴぷぺぽ', 'p'), ('まみむめも', 'm'),
                       ('らりるれろ', 'r')]:
    for kana, vowel in zip(row, 'aiueo'):
        IME[kana] = consonant + vowel
IME.update({'や': 'ya', 'ゆ': 'yu', 'よ': 'yo', 'わ': 'wa', 'を': 'wo', 'ん': 'nn', 'ー': '-',
            'ぁ': 'xa', 'ぃ': 'xi', 'ぅ': 'xu', 'ぇ': 'xe', 'ぉ': 'xo', 'ゃ': 'xya', 'ゅ': 'xyu',
            'ょ': 'xyo', 'っ': 'xtu', 'ゎ': 'xwa', 'ゔ': 'vu'})
for kana, consonant in zip('きぎしじちぢにひびぴみり', ['ky', 'gy', 'sy', 'zy', 'ty', 'dy', 'ny', 'hy', 'by', 'py', 'my', 'ry']):
    for small, vowel in zip('ゃゅょ', 'auo'):
        IME[kana + small] = consonant + vowel
IME.update({'てぃ': 'thi', 'でぃ': 'dhi', 'てゅ': 'thu', 'でゅ': 'dhu', 'とぅ': 'twu', 'どぅ': 'dwu',
            'うぃ': 'whi', 'うぇ': 'we', 'うぉ': 'who', 'ふぁ': 'fa', 'ふぃ': 'fi', 'ふぇ': 'fe',
            'ふぉ': 'fo', 'ゔぁ': 'va', 'ゔぃ': 'vi', 'ゔぇ': 've', 'ゔぉ': 'vo', 'しぇ': 'she',
            'ちぇ': 'che', 'じぇ': 'je', 'つぁ': 'tsa', 'つぇ': 'tse', 'つぉ': 'tso', 'いぇ': 'ye'})


def hiragana(text):
    return ''.join(chr(ord(c) - 0x60) if 'ァ' <= c <= 'ヶ' else c for c in text)


def ime_spelling(kana):
    kana = hiragana(kana)
    out = ''
    i = 0
    while i < len(kana):
        if kana[i] == 'っ' and i + 1 < len(kana):
            nxt = kana[i + 1:i + 3] if kana[i + 1:i + 3] in IME else kana[i + 1]
            if nxt in IME and IME[nxt][0] not in 'aiueon':
                out += IME[nxt][0]
                i += 1
                continue
        two = kana[i:i + 2]
        if two in IME:
            out += IME[two]
            i += 2
        elif kana[i] in IME:
            out += IME[kana[i]]
            i += 1
        else:
            return None
    return out


def half_typed(romaji, key):
    cuts = [v for v in range(3, len(romaji))
            if romaji[v] in 'aiueo' and romaji[v - 1] not in "aiueo-'" and romaji[v - 1].isalpha()]
    if not cuts:
        return None
    return romaji[:cuts[int(hashlib.sha1(key.encode()).hexdigest(), 16) % len(cuts)]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--man', default='/usr/share/man/ja')
    parser.add_argument('--out', default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument('--per-kind', type=int, default=150)
    args = parser.parse_args()

    entries = []
    seen_titles = set()
    for section in sorted(os.listdir(args.man)):
        folder = os.path.join(args.man, section)
        for name in sorted(os.listdir(folder)):
            page = read_page(os.path.join(folder, name))
            if not page or page[0] in seen_titles:
                continue
            seen_titles.add(page[0])
            title, des, keywd = (stored(t) for t in page)
            # Dates that have nothing to do with the page.
            h = int(hashlib.sha1(name.encode()).hexdigest(), 16)
            date = '20%02d/%02d/%02d %02d:%02d:%02d' % (10 + h % 15, 1 + h // 15 % 12, 1 + h // 180 % 28,
                                                        h // 5040 % 24, h // 120960 % 60, h // 7257600 % 60)
            entries.append((len(entries) + 1, title, des, keywd, date, section + '/' + name[:-3]))
    with open(os.path.join(args.out, 'entries.tsv'), 'w', encoding='utf-8') as f:
        for e in entries:
            f.write('\t'.join(str(x) for x in e) + '\n')

    texts = [' '.join(e[1:4]) for e in entries]
    words = kakasi(['-w'], [e[1] for e in entries])
    kanji_words, kana_words = {}, {}
    for entry, line in zip(entries, words):
        for word in line.split():
            if len(word) < 2:
                continue
            if re.search('[\u4e00-\u9fff]', word) and re.fullmatch('[\u3040-\u30ff\u4e00-\u9fff々]+', word):
                kanji_words.setdefault(word, set()).add(entry[0])
            elif re.fullmatch('[\u30a1-\u30fc]{3,}', word):
                kana_words.setdefault(word, set()).add(entry[0])

    def unique(word):
        holders = [e[0] for e, t in zip(entries, texts) if word in t]
        return holders[0] if len(holders) == 1 else None

    def pick(candidates, key):
        return sorted(candidates, key=lambda w: hashlib.sha1((key + w).encode()).hexdigest())

    queries = []
    kanji = [(w, unique(w)) for w in pick(kanji_words, 'k')]
    kanji = [(w, t) for w, t in kanji if t][:args.per_kind]
    readings = kakasi(['-JH', '-KH'], [w for w, _ in kanji])
    romaji = kakasi(['-Ja', '-Ha', '-Ka'], [w for w, _ in kanji])
    for (word, target), reading, roman in zip(kanji, readings, romaji):
        roman = roman.replace('^', '')
        queries.append(('kanji', word, target))
        if re.fullmatch('[\u3040-\u309f\u30fc]+', reading):
            queries.append(('hiragana', reading, target))
            ime = ime_spelling(reading)
            if ime:
                queries.append(('ime', ime, target))
        if re.fullmatch('[a-z]+', roman):
            queries.append(('hepburn', roman, target))
            half = half_typed(roman, word)
            if half:
                queries.append(('half', half, target))

    kana = [(w, unique(w)) for w in pick(kana_words, 'c')]
    for word, target in [(w, t) for w, t in kana if t][:args.per_kind]:
        ime = ime_spelling(word)
        if not ime:
            continue
        queries.append(('kana-ime', ime, target))
        half = half_typed(ime, word)
        if half:
            queries.append(('kana-half', half, target))

    # Two words of one title, which together are in no other entry.
    pairs = []
    for entry, line in zip(entries, words):
        found = [w for w in line.split() if w in kanji_words]
        if len(found) >= 2 and found[0] != found[1]:
            a, b = found[0], found[1]
            holders = [e[0] for e, t in zip(entries, texts) if a in t and b in t]
            if holders == [entry[0]]:
                pairs.append((a, b, entry[0]))
    pairs = pick([f'{a} {b} {t}' for a, b, t in pairs], 'p')[:args.per_kind]
    pairs = [p.split(' ') for p in pairs]
    flat = [w for a, b, _ in pairs for w in (a, b)]
    readings = kakasi(['-JH', '-KH'], flat)
    romaji = kakasi(['-Ja', '-Ha', '-Ka'], flat)
    for i, (a, b, target) in enumerate(pairs):
        ra, rb = readings[2 * i], readings[2 * i + 1]
        if re.fullmatch('[\u3040-\u309f\u30fc]+', ra + rb):
            queries.append(('two-words', ra + ' ' + rb, int(target)))
        ma, mb = romaji[2 * i].replace('^', ''), romaji[2 * i + 1].replace('^', '')
        if re.fullmatch('[a-z]+', ma + mb):
            queries.append(('two-romaji', ma + ' ' + mb, int(target)))

    with open(os.path.join(args.out, 'queries.tsv'), 'w', encoding='utf-8') as f:
        for kind, query, target in queries:
            f.write(f'{kind}\t{query}\t{target}\n')
    print(f'{len(entries)} entries, {len(queries)} queries', file=sys.stderr)


if __name__ == '__main__':
    main()
