#pragma once

#include <QString>
#include <QStringList>

// The detail of the "One or more fields are incomplete." alert: what to do,
// then the names of the fields left empty.
inline QString incompleteDetail(const QStringList& emptyFields) {
    QString detail = QStringLiteral("Please complete all required fields with appropriate data.");
    if (!emptyFields.isEmpty())
        detail += QStringLiteral(" Empty: ") + emptyFields.join(QStringLiteral(", ")) + QLatin1Char('.');
    return detail;
}
