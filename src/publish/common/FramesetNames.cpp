/*
 * Hands out page names that do not collide with the items of a folder. seed() has to run before
 * takeFree() for existing items to count. Names from both go through take(), which keys them by
 * their case-folded form, and none is released again.
 */
#include "publish/common/FramesetNames.h"

#include <QDir>

QString FramesetNames::cleanedName(const QString& source) {
    QString f = source.section(QLatin1Char('/'), -1);
    f.remove(QLatin1Char('\\'));
    f.remove(QLatin1Char(':'));
    f.remove(QLatin1Char(' '));
    // Blanks are already gone here, so "a%2 0b" has become "a%20b" and now ends as "ab".
    f.remove(QLatin1String("%20"));
    f.remove(QLatin1Char('&'));
    f.remove(QLatin1String("%26"));
    return f;
}

void FramesetNames::seed(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names)
        take(n);
}

bool FramesetNames::isTaken(const QString& name) const {
    return m_taken.contains(name.toCaseFolded());
}

QString FramesetNames::takenAs(const QString& name) const {
    return m_taken.value(name.toCaseFolded());
}

void FramesetNames::take(const QString& name) {
    const QString folded = name.toCaseFolded();
    if (!m_taken.contains(folded))
        m_taken.insert(folded, name);
}

QString FramesetNames::takeFree(const QString& cleaned) {
    QString name = QStringLiteral("index_") + cleaned;
    if (isTaken(name)) {
        // Numbers below the remembered one are all taken: names are only added.
        int& k = m_nextNumber[cleaned.toCaseFolded()];
        if (k < 1)
            k = 1;
        while (isTaken(name = QStringLiteral("index_%1_").arg(k) + cleaned))
            ++k;
        ++k;
    }
    take(name);
    return name;
}
