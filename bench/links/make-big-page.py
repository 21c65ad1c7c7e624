#!/usr/bin/env python3
# The big-page benchmark's source folder: one page of about 20 MB that
# names intro.htm near its start (and nowhere else), intro.htm itself and
# the table of contents beside the folder. Usage: make-big-page.py FOLDER
import os, random, sys
random.seed(7)
root = sys.argv[1]
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
os.makedirs(root)
open(os.path.join(root, "intro.htm"), "w").write("<html><body><p>Introduction</p></body></html>\n")
lines = ["<!DOCTYPE html>", "<html><head><meta charset=\"UTF-8\"><title>Big</title></head><body>",
         "<p>Start with the <a href=\"intro.htm\">introduction</a>.</p>"]
size = sum(len(l) + 1 for l in lines)
n = 0
while size < 20 * 1000 * 1000:
    line = "<p>%s <a href=\"x%d.html\">more</a> <img src=\"img/p%d.png\" alt=\"\"></p>" % (
        " ".join(random.choice(words) for _ in range(8)), n % 500, n % 300)
    lines.append(line)
    size += len(line) + 1
    n += 1
lines.append("</body></html>")
open(os.path.join(root, "big.htm"), "w").write("\n".join(lines) + "\n")
open(os.path.join(root, "..", "toc.xml"), "w").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<helpbook name="Big">\n'
    '<page name="Intro" source="intro.htm" key="" desc=""/>\n'
    '<page name="Big" source="big.htm" key="" desc=""/>\n</helpbook>\n')
