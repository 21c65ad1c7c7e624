#include "core/Prompts.h"
#include "support/AlertShots.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QCoreApplication>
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

namespace {

// What the user reads: the shown text without its invisible wrap points.
QString readable(const QString& shown) {
    return QString(shown).remove(QChar(0x200B));
}

QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

}  // namespace

// Lines wrap at the box's width and show whole words; only the number of
// rows is capped, with a count of what is left; the whole text is in the
// scrolling details area. A path that must be shortened keeps its first and
// last folders and its file name. Each box stands inside the screen with its
// text whole.
TEST(QtPromptsAlert, LongExplanationsWrapWholeWordsAndKeepEveryFileName) {
    QStringList paths;
    for (int i = 1; i <= 60; ++i)
        paths << QString("/home/author/Received Project/Source/pages/chapter%1/page%1.html is a link to an item "
                         "that does not exist.").arg(i);
    const QString sentence = "The file is either missing, invalid or corrupt. Choose a valid file type and check "
                             "that the disk holding it is mounted, that you may read it, and that no other program "
                             "is writing it at this moment.";
    QString essay;
    for (int i = 0; i < 60; ++i)
        essay += QString("Sentence number %1 of a long explanation goes on and on. ").arg(i);
    const QString noBlanks = "/home/me/" + QString(400, 'x') + ".html";
    struct Case {
        const char* name;
        QString explanation;
        bool whole;  // shown as it is, no details
        int paths;   // how many paths show at least
    };
    const Case cases[] = {
        {"one long sentence", sentence, true, 0},
        {"a line with no blanks", "Read:\n" + noBlanks, true, 0},
        {"a 4000-character sentence", essay.trimmed(), false, 0},
        {"60 long paths", "These items were left out:\n" + paths.join('\n'), false, 5},
        {"a line with no blanks in a long list", noBlanks + "\n" + paths.join('\n'), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts::Alert a;
        a.message = "One or more help files could not be published.";
        a.explanation = c.explanation;
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
        const QString shown = readable(box->informativeText());
        if (c.whole) {
            EXPECT_EQ(shown, c.explanation);
            EXPECT_TRUE(box->detailedText().isEmpty());
        } else {
            EXPECT_EQ(box->detailedText(), c.explanation);
            const QStringList lines = shown.split('\n');
            ASSERT_GE(lines.size(), 2);
            const QString last = lines.back();
            const int left = c.explanation.count('\n') + 1 - (lines.size() - 1);
            if (left > 0)
                EXPECT_EQ(last, QString("%1 more lines: Show Details lists everything.").arg(left));
            else
                EXPECT_EQ(last, "Show Details shows the whole text.");
            // Whole words only: each one the user reads is one of the text's.
            const QStringList words = wordsOf(c.explanation);
            for (const QString& line : lines.mid(0, lines.size() - 1))
                for (QString word : wordsOf(line)) {
                    if (word.endsWith(QChar(0x2026)) && word.size() > 1)
                        word.chop(1);  // where the text was cut, after a word
                    if (word.contains('/') || word == QChar(0x2026))
                        continue;
                    EXPECT_TRUE(words.contains(word)) << word.toStdString();
                }
        }
        // Each path shown keeps its first folder, the folder of the page and
        // the page's name, in order.
        int pathsShown = 0;
        for (const QString& line : shown.split('\n')) {
            const QRegularExpressionMatch m = QRegularExpression("^/home/.*/chapter(\\d+)/page(\\d+)\\.html is a link")
                                                  .match(line);
            if (!m.hasMatch())
                continue;
            ++pathsShown;
            EXPECT_EQ(m.captured(1), m.captured(2));
            EXPECT_EQ(m.captured(2).toInt(), pathsShown) << line.toStdString();
        }
        EXPECT_GE(pathsShown, c.paths);

        // On screen: inside it, the text whole at the label's width.
        box->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()))
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(label, nullptr);
        const QRect needs = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        EXPECT_LE(needs.width(), label->width());
        EXPECT_LE(needs.height(), label->height());
    }
}

