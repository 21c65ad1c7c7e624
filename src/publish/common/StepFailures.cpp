/*
 * Collects the failed steps of a run and words their alerts by who caused the failure. Exceptions
 * are sorted by their dynamic type: a refused write is stored for a shared alert, a
 * NotAProgramFault is shown with its own text, and the rest ask the user for a report. Each of
 * these ways passes through record(), which lists a step once. Stored writes reach the user only
 * through tellUnwritten(), so it has to be called after the steps that may add them.
 */
#include "publish/common/StepFailures.h"

#include "core/QPGlobals.h"

// The base class gets the full sentence for handlers that read only what(); path and reason are
// also kept apart so that files can be grouped by reason.
RefusedWrite::RefusedWrite(const QString& path, const QString& reason)
    : QPError(QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + reason),
      m_path(path),
      m_reason(reason) {}

QString StepFailures::headline() {
    return QStringLiteral("One or more help files could not be published.");
}

void StepFailures::report(const QString& step) {
    report(step, QString());
}

void StepFailures::report(const QString& step, const QString& error) {
    report(step, error, step);
}

QString StepFailures::faultDetail(const QString& className, const QString& routine, const QString& error) {
    QString detail = QStringLiteral("Please report this ") + className + "." + routine + " error to " +
                     QPGlobals::supportcontact;
    if (!error.isEmpty())
        detail += QStringLiteral("\n\n") + error;
    return detail;
}

bool StepFailures::isProgramFault(const std::exception& e) {
    return !dynamic_cast<const RefusedWrite*>(&e) && !dynamic_cast<const NotAProgramFault*>(&e);
}

// Only builds the text: nothing is recorded or shown. The single path is passed as a list of one,
// which selects the "This file" wording.
QString StepFailures::detailOf(const std::exception& e, const QString& className, const QString& routine) {
    if (const auto* refused = dynamic_cast<const RefusedWrite*>(&e))
        return unwrittenDetail(refused->reason(), {refused->path()});
    if (dynamic_cast<const NotAProgramFault*>(&e))
        return QString::fromUtf8(e.what());
    return faultDetail(className, routine);
}

void StepFailures::report(const QString& step, const QString& error, const QString& routine) {
    record(step);
    QPGlobals::AlertWarning(headline(), faultDetail(m_className, routine, error));
}

void StepFailures::report(const QString& step, const std::exception& e) {
    report(step, e, step);
}

// unwritten() and tell() record the step themselves, so both branches return without a further
// record.
void StepFailures::report(const QString& step, const std::exception& e, const QString& routine) {
    if (const auto* refused = dynamic_cast<const RefusedWrite*>(&e)) {
        unwritten(step, refused->path(), refused->reason());
        return;
    }
    if (dynamic_cast<const NotAProgramFault*>(&e)) {
        tell(step, QString::fromUtf8(e.what()));
        return;
    }
    report(step, QString::fromUtf8(e.what()), routine);
}

void StepFailures::leftOut(const QString& step, const QString& text) {
    tell(step, text);
}

// The parameter hides the static function of the same name, hence the qualified call below.
void StepFailures::tell(const QString& step, const QString& text, const QString& headline) {
    record(step);
    QPGlobals::AlertWarning(headline.isEmpty() ? StepFailures::headline() : headline, text);
}

void StepFailures::record(const QString& step) {
    if (!m_failed.contains(step))
        m_failed.append(step);
}

void StepFailures::unwritten(const QString& step, const QString& path, const QString& reason) {
    record(step);
    m_unwritten.push_back({path, reason});
}

void StepFailures::tellUnwritten() {
    // m_told counts the entries already shown. With 3 told and 5 stored, the loop below starts at
    // index 3 and handles two.
    if (m_told == m_unwritten.size())
        return;
    // The reasons in the order they first came, each with its files.
    QStringList reasons;
    // Runs parallel to `reasons`: files[k] holds the paths refused for reasons[k], so both lists
    // must grow together.
    QList<QStringList> files;
    for (size_t i = m_told; i < m_unwritten.size(); ++i) {
        const Unwritten& u = m_unwritten[i];
        qsizetype at = reasons.indexOf(u.reason);
        if (at < 0) {
            at = reasons.size();
            reasons.append(u.reason);
            files.append(QStringList());
        }
        // A path refused twice for one reason is named once; with two different reasons it appears
        // under each.
        if (!files[at].contains(u.path))
            files[at].append(u.path);
    }
    m_told = m_unwritten.size();
    QStringList parts;
    for (qsizetype r = 0; r < reasons.size(); ++r)
        parts.append(unwrittenDetail(reasons[r], files[r]));
    QPGlobals::AlertWarning(headline(), parts.join(QStringLiteral("\n\n")));
}

QString StepFailures::unwrittenDetail(const QString& reason, QStringList files) {
    files.sort();
    QString text = reason;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // Several files are named below the folder that holds them all.
    QString folder;
    // Starts with the folder of the first file and cuts it until it holds every file: "/out/a/x"
    // and "/out/b/y" give "/out". The added slash keeps "/out/a" from matching "/out/ab/z". An
    // empty folder ends the loop and means there is no common one.
    if (files.size() > 1) {
        folder = files.first().left(files.first().lastIndexOf(QLatin1Char('/')));
        for (const QString& file : std::as_const(files))
            while (!folder.isEmpty() && !file.startsWith(folder + QLatin1Char('/')))
                folder.truncate(qMax(0, folder.lastIndexOf(QLatin1Char('/'))));
    }
    // The folder is filled in after the count, so a percent sign in its name is not taken for a
    // placeholder.
    if (files.size() == 1)
        text += QStringLiteral(" This file could not be written:\n");
    else if (folder.isEmpty())
        text += QStringLiteral(" These %1 files could not be written:\n").arg(files.size());
    else
        text += QStringLiteral(" These %1 files in %2 could not be written:\n").arg(files.size()).arg(folder);
    QStringList named = files.mid(0, kFilesNamed);
    // Removes the folder and its slash: with "/out", five characters go and "/out/a/x" is named as
    // "a/x". A single file keeps its full path.
    if (!folder.isEmpty())
        for (QString& file : named)
            file.remove(0, folder.size() + 1);
    text += named.join(QLatin1Char('\n'));
    if (files.size() > kFilesNamed)
        text += QStringLiteral("\n... and %1 more.").arg(files.size() - kFilesNamed);
    return text;
}

// Includes files already told, and a path as often as it was refused.
QStringList StepFailures::unwrittenFiles() const {
    QStringList paths;
    for (const Unwritten& u : m_unwritten)
        paths.append(u.path);
    return paths;
}
