#pragma once

#include "core/Prompts.h"

// Answers every question of a fuzz run at once: alerts with their action
// button, dialogs as cancelled.
class SilentPrompts : public Prompts {
public:
    int alert(const Alert&) override { return 1; }
    QString openFile(const FileDialog&) override { return {}; }
    QStringList openFiles(const FileDialog&) override { return {}; }
    QString saveFile(const FileDialog&) override { return {}; }
    QString chooseFolder(const FileDialog&) override { return {}; }
    int runModal(QDialog*) override { return 0; }
};
