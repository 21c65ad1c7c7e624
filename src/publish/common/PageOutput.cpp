#include "publish/common/PageOutput.h"

#include "core/QPError.h"
#include "core/TextEncoding.h"

#include <QHash>
#include <QStringList>

PageOutput::PageOutput(QString folder, StepFailures& failures, QString lineEnd)
    : m_folder(std::move(folder)), m_failures(failures), m_lineEnd(std::move(lineEnd)) {}

QString PageOutput::path(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

void PageOutput::seedNames() {
    m_names.seed(m_folder);
    m_namesSeeded = true;
}

void PageOutput::claimFixedName(const QString& name) const {
    if (m_namesSeeded && m_names.isTaken(name))
        throw QPError(QStringLiteral("An item named \"%1\" copied from your source folder is in the way of a "
                                     "generated page, which was not written. Please rename that item.")
                          .arg(name));
}

void PageOutput::writePage(const QString& name, const QString& text, const QString& charset, Kind kind,
                           const QString& deferredStep) {
    if (m_folder.isEmpty())
        throw QPError(QStringLiteral("The output folder does not exist."));
    const QString file = path(name);
    QString lines;
    const QString* source = &text;
    if (m_lineEnd != QLatin1String("\n")) {
        lines = text;
        lines.replace(QLatin1Char('\n'), m_lineEnd);
        source = &lines;
    }
    CharSetText encoded = QPGlobals::CharSetTextEncoding(
        charset, *source, kind == Kind::Html ? QPGlobals::Unmappable::CharacterReference : QPGlobals::Unmappable::Report);
    if (!encoded.ok)
        throw QPError(encoded.error + QStringLiteral(" File: ") + file);
    m_names.take(name);
    if (!deferredStep.isEmpty()) {
        m_writer.write(file, std::move(encoded.bytes), deferredStep);
        return;
    }
    const QString error = OutputWriter::writeFile(file, encoded.bytes);
    if (!error.isEmpty())
        throw QPError(QStringLiteral("The file ") + file + QStringLiteral(" could not be written: ") + error);
}

void PageOutput::reportWrites() {
    QStringList steps;
    QHash<QString, QStringList> files;
    for (const OutputWriter::Failure& f : m_writer.wait()) {
        if (!steps.contains(f.step))
            steps.append(f.step);
        files[f.step].append(f.path + QStringLiteral(": ") + f.error);
    }
    steps.sort();  // the workers finish in no set order
    for (const QString& step : steps) {
        QStringList list = files[step];
        list.sort();
        m_failures.report(step, QStringLiteral("These files could not be written:\n") + list.join(QLatin1Char('\n')));
    }
}
