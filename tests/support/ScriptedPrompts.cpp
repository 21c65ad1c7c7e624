/*
 * Each question method runs the same steps: it appends a record to m_asked, takes the front of
 * m_answers through next(), then unpacks the variant by the types it accepts. The queue is shared
 * by all kinds of question, so a test must queue answers in the order the code under test will
 * ask. An answer of the wrong type is used up as well, fails the test and yields the cancelled
 * value. These failures do not throw or abort by default, so the code under test runs on with that
 * value.
 */
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

// The previous prompts are read in the initialiser, before install() replaces them; read
// afterwards, m_previous would no longer name what the destructor has to restore.
ScriptedPrompts::ScriptedPrompts() : m_previous(&Prompts::current()) {
    Prompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    Prompts::install(m_previous);
}

ScriptedPrompts& ScriptedPrompts::answer(int button) {
    m_answers.emplace_back(button);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answer(const QString& path) {
    m_answers.emplace_back(path);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answer(const QStringList& paths) {
    m_answers.emplace_back(paths);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answer(ModalScript script) {
    m_answers.emplace_back(std::move(script));
    return *this;
}

std::vector<Prompts::Alert> ScriptedPrompts::alerts() const {
    std::vector<Alert> out;
    for (const Asked& a : m_asked)
        if (a.kind == Asked::Kind::Alert)
            out.push_back(a.alert);
    return out;
}

QStringList ScriptedPrompts::headlines() const {
    QStringList out;
    for (const Alert& a : alerts())
        out << a.message;
    return out;
}

// Leaves `out` untouched when the queue is empty. Otherwise the answer is removed before its type
// is looked at, so one mismatch does not shift the answers after it.
bool ScriptedPrompts::next(Answer& out, const char* what) {
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected " << what << " with no scripted answer";
        return false;
    }
    out = std::move(m_answers.front());
    m_answers.pop_front();
    return true;
}

// The record comes first, so asked() also shows an alert that had no answer. Escape (-1) is turned
// into this alert's own button by escapeAnswer(); another number, such as 2, is returned
// unchecked.
int ScriptedPrompts::alert(const Alert& alert) {
    m_asked.push_back({Asked::Kind::Alert, alert, {}, {}});
    Answer a;
    if (!next(a, ("alert \"" + alert.message.toStdString() + "\"").c_str()))
        return 0;
    if (const int* button = std::get_if<int>(&a))
        return *button == Escape ? escapeAnswer(alert) : *button;
    // A script stands for what the box does while it is open (it takes the
    // focus, say) and returns the button; it gets no dialog.
    if (const ModalScript* script = std::get_if<ModalScript>(&a))
        return (*script)(nullptr);
    ADD_FAILURE() << "alert answered with a non-integer answer";
    return 0;
}

QString ScriptedPrompts::openFile(const FileDialog& dialog) {
    m_asked.push_back({Asked::Kind::OpenFile, {}, dialog, {}});
    Answer a;
    if (!next(a, "open dialog"))
        return {};
    if (const QString* path = std::get_if<QString>(&a))
        return *path;
    ADD_FAILURE() << "open dialog answered with a non-path answer";
    return {};
}

QStringList ScriptedPrompts::openFiles(const FileDialog& dialog) {
    m_asked.push_back({Asked::Kind::OpenFiles, {}, dialog, {}});
    Answer a;
    if (!next(a, "open-files dialog"))
        return {};
    if (const QStringList* paths = std::get_if<QStringList>(&a))
        return *paths;
    // One path serves as a list of one. An empty path becomes an empty list, which reads as
    // cancelled, not a list holding an empty name.
    if (const QString* path = std::get_if<QString>(&a))
        return path->isEmpty() ? QStringList() : QStringList{*path};
    ADD_FAILURE() << "open-files dialog answered with a non-path answer";
    return {};
}

QString ScriptedPrompts::saveFile(const FileDialog& dialog) {
    m_asked.push_back({Asked::Kind::SaveFile, {}, dialog, {}});
    Answer a;
    if (!next(a, "save dialog"))
        return {};
    if (const QString* path = std::get_if<QString>(&a))
        return *path;
    ADD_FAILURE() << "save dialog answered with a non-path answer";
    return {};
}

QString ScriptedPrompts::chooseFolder(const FileDialog& dialog) {
    m_asked.push_back({Asked::Kind::ChooseFolder, {}, dialog, {}});
    Answer a;
    if (!next(a, "folder dialog"))
        return {};
    if (const QString* path = std::get_if<QString>(&a))
        return *path;
    ADD_FAILURE() << "folder dialog answered with a non-path answer";
    return {};
}

// The title is copied before the script runs, so later changes to the window do not alter the
// record. A queued integer is returned as it is: Escape is not translated here.
int ScriptedPrompts::runModal(QDialog* dialog) {
    m_asked.push_back({Asked::Kind::Modal, {}, {}, dialog ? dialog->windowTitle() : QString()});
    Answer a;
    if (!next(a, "modal window"))
        return QDialog::Rejected;
    // The window is on screen while its script runs, as the real one is
    // while its loop runs.
    const Asking onScreen;
    if (ModalScript* script = std::get_if<ModalScript>(&a))
        return (*script)(dialog);
    if (const int* result = std::get_if<int>(&a))
        return *result;
    ADD_FAILURE() << "modal window answered with a path";
    return QDialog::Rejected;
}
