#include "publish/common/StepFailures.h"

#include "core/QPGlobals.h"

QString StepFailures::headline() {
    return QStringLiteral("One or more help files could not be published.");
}

void StepFailures::report(const QString& step) {
    report(step, QString());
}

void StepFailures::report(const QString& step, const QString& error) {
    report(step, error, step);
}

void StepFailures::report(const QString& step, const QString& error, const QString& routine) {
    record(step);
    QString detail = QStringLiteral("Please report this ") + m_className + "." + routine + " error to " +
                     QPGlobals::supportcontact;
    if (!error.isEmpty())
        detail += QStringLiteral("\n\n") + error;
    QPGlobals::AlertWarning(headline(), detail);
}

void StepFailures::record(const QString& step) {
    if (!m_failed.contains(step))
        m_failed.append(step);
}
