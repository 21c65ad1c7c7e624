// qp-publish PROJECT FORMAT OUTDIR
//
// Publishes a project with its saved settings into OUTDIR, which is created
// when missing. A project without the format's settings element gets one
// with the format's defaults, as the program adds it after opening the
// project; a required title the defaults leave empty (the Web logo text) is
// the table of contents' name then. A test and benchmark driver: alerts are
// printed, never shown. Exits 0 only when the run reached its end with no
// failed step. With QP_PUBLISH_RUN_TIME set it prints "qp-publish: run N ms",
// the run's own time. QP_PUBLISH_STEP_LIMIT_MS sets the PDF run's step limit.
#include "core/FileHelpers.h"
#include "core/Prompts.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/PublisherDefaults.h"
#include "project/XmlChecked.h"
#include "publish/common/OutputLocation.h"
#include "publish/common/PublishProject.h"
#include "publish/applehelp/AppleGenerator.h"
#include "publish/htmlhelp/MSHHGenerator.h"
#include "publish/tessera/TesseraGenerator.h"
#include "publish/web/WebGenerator.h"
#include "web/PageServer.h"
#include "web/PrintingPages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

int publishPdf(const PublishProject& project, const QString& outdir, ProgressSink& progress);

namespace {

// Answers every question with its first button and prints it.
class PrintingPrompts : public Prompts {
public:
    int alert(const Alert& a) override {
        std::fprintf(stderr, "qp-publish: %s\n  %s\n", qPrintable(a.message), qPrintable(a.explanation));
        return 1;
    }
    QString openFile(const FileDialog&) override { return {}; }
    QStringList openFiles(const FileDialog&) override { return {}; }
    QString saveFile(const FileDialog&) override { return {}; }
    QString chooseFolder(const FileDialog&) override { return {}; }
    int runModal(QDialog*) override { return 0; }
};

// With QP_PUBLISH_TIMES set: each step's label with the time it started.
class TimedProgress : public ProgressSink {
public:
    TimedProgress() { m_clock.start(); }
    void setLabel(const QString& text) override {
        if (!text.isEmpty() && text != m_last)
            std::fprintf(stderr, "%6lld ms  %s\n", static_cast<long long>(m_clock.elapsed()), qPrintable(text));
        m_last = text;
    }
    void setMaximum(int) override {}
    void setValue(int) override {}
    void finish() { std::fprintf(stderr, "%6lld ms  end\n", static_cast<long long>(m_clock.elapsed())); }

private:
    QElapsedTimer m_clock;
    QString m_last;
};

// The exit code of a run: 0 only when it reached its end with no failed step.
int exitCode(PublishGenerator::Outcome outcome, const StepFailures& failures,
             QString (*finishDetail)(const StepFailures&), TimedProgress* timed) {
    if (timed)
        timed->finish();
    switch (outcome) {
    case PublishGenerator::Outcome::Refused:
        std::fprintf(stderr, "qp-publish: the saved settings are incomplete; nothing was published\n");
        return 1;
    case PublishGenerator::Outcome::Stopped:
        std::fprintf(stderr, "qp-publish: a source link is broken; nothing was published\n");
        return 1;
    case PublishGenerator::Outcome::Finished:
        break;
    }
    if (failures.any()) {
        std::fprintf(stderr, "qp-publish: %s\n", qPrintable(finishDetail(failures)));
        return 1;
    }
    return 0;
}

// With QP_PUBLISH_TIMES set, the run's progress sink.
TimedProgress* timedProgress() {
    static TimedProgress timed;
    return qEnvironmentVariableIsSet("QP_PUBLISH_TIMES") ? &timed : nullptr;
}

int publishWeb(const PublishProject& project, const XmlRef& settings, bool added, const QString& outdir) {
    WebPublishJob job;
    job.settings = settings;
    job.options = WebOptions::load(job.settings);
    if (added && job.options.logoText.isEmpty())
        job.options.logoText = QString::fromUtf8(project.helpbook.node().attribute("name").value());
    job.options.saveSettings = false;  // the project file is never written
    job.helpbook = project.helpbook;
    job.sourceFolder = project.sourceFolder;
    job.outputFolder = outdir;
    job.progress = timedProgress();
    WebGenerator generator(job);
    const PublishGenerator::Outcome outcome = generator.run();
    return exitCode(outcome, generator.failures(), WebGenerator::finishDetail, timedProgress());
}

int publishHtmlHelp(const PublishProject& project, const XmlRef& settings, bool, const QString& outdir) {
    MSHHPublishJob job;
    job.settings = settings;
    job.options = MSHHOptions::load(job.settings, project.sourceFolder);
    job.options.saveSettings = false;  // the project file is never written
    job.helpbook = project.helpbook;
    job.sourceFolder = project.sourceFolder;
    job.outputFolder = outdir;
    job.progress = timedProgress();
    MSHHGenerator generator(job);
    const PublishGenerator::Outcome outcome = generator.run();
    return exitCode(outcome, generator.failures(), MSHHGenerator::finishDetail, timedProgress());
}

int publishApple(const PublishProject& project, const XmlRef& settings, bool, const QString& outdir) {
    ApplePublishJob job;
    job.settings = settings;
    // Without a GUI there is no list of installed fonts: the fonts the
    // settings name stand for it.
    const PublisherSettings stored(settings);
    QStringList fonts{stored.attr("Config", "start"), stored.attr("FontName", "alt")};
    fonts.removeAll(QString());
    job.options = AppleOptions::load(job.settings, fonts);
    job.options.saveSettings = false;  // the project file is never written
    job.helpbook = project.helpbook;
    job.sourceFolder = project.sourceFolder;
    job.outputFolder = outdir;
    job.progress = timedProgress();
    AppleGenerator generator(job);
    const PublishGenerator::Outcome outcome = generator.run();
    return exitCode(outcome, generator.failures(), AppleGenerator::finishDetail, timedProgress());
}

// A help folder (the volume needs an output that does not exist yet).
// Without a GUI application there is no font list: the saved fonts stand
// for it.
QString tesseraFinishDetail(const StepFailures& failures) {
    return TesseraGenerator::finishDetail(failures, false);
}
int publishTessera(const PublishProject& project, const XmlRef& settings, bool, const QString& outdir) {
    QStringList fonts;
    for (const char* which : {"main", "alt"}) {
        const QString font = PublisherSettings(settings).attr("FontName", which);
        if (!font.isEmpty() && !fonts.contains(font))
            fonts.append(font);
    }
    TesseraPublishJob job;
    job.settings = settings;
    job.options = TesseraOptions::load(settings, TesseraOptions::pageFiles(project.sourceFolder), fonts);
    job.options.saveSettings = false;  // the project file is never written
    job.helpbook = project.helpbook;
    job.sourceFolder = project.sourceFolder;
    job.outputFolder = outdir;
    job.progress = timedProgress();
    TesseraGenerator generator(job);
    const PublishGenerator::Outcome outcome = generator.run();
    return exitCode(outcome, generator.failures(), tesseraFinishDetail, timedProgress());
}

// The formats: each publisher adds its row.
struct Format {
    const char* name;
    PublisherFormat element;
    int (*publish)(const PublishProject& project, const XmlRef& settings, bool added, const QString& outdir);
    bool addsDefaults = true;  // false: the publisher reads the project's settings itself
};
int publishPdfFormat(const PublishProject& project, const XmlRef&, bool, const QString& outdir) {
    TimedProgress timed;
    const bool times = qEnvironmentVariableIsSet("QP_PUBLISH_TIMES");
    const int result = publishPdf(project, outdir, times ? static_cast<ProgressSink&>(timed) : ProgressSink::none());
    if (times)
        timed.finish();
    return result;
}

const Format kFormats[] = {
    {"web", PublisherFormat::WebHelp, publishWeb},
    {"htmlhelp", PublisherFormat::MSHH, publishHtmlHelp},
    {"tessera", PublisherFormat::Tessera, publishTessera},
    {"pdf", PublisherFormat::PDF, publishPdfFormat, false},
    {"apple", PublisherFormat::AppleHelp, publishApple},
};

int usage() {
    QStringList names;
    for (const Format& f : kFormats)
        names.append(QString::fromLatin1(f.name));
    std::fprintf(stderr, "usage: qp-publish PROJECT FORMAT OUTDIR\n  FORMAT: %s\n", qPrintable(names.join(", ")));
    return 2;
}

// The format's settings element; one with the defaults when the project
// has none.
XmlRef settingsOf(const PublishProject& project, PublisherFormat format, bool& added) {
    const char* element = publisherFormat(format).element;
    added = false;
    if (XmlRef settings = project.settings(element); settings)
        return settings;
    pugi::xml_node root = project.document->child("QuillpathProject");
    pugi::xml_node publishers = root.child("Publishers");
    if (!publishers)
        publishers = xmlchecked::appendElement(root, "Publishers");
    added = true;
    return XmlRef(project.document, appendPublisherDefaults(publishers, format));
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QUILLPATH_RESOURCES"))
        qputenv("QUILLPATH_RESOURCES", QP_SOURCE_RESOURCES);
    // Chromium refuses to start sandboxed as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The PDF run prints pages with a web engine, which needs a GUI; the
    // others read pictures (the logo size) but show nothing.
    QPGlobals::RaiseOpenFileLimit();
    const bool gui = argc > 2 && std::strcmp(argv[2], "pdf") == 0;
    PageServer::registerScheme();
    std::unique_ptr<QCoreApplication> application;
    if (gui) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return usage();
    PrintingPrompts prompts;
    Prompts::install(&prompts);
    XMLGlobals::SetDefaultPrefs(false);

    const Format* format = nullptr;
    for (const Format& f : kFormats)
        if (args[2] == QLatin1String(f.name))
            format = &f;
    if (!format) {
        std::fprintf(stderr, "qp-publish: the format \"%s\" is not available\n", qPrintable(args[2]));
        return usage();
    }
    const QString outdir = QFileInfo(args[3]).absoluteFilePath();
    // With QP_PUBLISH_RUN_TIME set: the run's own time, from reading the
    // project to the last file written (what a user publishing from the
    // program waits for; the process start and exit are left out).
    QElapsedTimer runClock;
    runClock.start();
    const auto runTime = [&runClock](int code) {
        if (qEnvironmentVariableIsSet("QP_PUBLISH_RUN_TIME"))
            std::fprintf(stderr, "qp-publish: run %lld ms\n", static_cast<long long>(runClock.elapsed()));
        return code;
    };
    const int code = [&] {
        try {
            const PublishProject project = PublishProject::read(args[1]);
            if (pathContains(project.sourceFolder, outdir)) {
                std::fprintf(stderr, "qp-publish: the output folder lies inside the source folder\n");
                return 1;
            }
            if (!QDir().mkpath(outdir)) {
                std::fprintf(stderr, "qp-publish: cannot create %s\n", qPrintable(outdir));
                return 1;
            }
            bool added = false;
            const XmlRef settings =
                format->addsDefaults ? settingsOf(project, format->element, added) : XmlRef();
            return runTime(format->publish(project, settings, added, outdir));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qp-publish: %s\n", e.what());
            return 1;
        }
    }();
    // The hidden pages go before the web engine does; a print that never
    // returned ends the driver here, its lines written.
    if (gui && PrintingPages::finish()) {
        std::fflush(nullptr);
        ::_exit(code);
    }
    return code;
}