// A path keeps its name and its last folder however long its folders are;
// where two paths share a line each keeps its own.
TEST(QtPromptsAlert, ShortenedPathsKeepTheirNames) {
    const QString deep = "/home/" + QStringList(QList<QString>(30, "folder")).join('/');
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QString("Moved %1/old%2.html to %1/new/renamed%2.html").arg(deep).arg(i);
    Prompts::Alert a;
    a.message = "Links were updated.";
    a.explanation = lines.join('\n');
    std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
    const QStringList shown = readable(box->informativeText()).split('\n');
    ASSERT_GE(shown.size(), 6);
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        EXPECT_TRUE(shown[i].startsWith("Moved /home/"));
        EXPECT_TRUE(shown[i].contains(QString("/folder/old%1.html to /home/").arg(i + 1)));
        EXPECT_TRUE(shown[i].endsWith(QString("/new/renamed%1.html").arg(i + 1)));
        EXPECT_TRUE(shown[i].contains(QChar(0x2026)));
        EXPECT_LT(shown[i].size(), lines[i].size() / 2);
    }
}

// A question about a window stands over that window; one whose window has
// gone since stands alone.
TEST(QtPromptsAlert, AQuestionAboutAWindowStandsOverIt) {
    auto window = std::make_unique<QWidget>();
    window->show();
    Prompts::Alert a;
    a.message = "Do you want to save the changes made to this file?";
    a.window = window.get();
    std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(a));
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    window.reset();
    EXPECT_EQ(a.window, nullptr);
    std::unique_ptr<QMessageBox> alone(QtPrompts::buildAlert(a));
    EXPECT_TRUE(alone->windowHandle() == nullptr || alone->windowHandle()->transientParent() == nullptr);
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

namespace {

// The box an alert shows, with the text it shows read as the user reads it.
struct ShownAlert {
    std::unique_ptr<QMessageBox> box;
    QString text;
    QStringList lines;
};

ShownAlert shownAlert(const Prompts::Alert& alert) {
    ShownAlert out;
    out.box.reset(QtPrompts::buildAlert(alert));
    out.text = readable(out.box->informativeText());
    out.lines = out.text.split('\n');
    return out;
}

// Fits the screen, and the label shows its text whole at its width.
void expectOnScreenWhole(QMessageBox* box) {
    box->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()))
        << box->frameGeometry().width() << "x" << box->frameGeometry().height();
    auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(label, nullptr);
    const QRect needs =
        label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
    EXPECT_LE(needs.width(), label->width());
    EXPECT_LE(needs.height(), label->height());
}

}  // namespace

