/*
 * Holds the parts of a publish run that do not depend on the format: progress display, the
 * settings save, fallback values and the finish texts. Failed steps are noted by name in
 * m_failures while the run goes on. At the end finishHeadline and finishDetail turn those names
 * into sentences, and setFinishState stores the texts it is given in QPGlobals, so they have to be
 * made after the last step that can fail.
 */
#include "publish/common/PublishGenerator.h"

#include "core/CoreHooks.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"

PublishGenerator::PublishGenerator(const PublishJob& job, const QString& className)
    : m_failures(className), m_job(job), m_progress(job.progress ? job.progress : &ProgressSink::none()) {
    m_version = job.version.isEmpty() ? QPGlobals::GetAppVersion() : job.version;
}

// The keys have to match the step names recorded in m_failures, such as SaveSettings and
// Components below; a name without an entry is shown to the user as it stands.
const PublishGenerator::StepWords& PublishGenerator::commonStepWords() {
    static const StepWords words{
        {"AreTOCLinksValid", "checking the source links"},
        {"CopyStaticItems", "copying the source files, images and logo"},
        {"MakeTOCFiles", "the table-of-contents pages"},
        {"CreateTOC", "the table-of-contents pages"},
        {"CreateTOCSub", "the table-of-contents pages"},
        {"CreateFrameset", "the frameset pages"},
        {"CompileSearch", "the search data"},
        {"SaveIndex", "the keyword index"},
        {"SaveCSLinks", "the context-sensitive help list"},
        {"SaveSearch", "the search pages"},
        {"SaveSettings", "saving the publisher settings"},
        {"Components", "the shipped components (images and search form)"},
    };
    return words;
}

QString PublishGenerator::finishHeadline(const QString& format, const StepFailures& failures) {
    if (!failures.any())
        return QStringLiteral("Publication is complete! Your new %1 system is now ready to use.").arg(format);
    return QStringLiteral("Publication has ended, but parts of your %1 system could not be published.").arg(format);
}

QString PublishGenerator::finishDetail(const StepFailures& failures, const QString& guide, const StepWords& words) {
    if (!failures.any())
        return guide;
    const auto wordsOf = [&](const QString& step) {
        // The format's own table is searched first, so it can override a common wording.
        for (const StepWords* table : {&words, &commonStepWords()})
            for (const auto& w : *table)
                if (w.first == step)
                    return w.second;
        return step;
    };
    QStringList parts;
    for (const QString& step : failures.failed()) {
        const QString w = wordsOf(step);
        // Repeats are judged by wording, not by step name: failures of CreateTOC, CreateTOCSub and
        // SaveIndex give "the table-of-contents pages; the keyword index".
        if (!parts.contains(w))
            parts.append(w);
    }
    return QStringLiteral("These steps failed: ") + parts.join(QStringLiteral("; ")) +
           QStringLiteral(". The messages shown during publishing tell why.") +
           (guide.isEmpty() ? QString() : QLatin1Char(' ') + guide);
}

void PublishGenerator::resetProgress() {
    m_progress->setValue(0);
    m_progress->setMaximum(100);
    m_progress->setLabel(QString());
}

// The bar stays indeterminate until the maximum is set again, so a step that counts its work has
// to set one after this call.
void PublishGenerator::beginStep(const QString& label) {
    m_progress->setLabel(label);
    m_progress->setValue(0);
    m_progress->setMaximum(0);
}

void PublishGenerator::saveSettings(const std::function<std::optional<SettingsBroadcast>()>& save) {
    beginStep(QStringLiteral("Saving Current Publisher Settings..."));
    // The result replaces any earlier broadcast, so after a failed save broadcast() is empty and
    // there is nothing to send.
    m_broadcast = save();
    if (!m_broadcast)
        m_failures.record(QStringLiteral("SaveSettings"));
}

QString PublishGenerator::pageExtension(const QString& chosen) {
    if (!chosen.isEmpty())
        return chosen;
    if (!QPGlobals::defhfext.isEmpty())
        return QPGlobals::defhfext;
    return QStringLiteral(".html");
}

QString PublishGenerator::componentsFolder(const QString& chosen) {
    if (!chosen.isEmpty())
        return chosen;
    // The hook, when one is set, takes the place of the standard resources folder.
    const QString resources = CoreHooks::ResourcesFolder ? CoreHooks::ResourcesFolder() : resourcesFolder();
    return resources + QStringLiteral("/Components");
}

void PublishGenerator::componentsMissing() {
    m_failures.record(QStringLiteral("Components"));
    QPGlobals::AlertWarning(QStringLiteral("One or more required components could not be found."),
                            QStringLiteral("The Components folder must remain in the same directory as the "
                                           "Quillpath application."));
}

void PublishGenerator::setFinishState(const QString& headline, const QString& detail, const QString& folder) {
    m_failures.tellUnwritten();
    QPGlobals::pubfintext1 = headline;
    // Assigned before the restored pages are appended, so no text of an earlier run stays in front
    // of them.
    QPGlobals::pubfintext2 = detail;
    // Pages the run's walks put back after a save that did not finish.
    if (const QStringList restored = PageBackup::takeRestored(); !restored.isEmpty())
        QPGlobals::pubfintext2 += (detail.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                                  restored.join(QLatin1Char('\n'));
    QPGlobals::pubfinfolder = folder.isEmpty() ? m_job.outputFolder : folder;
    // Set without looking at m_failures; failed steps show just in the texts passed in.
    QPGlobals::pubfinsuccess = true;
}
