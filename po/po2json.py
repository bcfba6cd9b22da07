#!/usr/bin/python3
"""Writes the page's catalogue: the entries of the context "page" of a .po
file as one JSON object, message id to text (the page's web/app/texts.js
reads it). Usage: po2json.py LANG.po OUT.json"""
import json
import re
import sys

ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\'}


def unquote(text):
    body = text.strip()
    if len(body) < 2 or body[0] != '"' or body[-1] != '"':
        raise ValueError(f'not a quoted string: {text}')
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), body[1:-1])


def entries(lines):
    entry, field = {}, None
    for number, line in enumerate(lines, 1):
        line = line.rstrip('\n')
        if not line.strip():
            if entry:
                yield entry
            entry, field = {}, None
        elif line.startswith('#'):
            continue
        elif line.startswith('"'):
            if field is None:
                raise ValueError(f'line {number}: a string outside any field')
            entry[field] += unquote(line)
        else:
            keyword, _, rest = line.partition(' ')
            if keyword not in ('msgctxt', 'msgid', 'msgstr'):
                raise ValueError(f'line {number}: unknown field {keyword}')
            field = keyword
            entry[field] = unquote(rest)
    if entry:
        yield entry


def main():
    source, target = sys.argv[1:3]
    with open(source, encoding='utf-8') as po:
        page = {e['msgid']: e['msgstr'] for e in entries(po) if e.get('msgctxt') == 'page' and e.get('msgstr')}
    with open(target, 'w', encoding='utf-8') as out:
        json.dump(page, out, ensure_ascii=False, indent=0, sort_keys=True)
        out.write('\n')


if __name__ == '__main__':
    main()
