#include "publish/applehelp/AppleGenerator.h"

#include "core/QPGlobals.h"
#include "publish/common/LinkCheck.h"

AppleGenerator::AppleGenerator(ApplePublishJob job, ProgressSink& progress)
    : m_job(std::move(job)), o(m_job.options), m_progress(progress) {}

AppleGenerator::~AppleGenerator() = default;

QString AppleGenerator::finishHeadline(const StepFailures& failures) {
    if (!failures.any())
        return QStringLiteral("Publication is complete! Your new Apple Help Book is now ready.");
    return QStringLiteral("Publication has ended, but parts of your Apple Help Book could not be published.");
}

QString AppleGenerator::finishDetail(const StepFailures&) {
    return QStringLiteral(
        "See the Quillpath User Guide and the Apple Help Documentation for details on how to index and use your "
        "new Apple Help Book.");
}

QString AppleGenerator::GetChapIcon() const {
    if (o.removeIcons)
        return QString();
    static const char* const names[] = {"blue", "green", "orange", "purple", "red"};
    const int i = o.tocIcon >= 0 && o.tocIcon <= 4 ? o.tocIcon : 0;
    return QStringLiteral("<img src=\"qpimages/book%1.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Chapter\">")
        .arg(QLatin1String(names[i]));
}

QString AppleGenerator::GetChapOpenIcon() const {
    if (o.removeIcons)
        return QString();
    static const char* const names[] = {"blue", "green", "orange", "purple", "red"};
    const int i = o.tocIcon >= 0 && o.tocIcon <= 4 ? o.tocIcon : 0;
    return QStringLiteral(
               "<img src=\"qpimages/book%1open.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Selected Chapter\">")
        .arg(QLatin1String(names[i]));
}

QString AppleGenerator::GetPageIcon() const {
    if (o.removeIcons)
        return QString();
    return QStringLiteral("<img src=\"qpimages/docwhite.gif\" width=\"16\" height=\"15\" border=\"0\" alt=\"Page\">");
}

AppleGenerator::Outcome AppleGenerator::run() {
    if (o.logoImage && o.logoFile.isEmpty()) {
        QPGlobals::AlertNotice(QStringLiteral("Logo image has not yet been defined."),
                               QStringLiteral("Either select an image or disable the feature by unchecking the "
                                              "Logo checkbox in order to continue."));
        return Outcome::Refused;
    }
    if (!AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, m_progress, m_failures)) {
        m_progress.setValue(0);
        m_progress.setMaximum(100);
        m_progress.setLabel(QString());
        return Outcome::Stopped;
    }
    // The book's steps follow.
    QPGlobals::pubfintext1 = finishHeadline(m_failures);
    QPGlobals::pubfintext2 = finishDetail(m_failures);
    QPGlobals::pubfinfolder = m_job.outputFolder;
    QPGlobals::pubfinsuccess = true;
    return Outcome::Finished;
}
