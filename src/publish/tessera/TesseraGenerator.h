#pragma once

#include "core/SourcePaths.h"
#include "publish/common/KeywordIndex.h"
#include "publish/common/PublishGenerator.h"
#include "publish/tessera/TesseraOptions.h"
#include "publish/tessera/ZipVolume.h"

#include <QString>
#include <QStringList>
#include <vector>

// Everything one Tessera run works on. `outputFolder` is the help folder,
// or, for a volume (options.volume), the volume file still to be made.
struct TesseraPublishJob : PublishJob {
    TesseraOptions options;
    // A volume: the item at `outputFolder` is moved to the Trash (its name
    // stamped first) once the new volume is complete ("Overwrite").
    bool replaceExisting = false;
    // Never trashed, nor anything that holds it.
    QString projectFile;
};

// Publishes a project as Tessera help: a help folder or a single-file
// volume, each holding the source tree, "tstoc.xml" and "tsindex.xml", and
// the integration code text beside. Each step reports its own failure and
// the run goes on; only the link check stops it.
class TesseraGenerator : public PublishGenerator {
public:
    explicit TesseraGenerator(TesseraPublishJob job);

    Outcome run() override;

    const TesseraPublishJob& job() const { return m_job; }

    // The finish texts for a run that reached its end.
    static QString finishHeadline(const StepFailures& failures, bool volume);
    static QString finishDetail(const StepFailures& failures, bool volume);

    // Steps, in run order.
    bool AreTOCLinksValid();
    void CompileIndex();
    void StoreIndex();
    void CopyStaticItems();
    void CreateTSVV();
    void SaveKilnCode();

    // "tstoc.xml": the declaration and the table of contents as XML.
    static QString tocXml(pugi::xml_node helpbook);

    // Run state.
    std::vector<KeywordEntry> indexarray;  // the keywords of the pages
    QString indexdata;                     // the text of "tsindex.xml"
    QString codeFile;                      // where the integration code went

private:
    // Adds the entry `name` of the open folder `folderFd` of the source
    // tree, whose place is `inner` ("" for the root); every item that could
    // not be added, or was left out as not a file or folder, or as a link
    // out of the source folder, is listed in `problems` ("path reason").
    void AddFileToTSVV(ZipVolume& volume, const std::shared_ptr<const SourceTree>& tree, int folderFd,
                       const QByteArray& name, const QString& inner, QStringList& problems);
    // Moves an old item at the volume's path out of the way, when asked to.
    bool clearVolumePath(QString& error) const;

    TesseraPublishJob m_job;
    const TesseraOptions& o;
};
