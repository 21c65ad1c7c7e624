#pragma once

#include "core/Prompts.h"
#include "core/XmlRef.h"
#include "publish/common/OutputLocation.h"
#include "publish/common/PreviewShapes.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/PublishGenerator.h"
#include "publish/common/PublisherAssets.h"
#include "publish/common/PublisherSettings.h"

#include <QDialog>
#include <QHash>
#include <QRect>
#include <QString>
#include <QSignalBlocker>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class SmartColorWell;

// What every modal publisher window (Web-based help, Apple Help, HTML Help,
// Tessera) shares: a fixed-size modal dialog with the basic menubar and a
// Window-menu entry while it is open; the header (book icon, title, info
// text, "Save Current Settings"); the output location ("Select Location",
// the location label and the help folder name field); the progress label and
// bar of a run; Publish and Cancel. Cancel, Escape, Ctrl+W and the close box
// close it; every way out removes the Window-menu entry.
//
// Controls are placed in window coordinates (the layout's own numbers) and
// named like their fields, so tests find them by object name.
class PublisherWindow : public QDialog {
    Q_OBJECT
public:
    ~PublisherWindow() override;

    // Run state shared by every publisher.
    QString prjsource;    // the project's source folder
    QString pubfolder;    // the output folder; empty until a location is chosen
    QString projectFile;  // the project file (never renamed or trashed by the location choice)
    XmlRef mainpubnode;   // the format's settings element
    XmlRef maintocnode;   // the `helpbook` element
    QString cslinks;      // the context-sensitive help list of a run

    // Header.
    QLabel* PubTitleIcon = nullptr;
    QLabel* PubTitleLabel = nullptr;
    QLabel* PubInfoLabel = nullptr;
    QCheckBox* SaveSetCheck = nullptr;
    // Output location; the subclass builds HelpNameField where its layout
    // puts it.
    QLineEdit* HelpNameField = nullptr;
    QPushButton* LocBtn = nullptr;
    QLabel* LocFName = nullptr;
    // Bottom row.
    QLabel* PubProgLabel = nullptr;
    QProgressBar* PubProgress = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* SaveBtn = nullptr;

    // The window's title ("Publish: Web-based Help"); also its Window-menu entry.
    QString title() const { return m_title; }
    // The class name used in alerts ("PubWebWin").
    QString className() const { return m_className; }
    // True while the window has its Window-menu entry.
    bool hasWindowMenuEntry() const { return m_registered; }

    // "Select Location": the shared output-location choice.
    virtual void LocBtn_Action();
    // Closes the window; nothing is saved and the finish state stays as it is.
    void CancelBtn_Action();

    // Window events.
    void Event_Open();
    void Event_Close();
    // Ctrl+W (Shift allowed) closes the window; false for every key.
    bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The label and bar as a progress sink; each change repaints at once.
    ProgressSink& progress() { return m_progress; }

    // The preview, the dependent enabled states and the captions for the
    // current options and pointer.
    virtual PreviewState layoutState() const { return {}; }
    // The layout preview's shapes and labels by name.
    QWidget* previewShape(const QString& name) const { return m_shapes.value(name); }
    // The pointer on the preview's "Chapter" / "Page" label: it shows as a
    // link does under the pointer.
    void ChapIDLabel_MouseEnter();
    void ChapIDLabel_MouseExit();
    void PageIDLabel_MouseEnter();
    void PageIDLabel_MouseExit();

    // The first enabled edit field or pop-up menu in the window's tab order:
    // it has the focus when the window opens.
    QWidget* firstField() const;

    // Shows the window modally through the prompts seam, then deletes it.
    static int runAndDelete(PublisherWindow* window);

    // Names of the labels, buttons, check boxes and radio buttons below
    // `root` whose caption does not fit the control's rectangle with the
    // control's font and the style's padding.
    static QStringList captionsThatDoNotFit(const QWidget* root);

    // The width a pop-up menu's closed face has for its text.
    static int popupTextRoom(const QComboBox* popup);
    // Sets the pop-up menu's text to 12 pixels, or smaller (down to 9) where
    // its longest item needs it to show whole. Call again after the items change.
    static void fitPopupText(QComboBox* popup);

protected:
    PublisherWindow(QWidget* parent, const QString& className, const QString& title, const QSize& size);

    // The content area that holds every control (below the menubar).
    QWidget* content() const { return m_content; }

