/*
 * Turns a project into Tessera help through a fixed chain of steps that hand their results on in
 * members. run() checks the contents links first and stops if they fail; otherwise the pages'
 * keywords go into indexarray, become XML in indexdata, and are written with the table of contents
 * into either a help folder or a volume. The integration code comes after that, when the copied
 * items are in place and a clash of names can be seen. Faults are noted in m_failures by the step
 * that meets them, and the finish texts are chosen from it.
 */
#include "publish/tessera/TesseraGenerator.h"

#include "core/CopyTree.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SourceTree.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/FramesetNames.h"
#include "publish/common/HelpIndex.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/OutputLocation.h"
#include "publish/common/PageOutput.h"
#include "publish/common/StaticCopy.h"
#include "publish/tessera/KilnCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <sstream>

namespace {

// stepWords() and finishDetail() spell these file names out again, so a change here must be
// repeated there. The path of the code file comes from kilnCodeFile(); kCodeFile serves the test
// for a clash of names.
const QString kTocFile = QStringLiteral("tstoc.xml");
const QString kIndexFile = QStringLiteral("tsindex.xml");
const QString kCodeFile = QStringLiteral("Code_for_Tessera.txt");
const QString kVolumeHeadline = QStringLiteral("Your Virtual Volume could not be created.");
const QString kVolumeLeftOut =
    QStringLiteral("Your Virtual Volume was created, but some items were left out of it.");

// The keys must match the step names recorded in m_failures exactly, since finishDetail() passes
// this table on with those failures. CompileIndex and StoreIndex share one wording because both
// work on the same index.
const PublishGenerator::StepWords& stepWords() {
    static const PublishGenerator::StepWords words{
        {"CompileIndex", "the keyword index"},
        {"StoreIndex", "the keyword index"},
        {"SaveTOCData", "the table of contents file tstoc.xml"},
        {"SaveIndexData", "the keyword index file tsindex.xml"},
        {"CopyStaticItems", "copying the source files"},
        {"CreateTSVV", "creating the Virtual Volume"},
        {"AddFileToTSVV", "adding source files to the Virtual Volume"},
        {"SaveKilnCode", "the integration code Code_for_Tessera.txt"},
    };
    return words;
}

// A volume step's fault: its own headline, the method in the detail.
void reportVolume(StepFailures& failures, const QString& step, const QString& error,
                  const QString& routine = QString(), const QString& headline = kVolumeHeadline) {
    // The warning alone would not be enough: the record makes failures.any() true, which keeps
    // finishHeadline() from choosing a success text.
    failures.record(step);
    QPGlobals::AlertWarning(headline, StepFailures::faultDetail(failures.className(),
                                                                routine.isEmpty() ? step : routine, error));
}

const QString kItemThere = QStringLiteral("An item of that name is already there.");

// QFileInfo::exists() follows a link and is false when the target is gone, so isSymLink() is
// needed to see that a dangling link still occupies the name.
bool exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

// The base class is built from job before job is moved into m_job. The reference o points into
// m_job, so m_job must stay declared ahead of o.
TesseraGenerator::TesseraGenerator(TesseraPublishJob job)
    : PublishGenerator(job, QStringLiteral("PubTesWin")), m_job(std::move(job)), o(m_job.options) {}

QString TesseraGenerator::finishHeadline(const StepFailures& failures, bool volume) {
    if (failures.any())
        return PublishGenerator::finishHeadline(QStringLiteral("Tessera help"), failures);
    return volume ? QStringLiteral("Publication is complete! Your Virtual Volume is now ready for use with Tessera.")
                  : QStringLiteral("Publication is complete! Your help pages are now ready for use with Tessera.");
}

QString TesseraGenerator::finishDetail(const StepFailures& failures, bool volume) {
    // The code file is named only when it was written.
    const QString guide =
        failures.failed().contains(QStringLiteral("SaveKilnCode")) ? QString()
        : volume ? QStringLiteral("See \"Code_for_Tessera.txt\" in the folder that holds your Virtual Volume for your "
                                  "customized Kiln code.")
                 : QStringLiteral("See \"Code_for_Tessera.txt\" in your help folder for your customized Kiln code.");
    return PublishGenerator::finishDetail(failures, guide, stepWords());
}

TesseraGenerator::Outcome TesseraGenerator::run() {
    // This check comes before every step that writes output. A stopped run sets no finish state.
    if (!AreTOCLinksValid()) {
        resetProgress();
        return Outcome::Stopped;
    }
    // The order is fixed: StoreIndex() reads the indexarray that CompileIndex() fills, and the
    // publishing step below writes the indexdata that StoreIndex() makes. Neither returns a
    // result, so after a fault in one of them the run goes on with empty data.
    CompileIndex();
    StoreIndex();
    if (o.volume)
        CreateTSVV();
    else
        CopyStaticItems();
    progress().setLabel(QStringLiteral("Generating Kiln Code..."));
    progress().setValue(0);
    progress().setMaximum(0);
    // This runs even when the volume could not be made. For a help folder it must follow the copy,
    // because it looks there for an item that already has the code file's name.
    SaveKilnCode();
    if (o.saveSettings && o.saveOffered)
        saveSettings([this] { return o.save(m_job.settings); });
    resetProgress();
    // The finish state takes a folder, so a volume is represented by the one that holds it:
    // "/out/Help.vv" gives "/out".
    const QString folder = o.volume ? QFileInfo(m_job.outputFolder).absolutePath() : m_job.outputFolder;
    setFinishState(finishHeadline(m_failures, o.volume), finishDetail(m_failures, o.volume), folder);
    return Outcome::Finished;
}

bool TesseraGenerator::AreTOCLinksValid() {
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no arguments.
    return ::AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, progress(), m_failures);
}

