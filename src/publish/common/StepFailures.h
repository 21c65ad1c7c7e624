#pragma once

#include "core/QPError.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

// A failure the user's items or the system caused (a folder gone, a file
// that cannot be read, ...), whose text names the reason and the item: told
// as it is, with no request for a report.
class NotAProgramFault : public QPError {
public:
    using QPError::QPError;
};

// A user's own item stands where a generated file goes: the item is left
// alone and the file not written.
class ItemInTheWay : public NotAProgramFault {
public:
    using NotAProgramFault::NotAProgramFault;
};

// A file of the output that the system refused to write (a full disk, no
// permission, ...): the user's situation, not a program fault.
class RefusedWrite : public QPError {
public:
    RefusedWrite(const QString& path, const QString& reason);
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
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
    // A step ended by an exception: a failure that is no program fault is
    // told as it is, a file the system refused to write is kept for
    // tellUnwritten(), anything else as above.
    void report(const QString& step, const std::exception& e);
    void report(const QString& step, const std::exception& e, const QString& routine);
    // The user's own items the step left out (links that lead out of the
    // source folder, special files, items that could not be read or copied):
    // told as they are, with no request for a report, and recorded.
    void leftOut(const QString& step, const QString& text);
    // A step that failed for the user's or the system's reason, which `text`
    // names with the item: told as it is under `headline` (empty: the
    // headline()), and recorded.
    void tell(const QString& step, const QString& text, const QString& headline = QString());
    // Records a step that failed and has already told the user.
    void record(const QString& step);
    // A file the system refused to write, for the reason it named: recorded
    // and told together with the others by tellUnwritten().
    void unwritten(const QString& step, const QString& path, const QString& reason);
    // One alert for the files not yet told, grouped by reason; nothing when
    // there are none.
    void tellUnwritten();
    // Every file the system refused to write in the run.
    QStringList unwrittenFiles() const;

    bool any() const { return !m_failed.isEmpty(); }
    // Each failed step once, in the order of their first failure.
    const QStringList& failed() const { return m_failed; }
    const QString& className() const { return m_className; }

    static QString headline();
    // The detail of an alert about an exception that ended `routine` of the
    // class: the file the system refused to write and its reason, the text
    // of a failure that is no program fault, or else faultDetail().
    static QString detailOf(const std::exception& e, const QString& className, const QString& routine);
    // Whether the exception is a fault of the program (neither a refused
    // write nor a failure that is no program fault).
    static bool isProgramFault(const std::exception& e);
    // The request to report a fault of `routine`, with `error` below it
    // when given.
    static QString faultDetail(const QString& className, const QString& routine, const QString& error = QString());
    // "<reason>. This file could not be written:" and its path, or "<reason>.
    // These 3 files in <folder> could not be written:" and their paths below
    // the folder that holds them all, sorted (the first kFilesNamed of them,
    // the rest counted).
    static QString unwrittenDetail(const QString& reason, QStringList files);

    // Files an alert names at most; the rest are counted.
    static constexpr int kFilesNamed = 20;

private:
    struct Unwritten {
        QString path;
        QString reason;
    };
    QString m_className;
    QStringList m_failed;
    std::vector<Unwritten> m_unwritten;
    size_t m_told = 0;  // the unwritten files already told
};
