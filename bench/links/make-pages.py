#!/usr/bin/env python3
# The link benchmark's source folder: 5,000 pages (100 at the top, the rest
# in 49 sub-folders), each linking to intro.htm twice, and the table of
# contents beside it. Usage: make-pages.py FOLDER (FOLDER/../toc.xml too).
import os, random, sys
random.seed(5)
root = sys.argv[1]
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
os.makedirs(root)
open(os.path.join(root, "intro.htm"), "w").write("<html><body><p>Introduction</p></body></html>\n")
toc = ['<?xml version="1.0" encoding="UTF-8"?>', '<helpbook name="Bench">',
       '<page name="Intro" source="intro.htm" key="" desc=""/>',
       '<page name="Intro top" source="intro.htm#top" key="" desc=""/>']
for n in range(5000):
    folder = "" if n < 100 else "part%02d/" % (n // 100)
    up = "" if not folder else "../"
    if folder:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    name = "%spage%04d.html" % (folder, n)
    body = []
    for p in range(20):
        body.append("<p>%s <a href=\"x%d.html\">more</a></p>" %
                    (" ".join(random.choice(words) for _ in range(15)), p))
    body.insert(5, "<p>See the <a href=\"%sintro.htm\">introduction</a>.</p>" % up)
    body.insert(15, "<p><a href=\"%sintro.htm#top\">Top</a></p>" % up)
    page = ("<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=UTF-8\"><title>Page %d</title></head>\n<body>\n%s\n</body></html>\n"
            % (n, "\n".join(body)))
    open(os.path.join(root, name), "w").write(page)
    toc.append('<page name="Page %d" source="%s" key="" desc=""/>' % (n, name))
toc.append('</helpbook>')
open(os.path.join(root, "..", "toc.xml"), "w").write("\n".join(toc) + "\n")
