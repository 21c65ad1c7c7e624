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

// The issues of a copy: what the system refused to write goes to the run's
// one alert about unwritten files, the rest into `lines`.
void sortIssues(const CopyReport& report, QStringList& lines, StepFailures& failures, const QString& step) {
    QStringList other;
    for (const CopyIssue& issue : report.issues) {
        if (!issue.refusal.isEmpty())
            failures.unwritten(step, issue.target, issue.refusal);
        else
            other << issue.path + QLatin1Char(' ') + issue.reason;
    }
    if (!other.isEmpty())
        lines.append(other.join(QLatin1Char('\n')));
}

// Failed writes of queued pages: the refused ones as above, the rest into
// `problems`.
void sortWrites(std::vector<OutputWriter::Failure> writes, QStringList& problems, StepFailures& failures) {
    for (const OutputWriter::Failure& f : writes) {
        if (f.refused)
            failures.unwritten(f.step, f.path, f.error);
        else
            problems.append(f.path + QStringLiteral(": ") + f.error);
    }
}

}  // namespace

bool CopyStaticItems(const StaticItems& in, OutputWriter& writer, ProgressSink& progress, StepFailures& failures,
                     const QString& step) {
    QStringList problems;   // the program's own faults
    QStringList notCopied;  // the shipped images, the source folder: for the reason given
    QStringList leftOut;    // the user's items
    bool imagesFound = true;
    try {
        if (!QFileInfo(in.sourceFolder).isDir())
            throw NotAProgramFault(QStringLiteral("The source folder could not be found."));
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
                        state->reports[i].issues.push_back({item, QString::fromUtf8(e.what()), QString(), QString()});
                    }
                    state->done[i].set_value();
                });
            }
        } catch (...) {
            sortWrites(writer.wait(), problems, failures);
            throw;
        }
        for (size_t i = 0; i < count; ++i) {
            finished[i].wait();
            progress.setValue(int(i) + 1);
            sortIssues(state->reports[i], leftOut, failures, step);
        }
    } catch (const NotAProgramFault& e) {
        notCopied.append(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    // Anything else queued on the workers (pages written before this step).
    sortWrites(writer.wait(), problems, failures);

    try {
        if (!in.imagesFolder.isEmpty()) {
            if (!QFileInfo(in.imagesFolder).isDir()) {
                imagesFound = false;
            } else {
                CopyOptions shipped = in.omissions;
                shipped.linkFolder.clear();
                sortIssues(copyTree(in.imagesFolder, in.outputFolder, shipped), notCopied, failures, step);
            }
        }
        // The files the settings name, as chosen.
        CopyOptions chosen = in.omissions;
        chosen.linkFolder.clear();
        for (const QString& file : {in.iconFile, in.logoFile}) {
            if (file.isEmpty() || !QFileInfo(file).isFile())
                continue;
            sortIssues(copyTree(file, in.outputFolder, chosen), leftOut, failures, step);
        }
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    if (!leftOut.isEmpty())
        failures.leftOut(step, QStringLiteral("These items were left out:\n") + leftOut.join(QLatin1Char('\n')));
    if (!notCopied.isEmpty())
        failures.tell(step, QStringLiteral("These items could not be copied:\n") + notCopied.join(QLatin1Char('\n')));
    if (!problems.isEmpty())
        failures.report(step, QStringLiteral("These items could not be copied:\n") + problems.join(QLatin1Char('\n')));
    return imagesFound;
}
