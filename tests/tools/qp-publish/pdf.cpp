// The "pdf" format of qp-publish: the PDF run, driven by the event loop
// until it ends, writing OUTDIR/NAME.pdf.
#include "app/MenuGlobals.h"
#include "publish/common/PublishProject.h"
#include "publish/pdf/PdfRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <cstdio>

// Returns the exit code, 0 only for a run that finished. The run reports its end by a signal, so
// an application object must exist before the call.
int publishPdf(const PublishProject& project, const QString& outdir, ProgressSink& progress) {
    // These values are set before loading, so they stand when the project has no PDF element; the
    // title and author are filled in only afterwards, when still empty.
    PdfSettings s;
    s.titleMode = PdfTitleMode::Generic;
    s.tocTitle = QStringLiteral("Table of Contents");
    if (const XmlRef element = project.settings("PDF"))
        loadPdfSettings(PublisherSettings(element), s);
    const QString name = QFileInfo(project.projectFile).completeBaseName();
    if (s.title.isEmpty())
        s.title = name;
    if (s.author.isEmpty())
        s.author = QStringLiteral("Quillpath");
    PdfJob job;
    job.options.settings = s;
    // Without a saved page setup the layout is that of a default high-resolution printer.
    job.options.layout = s.pageSetup ? *s.pageSetup : QPrinter(QPrinter::HighResolution).pageLayout();
    job.helpbook = project.helpbook;
    job.sourceFolder = project.sourceFolder;
    job.output = QDir(outdir).filePath(name + QStringLiteral(".pdf"));
    job.creator = QStringLiteral("Quillpath - ") + MenuGlobals::makersite;
    job.pagesAtOnce = pdfPagesAtOnce();
    // Tests give the steps a short limit.
    if (const int limit = qEnvironmentVariableIntValue("QP_PUBLISH_STEP_LIMIT_MS"); limit > 0)
        job.stepTimeLimitMs = limit;

    PdfRun run(job, progress);
    // The end may be signalled while start() is still on the stack, when no loop runs and a direct
    // quit would be lost; queued, it is delivered by the loop entered below.
    QObject::connect(&run, &PdfRun::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    run.start();
    // A run that ended inside start() enters no loop and goes straight to its outcome.
    if (run.running())
        QCoreApplication::exec();
    switch (run.outcome()) {
    case PdfRun::Outcome::Finished:
        if (run.workFolderKept())
            std::fprintf(stderr, "qp-publish: publish.log lists repairs; work files are in %s\n",
                         qPrintable(run.workFolder()));
        return 0;
    case PdfRun::Outcome::NoPages:
        std::fprintf(stderr, "qp-publish: the table of contents holds no page; nothing was published\n");
        return 1;
    case PdfRun::Outcome::BadLink:
        std::fprintf(stderr, "qp-publish: a source link is broken; nothing was published\n");
        return 1;
    // Every outcome not named above counts as a failure, so a new one exits with 1 until it gets
    // its own case.
    default:
        std::fprintf(stderr, "qp-publish: the PDF run failed; work files are in %s\n", qPrintable(run.workFolder()));
        return 1;
    }
}