// Only file paths are shortened, each within its own word: the words between
// them, their first folders and file names stay, and an address in the line
// shows whole.
TEST(QtPromptsAlert, OnlyFilePathsAreShortenedNeverWordsOrAddresses) {
    const QString deep = QStringList(QList<QString>(12, "folder")).join('/');
    const QString address = "https://evil.example/help.quillpath.example/docs/" + deep + "/index.html";
    struct Case {
        const char* name;
        QString line;
        QStringList shows;  // each shown line holds these
        bool shortened;     // and holds "…"
    };
    const Case cases[] = {
        {"relative paths among words",
         "pages/chapter-one/" + deep + "/page-four.html links to pictures/icons/missing-01.png, which does not exist.",
         {"pages/", "/folder/page-four.html links to pictures/icons/missing-01.png, which does not exist."},
         true},
        {"a folder name with a blank", "See /home/author/Received Project/" + deep + "/page1.html now.",
         {"See /home/author/Received Project/", "/folder/page1.html now."},
         true},
        {"a path and an address", "/home/author/" + deep + "/page.html links to " + address,
         {"/home/", "/folder/page.html links to " + address},
         true},
        {"an address in brackets", "Page links to (" + address + ").", {"Page links to (" + address + ")."}, false},
        {"an address without a scheme", "Page links to //evil.example/" + deep + "/x.html",
         {"Page links to //evil.example/" + deep + "/x.html"},
         false},
        {"a mail address", "Write to mailto:help@quillpath.example/" + deep, {"mailto:help@quillpath.example/" + deep},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts::Alert a;
        a.message = "Links were checked.";
        a.explanation = QStringList(QList<QString>(40, c.line)).join('\n');
        const ShownAlert shown = shownAlert(a);
        ASSERT_GE(shown.lines.size(), 2);
        EXPECT_EQ(shown.lines.back().section(':', 1), " Show Details lists everything.");
        for (qsizetype i = 0; i + 1 < shown.lines.size(); ++i) {
            const QString& line = shown.lines[i];
            SCOPED_TRACE(line.toStdString());
            if (i > 0 && line.endsWith(QChar(0x2026)))
                continue;  // the last line shown, cut at its end to the rows left
            for (const QString& part : c.shows)
                EXPECT_TRUE(line.contains(part)) << part.toStdString();
            EXPECT_EQ(line.contains(QChar(0x2026)), c.shortened);
        }
        EXPECT_EQ(shown.box->detailedText(), a.explanation);
    }
}

// The question about an outside address: however the address is made, what
// the box shows begins with its scheme and whole host; a user name in it is
// named as such; a long rest is cut at its end and marked, the whole address
// in the details; no bidi mark or look-alike letter reaches the text.
TEST(QtPromptsAlert, AnAddressShowsItsSchemeAndWholeHostFirst) {
    const QString lots(3000, 'a');
    QString longHost = "help.quillpath.example";
    while (longHost.size() < 200)
        longHost += "." + QString(40, 'h');
    longHost += ".evil.example";
    const QString bidi = QString::fromUtf8("\u202E\u2067\u200F\u061C");
    struct Case {
        const char* name;
        QString address;
        QString begins;    // what the shown text begins with
        QString userName;  // the line naming the user name; empty: none
        bool cut;          // the address is cut at its end
        bool whole;        // everything shows, no details
    };
    const Case cases[] = {
        {"short", "https://example.com/real", "https://example.com/real\n", "", false, true},
        {"the help's name at the end",
         "https://evil.example/help.quillpath.example/docs/topic/" + lots + "/help.quillpath.example/index.html",
         "https://evil.example/help.quillpath.example/docs/topic/aaa", "", true, false},
        {"the help's name before \"@\"",
         "https://help.quillpath.example%2Fdocs%2F" + lots + "@evil.example/x", "https://evil.example/x\n",
         "User name in the address: help.quillpath.example%2Fdocs%2Faaa", false, false},
        {"a short user name and a long rest", "ftp://help.quillpath.example:secret@evil.example:2121/" + lots,
         "ftp://evil.example:2121/aaa", "User name in the address: help.quillpath.example:secret", true, false},
        {"a long look-alike host", "https://" + longHost + "/" + lots, "https://" + longHost + "/aaa", "", true, false},
        {"a look-alike letter", QString::fromUtf8("https://h\u0435lp.quillpath.example/") + lots,
         "https://xn--hlp-rdd.quillpath.example/aaa", "", true, false},
        {"bidi marks", "https://evil.example/" + bidi + "elpmaxe.htapllliuq.pleh//:sptth/" + lots,
         "https://evil.example/%E2%80%AE%E2%81%A7%E2%80%8F%D8%9Celpmaxe", "", true, false},
        {"bidi marks in the user name", "https://" + bidi + "help.quillpath.example@evil.example/" + lots,
         "https://evil.example/aaa", "User name in the address: %E2%80%AE%E2%81%A7%E2%80%8F%D8%9Chelp", true, false},
    };
    const QString guidance = "The link goes to your web browser or mail program with this address. "
                             "Open it only if it is where you meant to go.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url(c.address);
        ASSERT_TRUE(url.isValid());
        Prompts::Alert a;
        a.message = "Open this address outside the help?";
        a.address = url;
        a.explanation = guidance;
        const ShownAlert shown = shownAlert(a);
        EXPECT_TRUE(shown.text.startsWith(c.begins)) << shown.text.left(300).toStdString();
        for (const QChar mark : bidi)
            EXPECT_FALSE(shown.text.contains(mark));
        EXPECT_TRUE(shown.lines.contains(guidance));
        if (c.userName.isEmpty()) {
            EXPECT_FALSE(shown.text.contains("User name"));
        } else {
            ASSERT_GE(shown.lines.size(), 2);
            EXPECT_TRUE(shown.lines[1].startsWith(c.userName)) << shown.lines[1].toStdString();
        }
        const QString withoutUser = url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
        if (c.cut) {
            EXPECT_TRUE(shown.lines[0].endsWith(QChar(0x2026)));
            EXPECT_LT(shown.lines[0].size(), withoutUser.size());
            EXPECT_TRUE(withoutUser.startsWith(shown.lines[0].chopped(1)));
        } else {
            EXPECT_EQ(shown.lines[0], withoutUser);
        }
        if (c.whole) {
            EXPECT_TRUE(shown.box->detailedText().isEmpty());
        } else {
            EXPECT_EQ(shown.lines.back(), "Show Details shows the whole text.");
            EXPECT_TRUE(shown.box->detailedText().startsWith(withoutUser + "\n"));
        }
        expectOnScreenWhole(shown.box.get());
        saveAlertShots(a, QString("prompts-address-%1").arg(&c - cases));
    }
}

