#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QUrl>
#include <memory>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

// Every modal question the program asks goes through this seam, so tests
// answer them from a script instead of blocking on a dialog.
class Prompts {
public:
    struct Alert {
        enum class Icon { Note, Caution };
        Icon icon = Icon::Note;
        QString message;      // bold headline
        QString explanation;  // smaller text under it
        // An address the question is about, shown above the explanation: its
        // scheme and whole host first, then the rest, cut at its end where it
        // is long; a user name in it on a line of its own. Never shortened as
        // a path.
        QUrl address;
        QString action;       // default button (see cancelIsDefault); empty means "OK"
        QString cancel;       // Escape button; empty means not shown
        QString alternate;    // third button; empty means not shown
        bool beep = true;
        // Escape and the window's close button choose the alternate button
        // instead of cancel: where cancel goes on ("No": go on without
        // checking) and the alternate one changes nothing ("Don't Delete").
        bool escapeIsAlternate = false;
        // Return chooses cancel instead of the action: where the action is
        // the one to think twice about.
        bool cancelIsDefault = false;
        // The window the question is about: the box stands over it, not over
        // whichever window was raised since.
        QPointer<QWidget> window;
    };

    // The answer Escape and the close button give: the button that changes
    // nothing (cancel, or the alternate one where the alert says so), else
    // the only button.
    static int escapeAnswer(const Alert& alert);

    struct FileDialog {
        QWidget* parent = nullptr;
        QString title;
        QString directory;      // start folder
        QString suggestedName;  // save dialogs
        QString filter;         // Qt name filter, e.g. "Quillpath Project (*.qpj)"
        QString prompt;         // line telling what to choose; empty means none
        QString acceptLabel;    // caption of the accept button; empty means the default
        // Save dialogs: whether the dialog asks before an existing file is
        // chosen; false where the caller checks the name first and asks itself.
        bool confirmOverwrite = true;
    };

    virtual ~Prompts() = default;

    // Returns 1 for the action button, 2 for cancel, 3 for the alternate
    // button and 0 for any other outcome.
    virtual int alert(const Alert& alert) = 0;

    // Each returns the chosen absolute path(s), or empty when cancelled.
    virtual QString openFile(const FileDialog& dialog) = 0;
    virtual QStringList openFiles(const FileDialog& dialog) = 0;
    virtual QString saveFile(const FileDialog& dialog) = 0;
    virtual QString chooseFolder(const FileDialog& dialog) = 0;

    // Shows a modal window and returns its result code (QDialog::Accepted
    // or Rejected, or whatever the window sets with done()).
    virtual int runModal(QDialog* dialog) = 0;

    // Marks a loop inside the outer one for its lifetime: a menu's own loop,
    // a drag, or a run's turn at the pending events. A question (Asking) is
    // one too. When the last one ends, CoreHooks::QuestionsAnswered runs.
    class InnerLoop {
    public:
        InnerLoop();
        ~InnerLoop();
        InnerLoop(const InnerLoop&) = delete;
        InnerLoop& operator=(const InnerLoop&) = delete;
    };
    // The inner loops on the stack now, questions included: zero only in
    // the outer loop (or outside any loop).
    static int innerLoops();

    // Marks a question as on screen for its lifetime (the real prompts hold
    // one around each box's own event loop). It is an inner loop: when the
    // last one ends, the hook CoreHooks::QuestionsAnswered runs, so a quit
    // that came while a question was open can go on from the outer loop.
    class Asking {
    public:
        Asking();
        ~Asking();
        Asking(const Asking&) = delete;
        Asking& operator=(const Asking&) = delete;

    private:
        InnerLoop m_loop;
    };
    // The questions on screen now, nested ones included.
    static int questionsOpen();

    // The prompts in use; the Qt one unless a test installed another.
    static Prompts& current();
    // Installs prompts (nullptr restores the Qt ones); ownership stays with
    // the caller.
    static void install(Prompts* prompts);
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    int alert(const Alert& alert) override;
    QString openFile(const FileDialog& dialog) override;
    QStringList openFiles(const FileDialog& dialog) override;
    QString saveFile(const FileDialog& dialog) override;
    QString chooseFolder(const FileDialog& dialog) override;
    int runModal(QDialog* dialog) override;

    // The box an alert shows, set up but not yet shown: the action button
    // with the accept role, the button Escape chooses with the reject role
    // and as the escape button, the other with the destructive role; the
    // action button is the default unless the alert makes cancel so. Each
    // button's "qpAnswer" property holds its answer.
    static QMessageBox* buildAlert(const Alert& alert);

    enum class FileKind { Open, OpenMany, Save, Folder };
    // The dialog the file questions show, set up but not yet shown.
    static QFileDialog* buildFileDialog(const FileDialog& dialog, FileKind kind);
};
