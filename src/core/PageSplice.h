#pragma once

#include "core/PageCharSet.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Rewrites a page by changing only the bytes of what changed: the original
// bytes are kept everywhere else, so codes the author chose (duplicate
// codes of a set, escape sequences, a mark) survive an edit elsewhere.
// When the original bytes do not read as the old text in the set, the whole
// new text is encoded instead. Characters the set cannot hold are reported
// (ok false, badLine on the new text), never dropped.
namespace PageSplice {

// A replacement of `length` UTF-16 units at `start` of the old text.
struct Range {
    qsizetype start;
    qsizetype length;
    QString replacement;
};

// The original bytes with only the span between the common start and the
// common end of the old and the new text encoded anew.
PageEncoded splice(const QByteArray& original, const PageCharSet& set, const QString& oldText,
                   const QString& newText);

// The original bytes with each range (ascending, not overlapping, in units
// of oldText) replaced by its encoding.
PageEncoded replaceRanges(const QByteArray& original, const PageCharSet& set,
                          const QString& oldText, const QList<Range>& ranges);

// Ranges that turn the old text into the new one, each as small as a cheap
// search finds: the unchanged text between two changes is left out once a
// run of it is long enough to find again. A text changed at a few places
// (links rewritten, matches replaced) gives one range for each.
QList<Range> changedRanges(const QString& oldText, const QString& newText);

// The old text with the ranges applied.
QString applied(const QString& oldText, const QList<Range>& ranges);

}  // namespace PageSplice
