#include "core/Prompts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

TEST(QtPromptsFileDialog, ShowsThePromptOnTopAndTheAcceptCaption) {
    QTemporaryDir dir;
    Prompts::FileDialog d;
    d.title = "Output";
    d.directory = dir.path();
    d.prompt = "Where do you want to save your published help system?";
    d.acceptLabel = "Select";
    std::unique_ptr<QFileDialog> box(QtPrompts::buildFileDialog(d, QtPrompts::FileKind::Folder));
    auto* label = box->findChild<QLabel*>("qpPrompt");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), d.prompt);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(box->labelText(QFileDialog::Accept), "Select");
    EXPECT_EQ(box->windowTitle(), "Output");
    EXPECT_EQ(box->fileMode(), QFileDialog::Directory);
}

TEST(QtPromptsFileDialog, WithoutPromptOrCaptionKeepsTheDefaults) {
    Prompts::FileDialog d;
    d.title = "Save";
    d.suggestedName = "untitled.html";
    std::unique_ptr<QFileDialog> box(QtPrompts::buildFileDialog(d, QtPrompts::FileKind::Save));
    EXPECT_EQ(box->findChild<QLabel*>("qpPrompt"), nullptr);
    EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
    auto* name = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "untitled.html");
}

TEST(QtPromptsAlert, BothTextsArePlainTextWithTheirLineBreaks) {
    Prompts::Alert a;
    a.message = "<b>Page</b> <a href=\"file:///etc/passwd\">here</a>";
    a.explanation = "Page Topic: <a href=\"javascript:alert(1)\">x</a>\nsecond line";
    a.cancel = "Cancel";
    a.alternate = "Don't Save";
    std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
    QStringList shown;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        shown << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
    }
    EXPECT_TRUE(shown.contains(a.message));
    EXPECT_TRUE(shown.contains(a.explanation));

    // The buttons carry roles, so they stand in the desktop's order.
    QStringList roles;
    for (QAbstractButton* b : box->buttons())
        roles << b->text() + "=" + QString::number(int(box->buttonRole(b)));
    roles.sort();
    EXPECT_EQ(roles, QStringList({"&Cancel=1", "&Don't Save=2", "&OK=0"}));
}
