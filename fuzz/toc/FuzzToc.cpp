// libFuzzer target: reads arbitrary bytes as an exported table of contents
// the way Replace TOC does (the text upgrades, then the replacement in an
// open project), and checks that the project still saves to a text that
// reads back to the same document.
#include "SilentPrompts.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/ProjectRoutines.h"
#include "project/XmlChecked.h"
#include "projectwindow/TocBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* temp = nullptr;
QByteArray fixture;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    static SilentPrompts prompts;
    temp = &dir;
    XMLGlobals::prefsqpdir = dir.path();
    QPGlobals::defhfext = QStringLiteral(".html");
    Prompts::install(&prompts);
    const char* project = std::getenv("QP_FUZZ_PROJECT");
    QFile in(QString::fromLocal8Bit(project ? project : ""));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "QP_FUZZ_PROJECT names no readable project file\n");
        std::abort();
    }
    fixture = in.readAll();
    QDir(dir.path()).mkpath(QStringLiteral("Source"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = temp->filePath(QStringLiteral("Fuzz.qpj"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(fixture) != fixture.size())
            std::abort();
    }
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    if (!project)
        std::abort();  // the fixture always opens
    const QByteArray text = TocBackup::upgradeText(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    try {
        TocBackup::replaceToc(*project, text);
    } catch (const XmlError&) {
        // A node the document refuses is reported by the window.
    }
    const QByteArray saved = project->serialized();
    QByteArray again = saved;
    projectfile::dropFirstLineEnd(again);
    auto reread = projectfile::parse(again);
    if (!reread || projectfile::serialize(*reread) != saved) {
        std::fprintf(stderr, "the project does not read back the same after a replacement\n");
        std::abort();
    }
    releaseHeadlessProject();
    XMLGlobals::recentproj.clear();
    XMLGlobals::recentname.clear();
    return 0;
}
