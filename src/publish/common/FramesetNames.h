#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Names of the files at the top of an output folder, compared ignoring
// letter case (published help is read on case-insensitive systems too), so
// that no generated page replaces another item.
class FramesetNames {
public:
    // The cleaned page name F of a stored source: its last "/"-separated
    // field with every "\", ":", " ", "%20", "&" and "%26" removed, in that
    // order.
    static QString cleanedName(const QString& source);

    // Takes every item now at the top of the folder as taken.
    void seed(const QString& folder);

    bool isTaken(const QString& name) const;
    // The spelling the name was first taken in; empty when it is free.
    QString takenAs(const QString& name) const;
    void take(const QString& name);

    // The first free name among "index_" + F, "index_1_" + F, "index_2_" +
    // F, ...; it is taken before it is returned.
    QString takeFree(const QString& cleaned);

private:
    QHash<QString, QString> m_taken;  // folded to lower case: the first spelling
    QHash<QString, int> m_nextNumber;  // per folded cleaned name: the first number to probe
};
