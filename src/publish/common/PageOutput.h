#pragma once

#include "publish/common/FramesetNames.h"
#include "publish/common/OutputWriter.h"
#include "publish/common/StepFailures.h"

#include <QString>
#include <QStringList>

// The generated files of one publish run, written into its output folder.
// Page texts are built with "\n" line ends; each file gets the output's line
// end, or the one its writePage call names ("\r\n" for the files Windows
// tools read: .hhc, .hhk, .hhp and HTML Help's context-sensitive list).
class PageOutput {
public:
    // What a page is: in HTML a character the character set cannot hold is
    // written as a numeric character reference; in plain text it is
    // reported and the file is not written.
    enum class Kind { Html, PlainText };

    PageOutput(QString folder, StepFailures& failures, QString lineEnd = QStringLiteral("\n"));

    const QString& folder() const { return m_folder; }
    const QString& lineEnd() const { return m_lineEnd; }
    QString path(const QString& name) const;
    OutputWriter& writer() { return m_writer; }

    // Takes every item now at the top of the folder (the copied items) as
    // taken; from then on claimFixedName guards the generated names.
    void seedNames();
    bool namesSeeded() const { return m_namesSeeded; }
    FramesetNames& names() { return m_names; }

    // A generated page with a fixed name: throws ItemInTheWay when a copied
    // item has it (letter case ignored), naming the item as the user spelt it.
    void claimFixedName(const QString& name) const;
    // Pages that go together: throws ItemInTheWay naming every copied item
    // that has one of the names.
    void claimFixedNames(const QStringList& names) const;
    // The copied item that has the name, as the user spelt it; empty: none.
    QString itemInTheWay(const QString& name) const;
    // The words of that refusal, naming the user's items.
    static QString inTheWay(const QString& name);
    static QString inTheWay(const QStringList& names);
    // For pages written before the source copy, which would replace them:
    // each of the names that a top-level item of the source folder has
    // (letter case ignored), in the order given, with the refusal naming
    // that item.
    static QList<QPair<QString, QString>> inTheWayOfCopy(const QString& sourceFolder,
                                                         const QStringList& names);

    // Encodes the text in the character set and writes it under the name at
    // the top of the folder. Throws QPError on a plain-text character the
    // set cannot hold, RefusedWrite on a write the system refused. With a
    // step, the file is written by the worker threads and a failure is
    // reported by reportWrites(). An empty `lineEnd` is the output's.
    void writePage(const QString& name, const QString& text, const QString& charset, Kind kind = Kind::Html,
                   const QString& deferredStep = QString(), const QString& lineEnd = QString());

    // Waits for the deferred writes; the files the system refused are kept
    // for the run's one alert about them (StepFailures::unwritten), any
    // other failure is reported, one alert per step, naming every file.
    void reportWrites();

private:
    QString m_folder;
    StepFailures& m_failures;
    QString m_lineEnd;
    FramesetNames m_names;
    bool m_namesSeeded = false;
    OutputWriter m_writer;
};
