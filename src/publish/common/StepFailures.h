#pragma once

#include "core/QPError.h"

#include <QString>
#include <QStringList>
#include <exception>

// A user's own item stands where a generated file goes: the item is left
// alone and the file not written. Not a program fault.
class ItemInTheWay : public QPError {
public:
    using QPError::QPError;
};

// The failed steps of one publish run. A step that fails is reported at once
// ("One or more help files could not be published.", naming the class and
// the step) and the run goes on; the finish message names what failed.
class StepFailures {
public:
    explicit StepFailures(QString className) : m_className(std::move(className)) {}

    // Shows the failure alert for the step and records it.
    void report(const QString& step);
    // Shows the failure alert with the error's own text added, and records it.
    void report(const QString& step, const QString& error);
    // The same for a step that is part of another method: the alert names
    // `routine`, the finish message the step.
    void report(const QString& step, const QString& error, const QString& routine);
    // A step ended by an exception: an item in the way is told as it is,
    // anything else as above.
    void report(const QString& step, const std::exception& e);
    void report(const QString& step, const std::exception& e, const QString& routine);
    // The user's own items the step left out (links that lead out of the
    // source folder, special files, items that could not be read or copied):
    // told as they are, with no request for a report, and recorded.
    void leftOut(const QString& step, const QString& text);
    // Records a step that failed and has already told the user.
    void record(const QString& step);

    bool any() const { return !m_failed.isEmpty(); }
    // Each failed step once, in the order of their first failure.
    const QStringList& failed() const { return m_failed; }
    const QString& className() const { return m_className; }

    static QString headline();

private:
    QString m_className;
    QStringList m_failed;
};
