#!/usr/bin/env python3
"""Writes the window sections of the built-in language files from the property lists.

Each window has resources/lang-lists/<Form>.txt: one "Component.Property=English text" per
line (lines starting with "#" and blank lines are ignored). A key without "." is a numbered
text that the window reads at run time ("0=Add Files ..."); it is written as it stands.
Translations live beside it in <Form>.zh-Hans.txt and <Form>.zh-Hant.txt with the same keys;
a key missing there gets the English text (and a warning).

Property paths become MD5 keys: md5(path + SUFFIX) in lower-case hex, the same rule as
TranslationKey in lang/LanguageFiles.cpp. Section [<Form>] of every built-in language file
is replaced as a whole (or appended when new); every other line of the files stays as it is.

Usage: tools/gen-lang-sections.py [--check]   (--check: report files that would change, exit 1)
"""
import hashlib
import os
import sys

SUFFIX = "@Tarnwell-lang-key-suffix-01"  # must match kTranslationKeySuffix
assert len(SUFFIX) == 28

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LISTS = os.path.join(ROOT, "resources", "lang-lists")
LANGS = os.path.join(ROOT, "resources", "Languages")
TARGETS = [("English.lng", None), ("Simplified Chinese.lng", "zh-Hans"), ("Traditional Chinese.lng", "zh-Hant")]


def translation_key(path):
    return hashlib.md5((path + SUFFIX).encode("utf-8")).hexdigest() if path else ""


def read_list(path):
    """Returns [(key, text)] in file order; later duplicates are reported and dropped."""
    items, seen = [], set()
    with open(path, encoding="utf-8") as f:
        for no, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if "=" not in line:
                sys.exit("%s:%d: no '=' in line" % (path, no))
            key, text = line.split("=", 1)
            key = key.strip()
            if key.lower() in seen:
                print("warning: %s:%d: duplicate key %s ignored" % (path, no, key), file=sys.stderr)
                continue
            seen.add(key.lower())
            items.append((key, text))
    return items


def quoted(text):
    # Blanks at either end would be trimmed by the readers: numbered texts keep them in quotes.
    if text != text.strip() or (len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'"):
        return '"' + text + '"'
    return text


def section_lines(form, items, translations, lang_file):
    out = ["[%s]" % form, "; written by tools/gen-lang-sections.py from resources/lang-lists/%s.txt" % form]
    for key, english in items:
        text = english
        if translations is not None:
            if key.lower() in translations:
                text = translations[key.lower()]
            else:
                print("warning: %s: no translation of %s.%s, English used" % (lang_file, form, key), file=sys.stderr)
        if "." in key:
            if text != text.strip():
                print("warning: %s: blanks around the text of %s.%s are lost" % (lang_file, form, key),
                      file=sys.stderr)
            out.append("; " + key)
            out.append("%s=%s" % (translation_key(key), text.strip()))
        else:
            out.append("%s=%s" % (key, quoted(text)))
    return out


def is_header(line):
    s = line.strip()
    return len(s) >= 2 and s[0] == "[" and s[-1] == "]"


def replace_sections(lines, sections):
    """sections: {form: [lines]}; replaces the first occurrence, drops later ones, appends new."""
    out, done, skipping = [], set(), False
    for line in lines:
        if is_header(line):
            name = line.strip()[1:-1].strip().lower()
            match = next((f for f in sections if f.lower() == name), None)
            skipping = match is not None
            if match is not None:
                if match not in done:
                    out.extend(sections[match])
                    out.append("")
                    done.add(match)
                continue
        if not skipping:
            out.append(line)
    while out and not out[-1].strip():
        out.pop()
    for form in sorted(sections, key=str.lower):
        if form not in done:
            out.append("")
            out.extend(sections[form])
    return out


def main():
    check = "--check" in sys.argv[1:]
    forms = sorted(n[:-4] for n in os.listdir(LISTS) if n.endswith(".txt") and n.count(".") == 1)
    lists = {f: read_list(os.path.join(LISTS, f + ".txt")) for f in forms}
    changed = []
    for lang_file, tag in TARGETS:
        sections = {}
        for form in forms:
            translations = None
            if tag:
                tpath = os.path.join(LISTS, "%s.%s.txt" % (form, tag))
                translations = {k.lower(): v for k, v in read_list(tpath)} if os.path.exists(tpath) else {}
            sections[form] = section_lines(form, lists[form], translations, lang_file)
        path = os.path.join(LANGS, lang_file)
        with open(path, encoding="utf-8", newline="") as f:
            old = f.read()
        eol = "\r\n" if "\r\n" in old else "\n"
        new = eol.join(replace_sections(old.splitlines(), sections)) + eol
        if new != old:
            changed.append(lang_file)
            if not check:
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(new)
    for name in changed:
        print(("would change: " if check else "written: ") + name)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main())
