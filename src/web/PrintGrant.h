#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

// The time a page's print is granted: the step's own limit, and an
// allowance for what the document really is once its scripts are off (the
// bytes of its markup and the pages it lays out), never more than a ceiling
// no page can raise. Elements weigh nothing of their own: a page cannot buy
// time with markup that lays out to nothing.
namespace PrintGrant {

struct Measure {
    qint64 bytes = 0;  // the document's markup (or its file before it loads)
    qint64 pages = 0;  // the pages it lays out, at the print's page height
};

struct Rates {
    int baseMs = 0;      // the step's own limit
    int perMBMs = 0;     // for each MB of markup
    int perPageMs = 0;   // for each page laid out
    int ceilingMs = 0;   // the most any allowance reaches (0: none)
};

// baseMs, and the allowance up to the ceiling; never less than baseMs.
int grantMs(const Measure& measure, const Rates& rates);

// A script, run in the page once its own scripts are off, whose answer
// measureOf() reads: its markup's length and its height in pages of
// `pageHeightPx` CSS pixels.
QString measureScript(double pageHeightPx);
// The measure in the script's answer; nothing for an answer it did not give.
Measure measureOf(const QVariant& answer);

}  // namespace PrintGrant
