#include "core/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
Prompts* installed = nullptr;

QtPrompts& qtPrompts() {
    static QtPrompts prompts;
    return prompts;
}
}  // namespace

Prompts& Prompts::current() {
    return installed ? *installed : qtPrompts();
}

void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

int QtPrompts::alert(const Alert& alert) {
    if (alert.beep)
        QApplication::beep();
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(alert.icon == Alert::Icon::Caution ? QMessageBox::Warning
                                                   : QMessageBox::Information);
    box.setText(alert.message);
    box.setInformativeText(alert.explanation);
    // Texts come from projects and file names: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* action = box.addButton(
        alert.action.isEmpty() ? QMessageBox::tr("OK") : alert.action,
        QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    QPushButton* alternate = nullptr;
    if (!alert.cancel.isEmpty())
        cancel = box.addButton(alert.cancel, QMessageBox::RejectRole);
    if (!alert.alternate.isEmpty())
        alternate = box.addButton(alert.alternate, QMessageBox::DestructiveRole);
    box.setDefaultButton(action);
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel)
                               : static_cast<QAbstractButton*>(action));
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    if (pressed == action)
        return 1;
    if (cancel && pressed == cancel)
        return 2;
    if (alternate && pressed == alternate)
        return 3;
    return 0;
}

QString QtPrompts::openFile(const FileDialog& dialog) {
    return QFileDialog::getOpenFileName(dialog.parent, dialog.title, dialog.directory,
                                        dialog.filter);
}

QStringList QtPrompts::openFiles(const FileDialog& dialog) {
    return QFileDialog::getOpenFileNames(dialog.parent, dialog.title, dialog.directory,
                                         dialog.filter);
}

QString QtPrompts::saveFile(const FileDialog& dialog) {
    QString start = dialog.directory;
    if (!dialog.suggestedName.isEmpty())
        start = start.isEmpty() ? dialog.suggestedName : start + "/" + dialog.suggestedName;
    return QFileDialog::getSaveFileName(dialog.parent, dialog.title, start, dialog.filter);
}

QString QtPrompts::chooseFolder(const FileDialog& dialog) {
    return QFileDialog::getExistingDirectory(dialog.parent, dialog.title, dialog.directory);
}

int QtPrompts::runModal(QDialog* dialog) {
    return dialog->exec();
}
