/*
 * Gives captions shown together distinct keyboard letters by putting "&" before one letter of
 * each. withMnemonics works on plain texts; the button and menu versions collect their texts, pass
 * them through it and set only those that changed. A menu entry also keeps its captions from
 * before and after marking as properties, so that the next pass can take back its own mark before
 * it chooses again.
 */
#include "core/Mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QSet>

QChar mnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            // Steps over both characters of the pair: "A&&B&C" gives "c", not "b".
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
    // Starts of words come first: with "s" taken, "Save As" gives 5, which makes "Save &As".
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
    // Letters the captions bring along are reserved before any is given out, so an earlier caption
    // cannot take the letter of a later one.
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
        // With every letter and digit taken, the caption stays without a mnemonic.
        if (at < 0) {
            out << caption;
            continue;
        }
        // "Save" and "Send" become "&Save" and "S&end": the first takes "s", so the second falls
        // back to a letter inside the word.
        taken.insert(caption[at].toLower());
        out << caption.left(at) + QLatin1Char('&') + caption.mid(at);
    }
    return out;
}

void markMnemonics(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (QAbstractButton* b : buttons)
        texts << b->text();
    const QStringList marked = withMnemonics(texts);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (marked[i] != texts[i])
            buttons[i]->setText(marked[i]);
}

namespace {
// The caption an entry had before it was marked here, and the one given.
constexpr const char* kUnmarked = "qpUnmarkedCaption";
constexpr const char* kMarked = "qpMarkedCaption";
}  // namespace

void markMnemonics(QMenu* menu) {
    if (!menu)
        return;
    QList<QAction*> entries;
    QStringList texts;
    for (QAction* a : menu->actions()) {
        // Hidden entries reserve no letter, so theirs can go to entries that are shown.
        if (a->isSeparator() || !a->isVisible())
            continue;
        // Marked before (here or in another menu) and not renamed since:
        // start again from its own caption.
        if (a->property(kMarked).isValid() && a->text() == a->property(kMarked).toString())
            a->setText(a->property(kUnmarked).toString());
        entries << a;
        texts << a->text();
    }
    const QStringList marked = withMnemonics(texts);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (marked[i] == texts[i])
            continue;
        entries[i]->setProperty(kUnmarked, texts[i]);
        entries[i]->setProperty(kMarked, marked[i]);
        entries[i]->setText(marked[i]);
    }
}

void markMnemonicsOnShow(QMenu* menu) {
    if (!menu || menu->property("qpMarksMnemonics").toBool())
        return;
    // The flag keeps a second call from connecting the same menu twice.
    menu->setProperty("qpMarksMnemonics", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { markMnemonics(menu); });
}
