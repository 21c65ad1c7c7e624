// libFuzzer target: opens arbitrary bytes as a project file, resets and
// saves the project, and checks that a saved project reads back to the same
// bytes.
#include "SilentPrompts.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/ProjectRoutines.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* temp = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    static SilentPrompts prompts;
    temp = &dir;
    XMLGlobals::prefsqpdir = dir.path();
    QPGlobals::defhfext = QStringLiteral(".html");
    Prompts::install(&prompts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = temp->filePath(QStringLiteral("Fuzz.qpj"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QPGlobals::OpenQPProject(file);
    if (ProjectDocument* project = headlessProject()) {
        project->ResetXMLProjectAll(project->serialized());
        project->qpjfile = temp->filePath(QStringLiteral("Saved.qpj"));
        project->NeedSaving(true);
        try {
            project->SaveProject();
        } catch (const std::exception&) {
            std::abort();  // the temporary folder is always writable
        }
        // What was saved reads back to the same document.
        QByteArray text;
        if (projectfile::readProjectText(project->qpjfile, &text) != projectfile::ReadStatus::Ok)
            std::abort();
        auto again = projectfile::parse(text);
        if (!again || projectfile::serialize(*again) != project->serialized()) {
            std::fprintf(stderr, "saved project does not read back the same\n");
            std::abort();
        }
        project->CheckPubNames();
    }
    releaseHeadlessProject();
    XMLGlobals::recentproj.clear();
    XMLGlobals::recentname.clear();
    return 0;
}