    // Builders. `place` is in window (content) coordinates; `in` is the
    // container (the content area, a group box or a preview shape).
    QLabel* addLabel(QWidget* in, const QString& name, const QString& text, const QRect& place, int pixelSize = 12,
                     bool bold = false);
    QCheckBox* addCheck(QWidget* in, const QString& name, const QString& text, const QRect& place);
    QRadioButton* addRadio(QWidget* in, const QString& name, const QString& text, const QRect& place);
    QLineEdit* addField(QWidget* in, const QString& name, const QRect& place);
    QComboBox* addPopup(QWidget* in, const QString& name, const QStringList& items, const QRect& place);
    QPushButton* addButton(QWidget* in, const QString& name, const QString& text, const QRect& place);
    QWidget* addGroup(const QString& name, const QString& caption, const QRect& place);
    // A colour well without margin, dimming or colour drags.
    SmartColorWell* addWell(QWidget* in, const QString& name, const QRect& place);

    // The header row: book icon, bold title, the info text and "Save Current
    // Settings" at the top right.
    void buildHeader(const QString& caption, const QString& info, const QRect& infoPlace,
                     const QRect& savePlace = QRect(604, 12, 174, 20));
    // "Select Location" and its label.
    void buildLocation(const QRect& buttonPlace, const QRect& labelPlace);
    // Progress label and bar, Cancel and Publish (at the right edge).
    void buildBottom(int top);
    // The same at the layout's own places.
    void buildBottom(const QRect& labelPlace, const QRect& barPlace, const QRect& cancelPlace,
                     const QRect& savePlace);

    // Runs the output-location choice for the request and shows its outcome
    // (LocBtn_Action with the base's request); returns it.
    OutputLocationResult chooseLocation(const OutputLocationRequest& request);
    // The request of the name field, the source folder and the project file.
    OutputLocationRequest locationRequest() const;

    // Publish's own work; the base only connects the button.
    virtual void SaveBtn_Action() = 0;

    // The layout preview: built from its first state; its "Chapter" and
    // "Page" labels are watched for the pointer.
    void buildPreview(const PreviewState& built);
    // Brings the preview in line with the options and the pointer
    // (layoutState()); does nothing while a state is being shown.
    void refreshLayout();
    // Shows the state: the preview, the dependent controls' enabled states
    // and the captions of the controls it names.
    void applyLayout(const PreviewState& state);

    // Putting options into the controls: blocks every control's handlers
    // while the returned blockers live.
    std::vector<std::unique_ptr<QSignalBlocker>> blockControls();
    // Selects the menu's entry at the index, its first for one outside.
    static void selectIndex(QComboBox* menu, int index);
    // Sets the well from a colour text and the property from the well; an
    // empty text (a window not yet filled) empties the property.
    static void setWell(SmartColorWell* well, const QString& text, QString& property);
    bool hoverChapter() const { return m_hoverChapter; }
    bool hoverPage() const { return m_hoverPage; }

    // The window's part of a publish job: the table of contents, the source
    // and output folders and the settings element.
    void fillJob(PublishJob& job) const;
    // After a run: a refused run keeps the window open; any other sends the
    // settings broadcast the run asks for and closes the window (accepted
    // when the run reached its end).
    void endRun(const PublishGenerator& generator, PublishGenerator::Outcome outcome);

    // Sends the broadcast of a settings save; reports a failure with the
    // save alert.
    void sendSettingsBroadcast(const SettingsBroadcast& broadcast);

    // Asks for a picture with the dialog (its title, prompt, caption and
    // file kinds), starting in the most recent folder. A chosen file moves
    // the most recent folder; one that is not a readable picture of the
    // kinds is refused with an alert. Returns the accepted file's absolute
    // path and its size, or an empty text.
    QString choosePicture(Prompts::FileDialog dialog, LogoKinds kinds, int& width, int& height);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void done(int result) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class WindowProgress : public ProgressSink {
    public:
        explicit WindowProgress(PublisherWindow& w) : m_w(w) {}
        void setLabel(const QString& text) override;
        void setMaximum(int maximum) override;
        void setValue(int value) override;

    private:
        PublisherWindow& m_w;
    };

    QString m_className;
    QString m_title;
    QHash<QString, QWidget*> m_shapes;
    bool m_applying = false;
    bool m_hoverChapter = false;
    bool m_hoverPage = false;
    QWidget* m_content = nullptr;
    bool m_registered = false;
    bool m_focusPlaced = false;
    WindowProgress m_progress{*this};
};
