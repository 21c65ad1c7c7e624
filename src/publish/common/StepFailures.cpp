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

void StepFailures::report(const QString& step, const std::exception& e) {
    report(step, e, step);
}

void StepFailures::report(const QString& step, const std::exception& e, const QString& routine) {
    if (dynamic_cast<const ItemInTheWay*>(&e)) {
        record(step);
        QPGlobals::AlertWarning(headline(), QString::fromUtf8(e.what()));
        return;
    }
    report(step, QString::fromUtf8(e.what()), routine);
}

void StepFailures::leftOut(const QString& step, const QString& text) {
    record(step);
    QPGlobals::AlertWarning(headline(), text);
}

void StepFailures::record(const QString& step) {
    if (!m_failed.contains(step))
        m_failed.append(step);
}
