#include "publish/common/StaticCopy.h"

#include "core/FolderListing.h"
#include "core/QPError.h"

#include <QFileInfo>
#include <exception>
#include <future>
#include <memory>
#include <vector>

namespace {

// What the copy tasks share; each task owns a reference, so nothing of the
// step's own frame is reached from a worker.
struct CopyState {
    QFileInfoList items;
    QString outputFolder;
    CopyOptions omissions;
    std::vector<CopyReport> reports;
    std::vector<std::promise<void>> done;
};

}  // namespace

bool CopyStaticItems(const StaticItems& in, OutputWriter& writer, ProgressSink& progress, StepFailures& failures,
                     const QString& step) {
    QStringList problems;  // the program's own: the output, the shipped images
    QStringList leftOut;   // the user's items
    bool imagesFound = true;
    try {
        if (!QFileInfo(in.sourceFolder).isDir())
            throw QPError(QStringLiteral("The source folder could not be found."));
        auto state = std::make_shared<CopyState>();
        state->items = listFolderSorted(in.sourceFolder);
        state->outputFolder = in.outputFolder;
        state->omissions = in.omissions;
        // Nothing outside the source folder is published through a link.
        state->omissions.linkFolder = in.sourceFolder;
        const size_t count = size_t(state->items.size());
        state->reports.resize(count);
        state->done.resize(count);
        std::vector<std::future<void>> finished;
        finished.reserve(count);
        for (auto& d : state->done)
            finished.push_back(d.get_future());
        progress.setValue(0);
        progress.setMaximum(int(count));
        try {
            for (size_t i = 0; i < count; ++i) {
                if (state->omissions.omits(state->items[qsizetype(i)].fileName())) {
                    state->done[i].set_value();
                    continue;
                }
                writer.run([state, i] {
                    const QString item = state->items[qsizetype(i)].filePath();
                    try {
                        state->reports[i] = copyTree(item, state->outputFolder, state->omissions);
                    } catch (const std::exception& e) {
                        state->reports[i].issues.push_back({item, QString::fromUtf8(e.what())});
                    }
                    state->done[i].set_value();
                });
            }
        } catch (...) {
            for (const OutputWriter::Failure& f : writer.wait())
                problems.append(f.path + QStringLiteral(": ") + f.error);
            throw;
        }
        for (size_t i = 0; i < count; ++i) {
            finished[i].wait();
            progress.setValue(int(i) + 1);
            if (!state->reports[i].ok())
                leftOut.append(state->reports[i].message());
        }
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    // Anything else queued on the workers (pages written before this step).
    for (const OutputWriter::Failure& f : writer.wait())
        problems.append(f.path + QStringLiteral(": ") + f.error);

    try {
        if (!in.imagesFolder.isEmpty()) {
            if (!QFileInfo(in.imagesFolder).isDir()) {
                imagesFound = false;
            } else {
                CopyOptions shipped = in.omissions;
                shipped.linkFolder.clear();
                const CopyReport report = copyTree(in.imagesFolder, in.outputFolder, shipped);
                if (!report.ok())
                    problems.append(report.message());
            }
        }
        // The files the settings name, as chosen.
        CopyOptions chosen = in.omissions;
        chosen.linkFolder.clear();
        for (const QString& file : {in.iconFile, in.logoFile}) {
            if (file.isEmpty() || !QFileInfo(file).isFile())
                continue;
            const CopyReport report = copyTree(file, in.outputFolder, chosen);
            if (!report.ok())
                leftOut.append(report.message());
        }
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    if (!leftOut.isEmpty())
        failures.leftOut(step, QStringLiteral("These items were left out:\n") + leftOut.join(QLatin1Char('\n')));
    if (!problems.isEmpty())
        failures.report(step, QStringLiteral("These items could not be copied:\n") + problems.join(QLatin1Char('\n')));
    return imagesFound;
}
