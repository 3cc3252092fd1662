#!/usr/bin/python3
"""Checks the DOM that a browser built from addrsift-report's HTML page
(chromium --dump-dom) and prints one line per failed check.

usage: html_dom_check.py DOM [--count KEY=VALUE]... [--open ID] [--path TEXT]... [--scripts N]
  --count  the total shown under data-count="KEY" is VALUE
  --open   the file section ID is open, and it alone
  --path   a file section's path reads TEXT, as text"""
import argparse
import html.parser
import sys


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], []

    def all_text(self):
        return "".join(self.text) + "".join(child.all_text() for child in self.children)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


VOID = {"meta", "br", "hr", "img", "input", "link", "col", "area", "base", "wbr", "source"}


class Builder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = self.current = Element("#document", [], None)

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.current)
        self.current.children.append(element)
        if tag not in VOID:
            self.current = element

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.text.append(data)


def main():
    options = argparse.ArgumentParser()
    options.add_argument("dom")
    options.add_argument("--count", action="append", default=[])
    options.add_argument("--open")
    options.add_argument("--path", action="append", default=[])
    options.add_argument("--scripts", type=int)
    args = options.parse_args()
    builder = Builder()
    with open(args.dom, encoding="utf-8") as f:
        builder.feed(f.read())
    elements = list(builder.root.walk())
    failures = []

    shown = {e.attrs["data-count"]: e.all_text().strip() for e in elements if "data-count" in e.attrs}
    for pair in args.count:
        key, value = pair.split("=", 1)
        if shown.get(key) != value:
            failures.append("count %s: the page shows %r, the base has %r" % (key, shown.get(key), value))

    sections = [e for e in elements if e.tag == "details" and "file" in e.attrs.get("class", "").split()]
    if not sections:
        failures.append("no file sections")
    if args.open is not None:
        opened = [e.attrs.get("id") for e in sections if "open" in e.attrs]
        if opened != [args.open]:
            failures.append("open file sections: %r, expected only %r" % (opened, args.open))

    paths = set()
    for section in sections:
        for e in section.walk():
            if "path" in e.attrs.get("class", "").split():
                paths.add(e.all_text())
    for path in args.path:
        if path not in paths:
            failures.append("no file section shows the path %r as text" % path)

    if args.scripts is not None:
        scripts = sum(1 for e in elements if e.tag == "script")
        if scripts != args.scripts:
            failures.append("%d script elements, expected %d" % (scripts, args.scripts))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