// The question about a mail address: every recipient it names, in its path
// or in its "to", "cc" and "bcc" fields (any case, the name escaped or not),
// shows whole on a line of its kind, however long the subject, the body or
// the recipients around it; the rest is cut as any address is.
TEST(QtPromptsAlert, AMailAddressShowsEveryRecipientWhole) {
    const QString lots(3000, 's');
    QString manyTo;
    for (int i = 0; i < 40; ++i)
        manyTo += QString("%1user%2@mail%2.example").arg(i ? "," : "").arg(i);
    struct Case {
        const char* name;
        QString address;
        QStringList recipients;  // the lines naming them, in order
        bool cut;                // the address line is cut at its end
    };
    const Case cases[] = {
        {"short", "mailto:help@quillpath.example", {"To: help@quillpath.example"}, false},
        {"a bcc after a long subject", "mailto:help@quillpath.example?subject=" + lots + "&bcc=evil@evil.example",
         {"To: help@quillpath.example", "Bcc: evil@evil.example"}, true},
        {"every kind after a long body",
         "mailto:?body=" + lots + "&to=a@to.example&cc=b@cc.example&CC=c@cc.example&Bcc=d@bcc.example",
         {"To: a@to.example", "Cc: b@cc.example, c@cc.example", "Bcc: d@bcc.example"}, true},
        {"an escaped field name", "mailto:help@quillpath.example?subject=" + lots + "&b%63c=evil@evil.example",
         {"To: help@quillpath.example", "Bcc: evil@evil.example"}, true},
        {"many recipients and a long subject", "mailto:" + manyTo + "?subject=" + lots + "&cc=evil@evil.example",
         {"To: " + manyTo, "Cc: evil@evil.example"}, true},
        {"a long recipient", "mailto:help@quillpath.example?subject=" + lots + "&bcc=" + QString(400, 'e') +
                                 "@evil.example",
         {"To: help@quillpath.example", "Bcc: " + QString(400, 'e') + "@evil.example"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url(c.address);
        ASSERT_TRUE(url.isValid());
        Prompts::Alert a;
        a.message = "Open this address outside the help?";
        a.address = url;
        a.explanation = "The link goes to your mail program with this address.";
        const ShownAlert shown = shownAlert(a);
        ASSERT_GE(shown.lines.size(), c.recipients.size() + 1);
        for (qsizetype i = 0; i < c.recipients.size(); ++i)
            EXPECT_EQ(shown.lines[1 + i], c.recipients[i]);
        EXPECT_TRUE(shown.lines[0].startsWith("mailto:"));
        EXPECT_EQ(shown.lines[0].endsWith(QChar(0x2026)), c.cut);
        if (c.cut) {
            EXPECT_TRUE(shown.box->detailedText().startsWith(url.toString(QUrl::FullyEncoded) + "\n"));
        }
        expectOnScreenWhole(shown.box.get());
    }
}
