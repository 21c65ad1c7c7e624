#include "publish/tessera/TesseraGenerator.h"

#include "core/CopyTree.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/HelpIndex.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/PageOutput.h"
#include "publish/common/StaticCopy.h"
#include "publish/tessera/KilnCode.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <sstream>

namespace {

const QString kTocFile = QStringLiteral("tstoc.xml");
const QString kIndexFile = QStringLiteral("tsindex.xml");
const QString kCodeFile = QStringLiteral("Code_for_Tessera.txt");
const QString kVolumeHeadline = QStringLiteral("Your Virtual Volume could not be created.");

const PublishGenerator::StepWords& stepWords() {
    static const PublishGenerator::StepWords words{
        {"CompileIndex", "the keyword index"},
        {"StoreIndex", "the keyword index"},
        {"SaveTOCData", "the table of contents file tstoc.xml"},
        {"SaveIndexData", "the keyword index file tsindex.xml"},
        {"CreateTSVV", "creating the Virtual Volume"},
        {"AddFileToTSVV", "adding source files to the Virtual Volume"},
        {"SaveKilnCode", "the integration code Code_for_Tessera.txt"},
    };
    return words;
}

// A volume step's failure: its own headline, the step in the detail.
void reportVolume(StepFailures& failures, const QString& step, const QString& error) {
    failures.record(step);
    QPGlobals::AlertWarning(kVolumeHeadline, QStringLiteral("Please report this PubTesWin.") + step +
                                                 QStringLiteral(" error to ") + QPGlobals::supportcontact +
                                                 QStringLiteral("\n\n") + error);
}

}  // namespace

TesseraGenerator::TesseraGenerator(TesseraPublishJob job)
    : PublishGenerator(job, QStringLiteral("PubTesWin")), m_job(std::move(job)), o(m_job.options) {}

QString TesseraGenerator::finishHeadline(const StepFailures& failures, bool volume) {
    if (failures.any())
        return PublishGenerator::finishHeadline(QStringLiteral("Tessera help"), failures);
    return volume ? QStringLiteral("Publication is complete! Your Virtual Volume is now ready for use with Tessera.")
                  : QStringLiteral("Publication is complete! Your help pages are now ready for use with Tessera.");
}

QString TesseraGenerator::finishDetail(const StepFailures& failures, bool volume) {
    const QString guide =
        volume ? QStringLiteral("See \"Code_for_Tessera.txt\" in the folder that holds your Virtual Volume for your "
                                "customized Kiln code.")
               : QStringLiteral("See \"Code_for_Tessera.txt\" in your help folder for your customized Kiln code.");
    return PublishGenerator::finishDetail(failures, guide, stepWords());
}

TesseraGenerator::Outcome TesseraGenerator::run() {
    if (!AreTOCLinksValid()) {
        resetProgress();
        return Outcome::Stopped;
    }
    CompileIndex();
    StoreIndex();
    if (o.volume)
        CreateTSVV();
    else
        CopyStaticItems();
    progress().setLabel(QStringLiteral("Generating Kiln Code..."));
    progress().setValue(0);
    progress().setMaximum(0);
    SaveKilnCode();
    if (o.saveSettings && o.saveOffered)
        saveSettings([this] { return o.save(m_job.settings); });
    resetProgress();
    const QString folder = o.volume ? QFileInfo(m_job.outputFolder).absolutePath() : m_job.outputFolder;
    setFinishState(finishHeadline(m_failures, o.volume), finishDetail(m_failures, o.volume), folder);
    return Outcome::Finished;
}

bool TesseraGenerator::AreTOCLinksValid() {
    return ::AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, progress(), m_failures);
}

void TesseraGenerator::CompileIndex() {
    indexarray.clear();
    try {
        if (!m_job.helpbook)
            throw QPError(QStringLiteral("The table of contents is missing."));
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
        m_failures.report(QStringLiteral("StoreIndex"), QString::fromUtf8(e.what()));
    }
}

