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

// A long explanation shows its first lines and a count; the whole text is
// in the scrolling details area. A short one shows whole, with no details.
TEST(QtPromptsAlert, ALongExplanationShowsACountAndScrollsInTheDetails) {
    QStringList items;
    for (int i = 1; i <= 60; ++i)
        items << QString("/home/me/Source/pages/page%1.html is a link to an item that does not exist.").arg(i);
    const QString wide = "/home/me/" + QString(400, 'x') + ".html could not be read.";
    struct Case {
        QString explanation;
        QString shownStart;  // what the box shows begins so
        QString shownEnd;    // and ends so; empty: the explanation whole, no details
        int shownLines;
    };
    const Case cases[] = {
        {"These items were left out:\n" + items.join('\n'), "These items were left out:\n" + items[0],
         "51 more lines: Show Details lists everything.", 11},
        {"Short\n" + items.mid(0, 9).join('\n'), QString(), QString(), 10},
        {"Read:\n" + wide, "Read:\n/home/me/xxx", "Show Details shows the whole text.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explanation.left(20).toStdString());
        Prompts::Alert a;
        a.message = "One or more help files could not be published.";
        a.explanation = c.explanation;
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
        const QString shown = box->informativeText();
        EXPECT_EQ(shown.split('\n').size(), c.shownLines);
        if (c.shownEnd.isEmpty()) {
            EXPECT_EQ(shown, c.explanation);
            EXPECT_TRUE(box->detailedText().isEmpty());
            continue;
        }
        EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.toStdString();
        for (const QString& line : shown.split('\n'))
            EXPECT_LE(line.size(), 100);
        EXPECT_EQ(box->detailedText(), c.explanation);
    }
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

TEST(QtPromptsAlert, ReturnAndEscapeChooseCancelWhereTheAlertSaysSo) {
    for (const bool cancelIsDefault : {false, true}) {
        SCOPED_TRACE(cancelIsDefault);
        Prompts::Alert a;
        a.message = "Open this address?";
        a.action = "Open";
        a.cancel = "Cancel";
        a.cancelIsDefault = cancelIsDefault;
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->property("qpAnswer").toInt(), cancelIsDefault ? 2 : 1);
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->property("qpAnswer").toInt(), 2);
        // The roles stay: the desktop's order does not depend on the default.
        EXPECT_EQ(box->buttonRole(box->escapeButton()), QMessageBox::RejectRole);
    }
}
