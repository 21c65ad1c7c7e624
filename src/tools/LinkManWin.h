#pragma once

#include "core/XmlRef.h"
#include "tools/LinkUpdater.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "Update Links": the link updater's sheet. Its check pass starts as it is
// shown; Update runs the update pass; the passes run in `engine`.
class LinkManWin : public QDialog {
    Q_OBJECT
public:
    explicit LinkManWin(QWidget* parent = nullptr);
    ~LinkManWin() override;

    // Opens the link updater on the window for a changed file and returns
    // when it has closed. `file` is the item at its new place (the source
    // folder for a deletion), `newPath` "#" for a deletion.
    static void LinkManager(QWidget* window, const QString& file, const QString& oldPath,
                            const QString& newPath, int kind, const XmlRef& toc,
                            const QString& sourceFolder);

    void UpdateBtn_Action();
    void CancelBtn_Action();
    void CheckThread_Run();
    void UpdateThread_Run();

    bool running() const { return m_running; }

    // The passes' state: origsource, newsource, thischange, sourcewell,
    // seldoc, maintocnode and the flags.
    std::shared_ptr<LinkUpdater> engine = std::make_shared<LinkUpdater>();

    QLabel* StatusLabel;
    QProgressBar* StatusProgress;
    QPlainTextEdit* LogField;
    QPushButton* UpdateBtn;
    QPushButton* CancelBtn;

    // Escape and Command-period: nothing while a pass runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void runPass(bool update);
    void setStatus(const QString& text, bool bold);
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
    bool m_running = false;
};