QString TesseraGenerator::tocXml(pugi::xml_node helpbook) {
    std::ostringstream out;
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
    output.seedNames();
    // The data files never replace a copied item.
    const auto write = [&](const QString& step, const QString& name, const QString& text) {
        try {
            output.claimFixedName(name);
            output.writePage(name, text, QStringLiteral("UTF-8"), PageOutput::Kind::PlainText);
        } catch (const std::exception& e) {
            m_failures.report(step, QString::fromUtf8(e.what()));
        }
    };
    write(QStringLiteral("SaveTOCData"), kTocFile, tocXml(m_job.helpbook.node()));
    write(QStringLiteral("SaveIndexData"), kIndexFile, indexdata);
}

void TesseraGenerator::CreateTSVV() {
    ZipVolume volume;
    QString error;
    if (!volume.create(m_job.outputFolder, error)) {
        reportVolume(m_failures, QStringLiteral("CreateTSVV"), error);
        return;
    }
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    QStringList problems;
    try {
        const QFileInfoList items = listFolderSorted(m_job.sourceFolder);
        progress().setValue(0);
        progress().setMaximum(int(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            progress().setValue(int(i) + 1);
            AddFileToTSVV(volume, items[i].filePath(), QString(), problems);
        }
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    if (!problems.isEmpty())
        reportVolume(m_failures, QStringLiteral("AddFileToTSVV"),
                     QStringLiteral("These items could not be added:\n") + problems.join(QLatin1Char('\n')));
    // The data files never replace a copied item: the archive refuses a
    // second entry of the same name.
    if (!volume.addFile(kTocFile, tocXml(m_job.helpbook.node()).toUtf8(), error))
        m_failures.report(QStringLiteral("SaveTOCData"), kTocFile + QStringLiteral(": ") + error);
    if (!volume.addFile(kIndexFile, indexdata.toUtf8(), error))
        m_failures.report(QStringLiteral("SaveIndexData"), kIndexFile + QStringLiteral(": ") + error);
    if (!volume.close(error))
        reportVolume(m_failures, QStringLiteral("CreateTSVV"), error);
}

void TesseraGenerator::AddFileToTSVV(ZipVolume& volume, const QString& item, const QString& inner,
                                     QStringList& problems) {
    const QFileInfo info(item);
    const QString name = info.fileName();
    // Hidden items and links stay out of a volume at every depth.
    if (info.isSymLink() || !info.exists() || name.startsWith(QLatin1Char('.')))
        return;
    if (publishOmissions().omits(name))
        return;
    const QString path = inner.isEmpty() ? name : inner + QLatin1Char('/') + name;
    QString error;
    if (info.isDir()) {
        if (!volume.addFolder(path + QLatin1Char('/'), error)) {
            problems.append(item + QStringLiteral(": ") + error);
            return;
        }
        for (const QFileInfo& child : listFolderSorted(item))
            AddFileToTSVV(volume, child.filePath(), path, problems);
        return;
    }
    QFile file(item);
    if (!file.open(QIODevice::ReadOnly)) {
        problems.append(item + QStringLiteral(": ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problems.append(item + QStringLiteral(": ") + file.errorString());
        return;
    }
    if (!volume.addFile(path, bytes, error))
        problems.append(item + QStringLiteral(": ") + error);
}

void TesseraGenerator::SaveKilnCode() {
    try {
        codeFile = kilnCodeFile(o, m_job.outputFolder);
        // In a help folder a copied item of that name stays.
        if (!o.volume && (QFileInfo(codeFile).exists() || QFileInfo(codeFile).isSymLink()))
            throw QPError(QStringLiteral("An item named \"%1\" copied from your source folder is in the way of "
                                         "the integration code, which was not written. Please rename that item.")
                              .arg(kCodeFile));
        const QString error = OutputWriter::writeFile(codeFile, kilnCodeText(o, m_job.outputFolder).toUtf8());
        if (!error.isEmpty())
            throw QPError(QStringLiteral("The file ") + codeFile + QStringLiteral(" could not be written: ") + error);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveKilnCode"), QString::fromUtf8(e.what()));
    }
}
