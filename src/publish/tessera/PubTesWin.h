#pragma once

#include "core/XmlRef.h"
#include "publish/common/KeywordIndex.h"
#include "publish/common/PublisherWindow.h"
#include "publish/tessera/TesseraGenerator.h"
#include "publish/tessera/TesseraOptions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The "Publish: Tessera 4" window: the options of the integration code
// (window geometry, icons, fonts, search, printing, start and home page,
// title), the output location (a help folder, or a ".vv" volume) and
// Publish, which runs the Tessera generator. The options live in the
// controls; TesseraOptions carries them to the settings codec and the run.
class PubTesWin : public PublisherWindow {
    Q_OBJECT
public:
    explicit PubTesWin(QWidget* parent = nullptr);
    ~PubTesWin() override;

    // The project window's publish command: creates the window and fills it
    // (Populate). The caller shows it modally and deletes it.
    static PubTesWin* create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectFile);
    // The whole command: create, fill, show modally through
    // Prompts::runModal and delete. A finished run leaves the finish state.
    static int run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                   const QString& projectFile);

    // --- Settings ------------------------------------------------------------
    void Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook);
    void UseDefaults();
    void SaveSettings();
    TesseraOptions options() const;
    void setOptions(const TesseraOptions& options);

    // --- Handlers ------------------------------------------------------------
    void AutosetMenu_Change();
    void SearchTextMenu_Change();
    void VVolCheck_Action();
    // Select Location for a help folder or, with ".vv", a volume.
    void LocBtn_Action() override;

    // --- Run state -----------------------------------------------------------
    // "Overwrite" was answered for the volume at `pubfolder`: the old one goes
    // to the Trash when the new one is complete.
    bool replacevolume = false;
    QString searchtags;
    std::vector<KeywordEntry> indexarray;
    QString indexdata;

    // --- Controls ------------------------------------------------------------
    QLabel* AutosetLabel = nullptr;
    QComboBox* AutosetMenu = nullptr;
    QLabel* CatIconLabel = nullptr;
    QComboBox* CatIconMenu = nullptr;
    QLabel* StartPgLabel = nullptr;
    QComboBox* StartPgMenu = nullptr;
    QLabel* LeftLabel = nullptr;
    QLineEdit* LeftField = nullptr;
    QLabel* TopLabel = nullptr;
    QLineEdit* TopField = nullptr;
    QLabel* HelpTitleLabel = nullptr;
    QLineEdit* HelpTitleField = nullptr;
    QLabel* WidthLabel = nullptr;
    QLineEdit* WidthField = nullptr;
    QLabel* HelpNameLabel = nullptr;
    QLabel* HeightLabel = nullptr;
    QLineEdit* HeightField = nullptr;
    QCheckBox* VVolCheck = nullptr;
    QLabel* HomePgLabel = nullptr;
    QComboBox* HomePgMenu = nullptr;
    QLabel* SearchTextLabel = nullptr;
    QLabel* SearchHighLabel = nullptr;
    QComboBox* SearchTextMenu = nullptr;
    QComboBox* SearchHighMenu = nullptr;
    QLabel* PageIconLabel = nullptr;
    QComboBox* PageIconMenu = nullptr;
    QLabel* MainFontLabel = nullptr;
    QComboBox* MainFontMenu = nullptr;
    QLabel* AltFontLabel = nullptr;
    QComboBox* AltFontMenu = nullptr;
    QLabel* FontSizeLabel = nullptr;
    QComboBox* FontSizeMenu = nullptr;
    QCheckBox* ShowPrintCheck = nullptr;

    // The info text of the header.
    static QString infoText();

protected:
    void SaveBtn_Action() override;

};