void TesseraGenerator::CompileIndex() {
    indexarray.clear();
    try {
        // A missing table of contents is thrown so that it ends in the same record and warning as
        // a fault while reading the pages.
        if (!m_job.helpbook)
            throw QPError(QStringLiteral("The table of contents is missing."));
        // Having no pages is not a fault: indexarray stays empty and StoreIndex() still builds its
        // XML from it.
        const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(m_job.helpbook.node());
        if (pages.empty())
            return;
        progress().setLabel(QStringLiteral("Publishing TOC and Index..."));
        progress().setValue(0);
        progress().setMaximum(int(pages.size()));
        indexarray = pageKeywords(pages, progress());
    } catch (const std::exception& e) {
        m_failures.record(QStringLiteral("CompileIndex"));
        QPGlobals::AlertWarning(QStringLiteral("ERROR Accessing TOC XML Data in PubTesWin.CompileIndex"),
                                QStringLiteral("Please report this error to ") + QPGlobals::supportcontact +
                                    QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
    }
}

void TesseraGenerator::StoreIndex() {
    indexdata.clear();
    try {
        progress().setLabel(QStringLiteral("Publishing TOC and Index..."));
        indexdata = helpIndexXml(indexarray, progress());
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("StoreIndex"), e);
    }
}

QString TesseraGenerator::tocXml(pugi::xml_node helpbook) {
    std::ostringstream out;
    // Unlike saving a whole pugixml document, printing a node adds no XML declaration, so it is
    // put in front by hand. The encoding is fixed to UTF-8 because the declaration names it and
    // fromStdString() decodes it.
    helpbook.print(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + QString::fromStdString(out.str());
}

void TesseraGenerator::CopyStaticItems() {
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    PageOutput output(m_job.outputFolder, m_failures);
    StaticItems items;
    items.sourceFolder = m_job.sourceFolder;
    items.outputFolder = m_job.outputFolder;
    items.omissions = publishOmissions();
    ::CopyStaticItems(items, output.writer(), progress(), m_failures);
    // The names are seeded after the copy and before the first claimFixedName(), so that the
    // claims below can take the copied items into account.
    output.seedNames();
    // The data files never replace a copied item.
    const auto write = [&](const QString& step, const QString& name, const QString& text) {
        // Each data file has its own try, so a fault with "tstoc.xml" is reported under its step
        // and "tsindex.xml" is still attempted.
        try {
            output.claimFixedName(name);
            output.writePage(name, text, QStringLiteral("UTF-8"), PageOutput::Kind::PlainText);
        } catch (const std::exception& e) {
            m_failures.report(step, e, QStringLiteral("CopyStaticItems"));
        }
    };
    write(QStringLiteral("SaveTOCData"), kTocFile, tocXml(m_job.helpbook.node()));
    write(QStringLiteral("SaveIndexData"), kIndexFile, indexdata);
}

void TesseraGenerator::CreateTSVV() {
    const QString routine = QStringLiteral("CreateTSVV");
    ZipVolume volume;
    QString error;
    // The system's refusal goes with the run's other unwritten files; the
    // user's own situation is told as it is, naming the volume.
    const auto failed = [&](ZipVolume::Failure failure) {
        // Callers must set error, or let a volume call set it, before coming here, since the
        // lambda reads it by reference. A refusal ignores error and takes the system's error
        // number from the volume instead.
        switch (failure) {
        case ZipVolume::Failure::Refused:
            m_failures.unwritten(routine, m_job.outputFolder, QString::fromLocal8Bit(std::strerror(volume.refused())));
            break;
        case ZipVolume::Failure::Situation:
            m_failures.tell(routine, StepFailures::unwrittenDetail(error, {m_job.outputFolder}), kVolumeHeadline);
            break;
        case ZipVolume::Failure::Fault:
            reportVolume(m_failures, routine, error);
            break;
        }
    };
    // Testing now avoids building a whole volume that could not be put in place. clearVolumePath()
    // tests again later, because an item may appear at the path in the meantime.
    if (exists(m_job.outputFolder) && !m_job.replaceExisting) {
        error = kItemThere;
        failed(ZipVolume::Failure::Situation);
        return;
    }
    if (!volume.create(m_job.outputFolder, error)) {
        failed(volume.failure());
        return;
    }
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    QStringList problems;
    try {
        // Every entry is opened beneath the source folder, and read
        // through it again as the volume is written.
        const auto tree = std::make_shared<const SourceTree>(m_job.sourceFolder);
        const OwnedFd top = tree->openFolder({});
        QList<QByteArray> items;
        if (top.valid())
            SourceTree::names(top.get(), tree->rootPath(), &items);
        progress().setValue(0);
        progress().setMaximum(int(items.size()));
        // Progress counts the top-level items only, so the bar stands still while a large folder
        // is walked. The descriptor in top must stay open for the whole loop, as the entries are
        // opened relative to it.
        for (qsizetype i = 0; i < items.size(); ++i) {
            progress().setValue(int(i) + 1);
            AddFileToTSVV(volume, tree, top.get(), items[i], QString(), problems);
        }
    } catch (const std::exception& e) {
        // An exception ends the walk but not the volume: the entries added so far are kept, and
        // the message joins the list of items left out.
        problems.append(QString::fromUtf8(e.what()));
    }
    // The data files never replace a copied item, whatever its letter case.
    // What stays out is told once the volume is in place.
    struct LeftOut {
        QString step;
        QString why;
        bool userItem;  // the user's own item stands there
    };
    std::vector<LeftOut> dataLeftOut;
    const auto addData = [&](const QString& step, const QString& name, const QString& text) {
        // If the source holds "TSTOC.XML", that item stays in the volume and "tstoc.xml" is left
        // out. The test needs the source entries to be added already, so this must follow the
        // walk.
        if (const QString item = volume.entryNamed(name, Qt::CaseInsensitive); !item.isEmpty())
            dataLeftOut.push_back({step, PageOutput::inTheWay(item), true});
        else if (!volume.addFile(name, text.toUtf8(), error))
            dataLeftOut.push_back({step, name + QStringLiteral(": ") + error, false});
    };
    addData(QStringLiteral("SaveTOCData"), kTocFile, tocXml(m_job.helpbook.node()));
    addData(QStringLiteral("SaveIndexData"), kIndexFile, indexdata);
    // The files are read while the archive is written.
    constexpr int steps = 1000;
    progress().setValue(0);
    progress().setMaximum(steps);
    // The share is scaled to the bar's 1000 steps, so 0.25 shows as 250.
    volume.setProgress([this](double share) { progress().setValue(int(share * steps)); });
    // place() is tried only after finish() has succeeded, and clearVolumePath() is handed to it as
    // a callback. An old volume is therefore not moved to the Trash when writing the new one
    // fails.
    if (!volume.finish(error) || !volume.place(error, [this](QString& e) { return clearVolumePath(e); })) {
        failed(volume.failure());
        // The lists of left-out items are dropped here, since they describe a volume that was not
        // put in place.
        return;
    }
    // The volume's own list is added after finish(), as source files are read during that call and
    // can still fall out then. All the items share one record and one warning.
    problems += volume.leftOut();
    if (!problems.isEmpty()) {
        m_failures.record(QStringLiteral("AddFileToTSVV"));
        QPGlobals::AlertWarning(kVolumeLeftOut, QStringLiteral("These items were left out:\n") +
                                                    problems.join(QLatin1Char('\n')));
    }
    for (const LeftOut& left : dataLeftOut) {
        // A user's item in the way is a situation to explain, so it gets a plain warning. Other
        // causes are reported as faults, with the data step recorded and CreateTSVV named as the
        // method.
        if (left.userItem) {
            m_failures.record(left.step);
            QPGlobals::AlertWarning(kVolumeLeftOut, left.why);
        } else {
            reportVolume(m_failures, left.step, left.why, routine, kVolumeLeftOut);
        }
    }
}

// Returns true when the path is free for the new volume, including when nothing was there to begin
// with. On false, error holds the reason.
bool TesseraGenerator::clearVolumePath(QString& error) const {
    const QString& path = m_job.outputFolder;
    if (!exists(path))
        return true;
    if (!m_job.replaceExisting) {
        error = kItemThere;
        return false;
    }
    // The item itself, not a link's target.
    const QString item = QFileInfo(path).isSymLink() ? QDir::cleanPath(path) : QFileInfo(path).canonicalFilePath();
    // With an item at "/work/help" and sources in "/work/help/src", moving the item would take the
    // sources along, so it is refused even though overwriting was agreed to.
    if ((!m_job.sourceFolder.isEmpty() && pathContains(item, m_job.sourceFolder)) ||
        (!m_job.projectFile.isEmpty() && pathContains(item, m_job.projectFile))) {
        error = QStringLiteral("The existing item of that name is or contains your project file or your source "
                               "files folder, so it was not moved to the Trash.");
        return false;
    }
    QString why;
    trashOutputItem(path, true, &why);
    // Success is judged by whether the path is now free; the text in why only adds a reason to the
    // message.
    if (exists(path)) {
        error = QStringLiteral("The existing item of that name could not be moved to the Trash") +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + QLatin1Char('.');
        return false;
    }
    return true;
}

// Adds one entry and, for a folder, calls itself for the children. Items that cannot be added are
// appended to problems and the walk goes on, so one bad item does not cost the user the volume.
void TesseraGenerator::AddFileToTSVV(ZipVolume& volume, const std::shared_ptr<const SourceTree>& tree, int folderFd,
                                     const QByteArray& entryName, const QString& inner, QStringList& problems) {
    const QString name = QFile::decodeName(entryName);
    // Hidden items stay out of a volume at every depth.
    if (name.startsWith(QLatin1Char('.')) || publishOmissions().omits(name))
        return;
    // The place inside the volume always uses "/": inner "img" and name "a.png" give "img/a.png".
    // The full path in item is used for messages, while the encoded forms are used to reach the
    // entry.
    const QString path = inner.isEmpty() ? name : inner + QLatin1Char('/') + name;
    const QByteArray relative = QFile::encodeName(path);
    const QString item = tree->rootPath() + QLatin1Char('/') + path;
    const QByteArray above = inner.isEmpty() ? QByteArray() : QFile::encodeName(inner);
    TreeEntry entry = tree->open(folderFd, above, entryName);
    QString error;
    switch (entry.kind) {
    case TreeEntry::Kind::LinkLeftOut:
        // Links as in a help folder: a link to a file inside the source
        // folder adds its target's content under the link's name; any other
        // link is left out and named.
        switch (entry.link) {
        case TreeEntry::LinkTo::Nothing:
            problems.append(item + QStringLiteral(" is a link to an item that does not exist."));
            break;
        case TreeEntry::LinkTo::Folder:
            problems.append(item + QStringLiteral(" is a link to a folder and was not added."));
            break;
        case TreeEntry::LinkTo::Special:
            problems.append(item + QStringLiteral(" is a link to an item that is not a file."));
            break;
        case TreeEntry::LinkTo::Outside:
            problems.append(item + QStringLiteral(" is a link to a file outside the source folder and was not added."));
            break;
        }
        return;
    case TreeEntry::Kind::Missing:
        // An entry that is no longer there when it is opened is skipped without being listed as a
        // problem.
        return;
    case TreeEntry::Kind::Folder: {
        // The folder gets an entry of its own, marked by the trailing slash, before its children,
        // so an empty folder is kept too.
        if (!volume.addFolder(path + QLatin1Char('/'), error)) {
            problems.append(item + QStringLiteral(" could not be added: ") + error);
            return;
        }
        QList<QByteArray> children;
        if (!SourceTree::names(entry.fd.get(), item, &children)) {
            problems.append(item + QStringLiteral(" could not be read."));
            return;
        }
        // The entry keeps its descriptor open until the loop ends, because the children are opened
        // relative to it. One descriptor is thus held for each level of depth.
        for (const QByteArray& child : children)
            AddFileToTSVV(volume, tree, entry.fd.get(), child, path, problems);
        return;
    }
    case TreeEntry::Kind::Special:
    case TreeEntry::Kind::Unreadable:
    case TreeEntry::Kind::File:
        // These kinds share the call below, whose refusal text ends up in problems.
        break;
    }
    // Pipes, sockets and devices are refused without being opened.
    if (!volume.addTreeFile(path, tree, relative, item, error))
        problems.append(item + QLatin1Char(' ') + error);
}

void TesseraGenerator::SaveKilnCode() {
    try {
        // The path is stored before the checks, so a filled codeFile does not prove that the file
        // was written; m_failures tells that.
        codeFile = kilnCodeFile(o, m_job.outputFolder);
        // In a help folder a copied item of that name, in any letter case, stays.
        FramesetNames taken;
        // For a volume the code file lies beside it and not among copied items, so taken stays
        // empty and the clash test is skipped.
        if (!o.volume)
            taken.seed(m_job.outputFolder);
        // exists() sees the exact path, even a dangling link, while taken also finds a spelling
        // such as "code_for_tessera.txt". The message quotes the name as the user's item spells
        // it.
        if (!o.volume && (exists(codeFile) || taken.isTaken(kCodeFile)))
            throw ItemInTheWay(QStringLiteral("Your item \"%1\" in the source folder is in the way of the "
                                              "integration code. Your item was left alone and the integration "
                                              "code was not written. Please rename your item.")
                                   .arg(taken.isTaken(kCodeFile) ? taken.takenAs(kCodeFile) : kCodeFile));
        // writeFile() reports failure by a non-empty string. Throwing it sends a refused write
        // through the same handler as the clash above.
        const QString error = OutputWriter::writeFile(codeFile, kilnCodeText(o, m_job.outputFolder).toUtf8());
        if (!error.isEmpty())
            throw RefusedWrite(codeFile, error);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveKilnCode"), e);
    }
}
