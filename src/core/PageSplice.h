#pragma once

#include "core/PageCharSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// Rewrites a page by changing only the bytes of what changed: the original
// bytes are kept everywhere else, so codes the author chose (duplicate
// codes of a set, escape sequences, a mark) survive an edit elsewhere.
// When the original bytes do not read as the old text in the set, the whole
// new text is encoded instead. Characters the set cannot hold are reported
// (ok false, where on the new text), never dropped. Flaws in the original
// (read as U+FFFD) keep their bytes unless an edit covers them. When the
// text did not change, the original bytes come back marked unchanged, so a
// set that cannot be cut is encoded whole only for a real edit.
// The page's set is opened once (a TextCodec) and every conversion, the
// whole text's included, goes through it; nothing here is called back from
// TextEncoding or PageCharSet.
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

// Test seam: told, once per call of changedRanges or replaceRanges, how many
// text units and bytes the call looked at.
inline std::function<void(qint64)> Scanned;

}  // namespace PageSplice
