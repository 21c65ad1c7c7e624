#pragma once

#include "core/Prompts.h"

#include <QDialog>
#include <deque>
#include <functional>
#include <variant>
#include <vector>

// Prompts for tests: answers in the order the test queued them and records
// every question. A question with no answer queued fails the test and gets
// the "cancelled" answer (0, empty path, Rejected).
// Installs itself on construction and, when destroyed, restores the prompts
// that were in use before (so scripted prompts may nest).
class ScriptedPrompts : public Prompts {
public:
    using ModalScript = std::function<int(QDialog*)>;
    using Answer = std::variant<int, QString, QStringList, ModalScript>;

    struct Asked {
        enum class Kind { Alert, OpenFile, OpenFiles, SaveFile, ChooseFolder, Modal };
        Kind kind;
        Alert alert;          // for alerts
        FileDialog dialog;    // for file and folder dialogs
        QString windowTitle;  // for modal windows
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Queue answers: an alert button number, a path, several paths, or a
    // callback that drives a modal window and returns its result (for an
    // alert it is called with no window and returns the button).
    ScriptedPrompts& answer(int button);
    // The alert is answered as Escape (or the close button) answers it.
    static constexpr int Escape = -1;
    ScriptedPrompts& answer(const QString& path);
    ScriptedPrompts& answer(const QStringList& paths);
    ScriptedPrompts& answer(ModalScript script);

    const std::vector<Asked>& asked() const { return m_asked; }
    // Only the alerts, in order.
    std::vector<Alert> alerts() const;
    // The alerts' headlines, in order.
    QStringList headlines() const;
    bool allAnswered() const { return m_answers.empty(); }

    int alert(const Alert& alert) override;
    QString openFile(const FileDialog& dialog) override;
    QStringList openFiles(const FileDialog& dialog) override;
    QString saveFile(const FileDialog& dialog) override;
    QString chooseFolder(const FileDialog& dialog) override;
    int runModal(QDialog* dialog) override;

private:
    bool next(Answer& out, const char* what);

    Prompts* m_previous = nullptr;
    std::deque<Answer> m_answers;
    std::vector<Asked> m_asked;
};
