#include "core/Mnemonics.h"

#include <QSet>

QChar mnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

namespace {

// The position at which to put "&" in the caption, or -1.
qsizetype freeLetter(const QString& caption, const QSet<QChar>& taken) {
    const auto usable = [&](qsizetype i) {
        const QChar c = caption[i];
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    for (qsizetype i = 0; i < caption.size(); ++i)
        if ((i == 0 || !caption[i - 1].isLetterOrNumber()) && caption[i] != QLatin1Char('&') &&
            usable(i))
            return i;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (usable(i) && (i == 0 || caption[i - 1] != QLatin1Char('&')))
            return i;
    return -1;
}

}  // namespace

QStringList withMnemonics(const QStringList& captions) {
    QSet<QChar> taken;
    for (const QString& caption : captions)
        if (const QChar c = mnemonicOf(caption); !c.isNull())
            taken.insert(c);
    QStringList out;
    for (const QString& caption : captions) {
        if (!mnemonicOf(caption).isNull() || caption.isEmpty()) {
            out << caption;
            continue;
        }
        const qsizetype at = freeLetter(caption, taken);
        if (at < 0) {
            out << caption;
            continue;
        }
        taken.insert(caption[at].toLower());
        out << caption.left(at) + QLatin1Char('&') + caption.mid(at);
    }
    return out;
}
