#include "core/Prompts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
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
