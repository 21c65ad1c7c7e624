// Times opening, resetting and saving a project against pugixml reading and
// writing the same file: bench-project PROJECT.qpj [ROUNDS]
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/ProjectDocument.h"
#include "project/ProjectRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <pugixml.hpp>
#include <vector>

namespace {

// Answers every question with the default button and counts them.
class CountingPrompts : public Prompts {
public:
    // Read once at the end of main, where a nonzero count turns the exit status to 1.
    int alerts = 0;
    int alert(const Alert& alert) override {
        ++alerts;
        std::fprintf(stderr, "alert: %s / %s\n", qPrintable(alert.message),
                     qPrintable(alert.explanation));
        return 1;
    }
    QString openFile(const FileDialog&) override { return {}; }
    QStringList openFiles(const FileDialog&) override { return {}; }
    QString saveFile(const FileDialog&) override { return {}; }
    QString chooseFolder(const FileDialog&) override { return {}; }
    // Zero equals QDialog::Rejected, and the dialog is never shown, so a run cannot stall waiting
    // for input.
    int runModal(QDialog*) override { return 0; }
};

// Uses the steady clock, so a change of the system time during a step cannot distort the result;
// fractions of a millisecond are kept.
double millis(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The median of `rounds` runs.
double median(int rounds, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(millis(step));
    std::sort(times.begin(), times.end());
    // Needs at least one round, or the vector is empty and the index invalid. Seven rounds take
    // index 3, the true middle; an even count takes the slower of the middle two, so two rounds
    // take index 1.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-project PROJECT.qpj [ROUNDS]\n");
        return 2;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // atoi gives 0 for text that is not a number, and the lower bound turns that and negative
    // counts into one round, as median requires.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir temp;
    XMLGlobals::prefsqpdir = temp.path();
    CountingPrompts prompts;
    // The installed pointer refers to a local object, so it is taken out again before main returns
    // on the full run.
    Prompts::install(&prompts);

    const std::string in = file.toStdString();
    const std::string out = temp.filePath("reference.qpj").toStdString();
    const double reference = median(rounds, [&] {
        pugi::xml_document document;
        if (!document.load_file(in.c_str()) || !document.save_file(out.c_str()))
            std::fprintf(stderr, "pugixml could not read or write the project\n");
    });

    const double open = median(rounds, [&] { QPGlobals::OpenQPProject(file); });
    ProjectDocument* project = headlessProject();
    if (!project) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    // Without a contents document the count is 0 instead of a null dereference.
    const size_t pages =
        project->qpjxmltoc ? project->qpjxmltoc->select_nodes(".//page").size() : 0;
    std::printf("%zu pages, %lld bytes\n", pages, static_cast<long long>(QFileInfo(file).size()));
    // serialized() is called inside the timed step, so the reset figure includes writing the
    // project out as well as reading it back.
    const double reset =
        median(rounds, [&] { project->ResetXMLProjectAll(project->serialized()); });
    // Redirects the saves below into the temporary folder, so the project given on the command
    // line is not overwritten.
    project->qpjfile = temp.filePath("saved.qpj");
    const double save = median(rounds, [&] {
        // Set again in each round, so that no save depends on the state the one before it left.
        project->NeedSaving(true);
        project->SaveProject();
    });

    std::printf("pugixml load_file + save_file: %.0f ms\n", reference);
    // Each factor is relative to the pugixml median: 30 ms against 10 ms prints 3.0x.
    for (const auto& [step, ms] : {std::pair{"open", open}, std::pair{"reset", reset},
                                   std::pair{"save", save}})
        std::printf("%s: %.0f ms, %.1fx\n", step, ms, ms / reference);
    releaseHeadlessProject();
    Prompts::install(nullptr);
    return prompts.alerts == 0 ? 0 : 1;
}
