#pragma once

#include "core/XmlRef.h"
#include "tools/FindReplace.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class CodeEditField;
class CodeWin;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The find-and-replace sheet: the project scope (the table of contents and
// the source files) or the document scope (the text of one editor).
class FRSearchWin : public QDialog {
    Q_OBJECT
public:
    enum { SearchScopeDocument = 1, SearchScopeProject = 2 };

    explicit FRSearchWin(QWidget* parent = nullptr);
    ~FRSearchWin() override;

    // The project window's "Find and Replace": a new sheet on the window in
    // the project scope. Results open through the two callbacks.
    static FRSearchWin* FindAndReplace(QWidget* window, const XmlRef& toc,
                                       const QString& sourceFolder,
                                       std::function<void(const QString& file)> viewProjectFile,
                                       std::function<void(const XmlRef& entry)> openResTOC);
    // A sheet in the document scope over an editor's text and selection;
    // `modified` marks the editor's window changed after a write-back.
    static FRSearchWin* SearchDocument(QWidget* window, CodeEditField* field,
                                       std::function<void()> modified);
    // The same over a code window's editor; a write-back marks the window
    // changed.
    static FRSearchWin* SearchDocument(CodeWin* window);

    void Populate(int scope, const QString& folder);

    void FindField_TextChange();
    void FindBtn_Action();
    void FindAllBtn_Action();
    void ReplaceBtn_Action();
    void ReplaceAllBtn_Action();
    void RgExCheck_Action();
    void CancelBtn_Action();
    void FRSearchThread_Run();
    void ResultsList_Change();
    void ResultsList_DoubleClick();
    void ResultsArrow_Action();
    void OpenResFile(const QString& file);

    // What the command buttons and options give a command.
    FindTexts findTexts() const;

    QString textbody;
    int textstart = 0;
    int textlength = 0;
    int frsearchtype = 0;
    int frcmdtype = 0;
    bool IsSearchProg = false;
    int frcount = 0;
    QString frsrcitem;
    XmlRef maintocnode;
    QPointer<CodeEditField> DocField;  // the document scope's editor
    std::function<void()> docModified;
    std::function<void(const QString&)> viewProjectFile;
    std::function<void(const XmlRef&)> openResTOC;
    std::vector<FindRow> rows;  // the data of ResultsList's rows

    QLabel* FindLabel;
    QPlainTextEdit* FindField;
    QPushButton* FindBtn;
    QPushButton* FindAllBtn;
    QLabel* ReplaceLabel;
    QPlainTextEdit* ReplaceField;
    QPushButton* ReplaceBtn;
    QPushButton* ReplaceAllBtn;
    QGroupBox* OptionsGroup;
    QCheckBox* CaseCheck;
    QCheckBox* SelOnlyCheck;
    QCheckBox* RgExCheck;
    QComboBox* RgExMenu;
    QLabel* FRProgLabel;
    QProgressBar* FRProgress;
    QPushButton* CancelBtn;
    QListWidget* ResultsList;
    QToolButton* ResultsArrow;
    QLabel* ResultsLabel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void start(int command);
    void runProject(bool replacing);
    void runDocument();
    void finish(const QString& label);
    void openResults();
    void setHeight(int height);
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
};
