/*
 * Drives chooseOutputLocation with scripted answers and checks both its result and what it leaves
 * on disk. Answers are queued before the call and used up in order: first the folder for the
 * dialog, then a button number for each alert. At the question about a taken name, 1 overwrites, 2
 * cancels and 3 renames. The fixture gives each test its own project and publish folders and
 * resets the global start folder, which a successful choice changes. The tests that overwrite also
 * look into the trash of the home folder, which must hold no earlier items of the kind they count.
 */
#include "core/QPGlobals.h"
#include "publish/common/OutputLocation.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Outcome = OutputLocationResult::Outcome;

namespace {

class OutputLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = QFileInfo(tmp.path()).canonicalFilePath();
        project = root + "/Project";
        source = project + "/Source";
        projectFile = project + "/Book.qpj";
        publish = root + "/Publish";
        QDir().mkpath(source + "/deep/deeper");
        QDir().mkpath(publish);
        testfiles::write(projectFile, "<QuillpathProject/>");
        // The start folder is a global that outlives a test, so it is set anew here. Tests compare
        // against this value to see whether a choice was remembered.
        QPGlobals::userpubdir = root + "/Start";
    }

    // Fills only the first three fields of the request; tests that need a volume or a leading
    // stamp build the request themselves.
    OutputLocationResult choose(const QString& name) {
        return chooseOutputLocation({name, source, projectFile});
    }

    QTemporaryDir tmp;
    QString root, project, source, projectFile, publish;
};

}  // namespace

TEST_F(OutputLocationTest, CreatesTheHelpFolder) {
    ScriptedPrompts prompts;
    prompts.answer(publish);
    const OutputLocationResult r = choose("Help");
    EXPECT_EQ(r.outcome, Outcome::Chosen);
    EXPECT_EQ(r.folder, publish + "/Help");
    // The label keeps the last two parts of the path and shortens the rest to "...".
    EXPECT_EQ(r.label, ".../Publish/Help");
    EXPECT_TRUE(QFileInfo(publish + "/Help").isDir());
    // What is remembered is the folder picked in the dialog, not the help folder created inside
    // it.
    EXPECT_EQ(QPGlobals::userpubdir, publish);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Select Location");
    EXPECT_EQ(prompts.asked()[0].dialog.prompt, "Where do you want to save your published help system?");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Select");
    // The dialog opened at the value that was in force before the call replaced it.
    EXPECT_EQ(prompts.asked()[0].dialog.directory, root + "/Start");
}

TEST_F(OutputLocationTest, RefusedNamesOpenNoDialog) {
    // Each of these would either name no item or lead somewhere other than a direct child of the
    // chosen folder; the last one has a NUL after the "x".
    for (const QString& name : {QString(), QString("a/b"), QString("."), QString(".."), QString("x") + QChar(0)}) {
        ScriptedPrompts prompts;
        prompts.answer(1);  // the one warning
        const OutputLocationResult r = choose(name);
        EXPECT_EQ(r.outcome, Outcome::Unchanged) << name.toStdString();
        // A single prompt that is an alert shows that the folder dialog was never reached.
        ASSERT_EQ(prompts.asked().size(), 1u);
        EXPECT_EQ(prompts.asked()[0].kind, ScriptedPrompts::Asked::Kind::Alert);
    }
    ScriptedPrompts empty;
    empty.answer(1);
    choose(QString());
    EXPECT_EQ(empty.alerts()[0].message, "Required Field: Help Folder Name");
    EXPECT_EQ(QPGlobals::userpubdir, root + "/Start");
}

TEST_F(OutputLocationTest, BlanksAloneAreAName) {
    ScriptedPrompts prompts;
    prompts.answer(publish);
    // The name is not trimmed, so three blanks make a folder called by three blanks.
    EXPECT_EQ(choose("   ").outcome, Outcome::Chosen);
    EXPECT_TRUE(QFileInfo(publish + "/   ").isDir());
}

TEST_F(OutputLocationTest, CancelledDialogChangesNothing) {
    ScriptedPrompts prompts;
    // A null string plays the part of a dialog closed without a choice.
    prompts.answer(QString());
    EXPECT_EQ(choose("Help").outcome, Outcome::Unchanged);
    EXPECT_EQ(QPGlobals::userpubdir, root + "/Start");
}

TEST_F(OutputLocationTest, TheSourceFolderAtAnyDepthIsRefused) {
    for (const QString& c : {source, source + "/deep", source + "/deep/deeper"}) {
        QDir(c).mkdir("Help");  // an item of that name is there: still no question
        ScriptedPrompts prompts;
        // The 1 dismisses the warning. No third answer is queued, because the question about the
        // existing "Help" must not come up.
        prompts.answer(c).answer(1);
        const OutputLocationResult r = choose("Help");
        EXPECT_EQ(r.outcome, Outcome::NoLocation) << c.toStdString();
        // The name was not at fault, so it is kept for another try at a different place.
        EXPECT_FALSE(r.clearName);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Please choose another location. Do NOT publish to your source files folder.");
        EXPECT_TRUE(QFileInfo(c + "/Help").isDir());
        // A refused folder is not remembered as the next start folder.
        EXPECT_EQ(QPGlobals::userpubdir, root + "/Start");
    }
}

TEST_F(OutputLocationTest, AnItemHoldingTheProjectIsNeverRenamedOrTrashed) {
    // The project folder's parent with the project folder's name, and the
    // project file itself, for both answers that would touch it.
    const std::pair<QString, QString> targets[] = {{root, "Project"}, {project, "Book.qpj"}};
    // The combined paths are the project folder itself and the project file, so moving either away
    // would take the user's project with it.
    for (const auto& [c, name] : targets) {
        ScriptedPrompts prompts;
        prompts.answer(c).answer(1);
        const OutputLocationResult r = choose(name);
        EXPECT_EQ(r.outcome, Outcome::NoLocation) << name.toStdString();
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].cancel, QString());  // a warning, not the question
        EXPECT_TRUE(QFileInfo(projectFile).isFile());
        EXPECT_TRUE(QFileInfo(source).isDir());
    }
}

TEST_F(OutputLocationTest, RenameGivesTheOldItemTheFirstFreeNumber) {
    // With 1 and 3 taken, the first free number is 2; the gap is filled and the count does not go
    // on to 4.
    for (const char* n : {"Help", "Help 1", "Help 3"})
        QDir(publish).mkdir(n);
    testfiles::write(publish + "/Help/old.txt", "old");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(3);
    const OutputLocationResult r = choose("Help");
    EXPECT_EQ(r.outcome, Outcome::Chosen);
    EXPECT_EQ(testfiles::read(publish + "/Help 2/old.txt"), "old");
    // The old content moved with the renamed item, and a new, empty folder took its place.
    EXPECT_TRUE(QDir(publish + "/Help").isEmpty());
    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "That filename is already taken by a file in that location.");
    EXPECT_EQ(alerts[0].action, "Overwrite");
    EXPECT_EQ(alerts[0].alternate, "Rename");
}

TEST_F(OutputLocationTest, OverwriteMovesTheStampedItemToTheTrash) {
    testfiles::write(publish + "/Help", "a file, not a folder");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(1);
    const OutputLocationResult r = choose("Help");
    EXPECT_EQ(r.outcome, Outcome::Chosen);
    EXPECT_TRUE(QFileInfo(publish + "/Help").isDir());
    // Nothing but the new folder remains here, so the old file was really moved away and not left
    // beside it under its stamped name.
    EXPECT_EQ(QDir(publish).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Help"});
    const QString trash = QDir::homePath() + "/.local/share/Trash/files";
    const QStringList trashed = QDir(trash).entryList(QDir::Files);
    // Only files are counted, so the home folder's trash must hold no file before this test.
    ASSERT_EQ(trashed.size(), 1);
    // The trashed item is called by its old name, a blank and the time as yyyy-MM-dd HH-mm-ss.
    EXPECT_TRUE(QRegularExpression("^Help \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d$").match(trashed[0]).hasMatch())
        << trashed[0].toStdString();
}

TEST_F(OutputLocationTest, CancelAtTheQuestionEmptiesTheName) {
    QDir(publish).mkdir("Help");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(2);
    const OutputLocationResult r = choose("Help");
    EXPECT_EQ(r.outcome, Outcome::NoLocation);
    EXPECT_TRUE(r.clearName);
    // The folder was accepted before the question came up, so it is remembered even though the
    // name was given up.
    EXPECT_EQ(QPGlobals::userpubdir, publish);
}

TEST_F(OutputLocationTest, AFailedRenameIsReported) {
    QDir(publish).mkdir("Help");
    // Renaming an entry needs write permission on the folder that holds it, so taking that away
    // makes the rename fail.
    QFile::setPermissions(publish, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(3).answer(1);
    const OutputLocationResult r = choose("Help");
    // The permission is given back before any check or skip can leave the test; otherwise the
    // temporary folder could not be emptied.
    QFile::setPermissions(publish, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // If "Help 1" exists, the rename went through in spite of the permissions and there is no
    // failure to check.
    if (QFileInfo(publish + "/Help 1").exists())
        GTEST_SKIP() << "running with permissions that ignore read-only folders";
    EXPECT_EQ(r.outcome, Outcome::NoLocation);
    EXPECT_TRUE(r.clearName);
    // The first alert is the question, the second tells of the failure.
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "The filename could not be renamed.");
}

TEST_F(OutputLocationTest, OverwriteFailsWhenTheStampedNameIsTaken) {
    QDir(publish).mkdir("Help");
    // Every stamp of the next seconds is taken.
    const QDateTime now = QDateTime::currentDateTime();
    // This covers six stamps, from one second before now to four seconds after. The call must
    // reach the stamping within that time to find its name taken.
    for (int s = -1; s < 5; ++s)
        QDir(publish).mkdir("Help " + now.addSecs(s).toString("yyyy-MM-dd HH-mm-ss"));
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(1).answer(1);
    const OutputLocationResult r = choose("Help");
    EXPECT_EQ(r.outcome, Outcome::NoLocation);
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "The exsiting file could not be overwritten.");
}

TEST(PathContains, AnyDepthButNotSiblingsWithACommonPrefix) {
    QTemporaryDir tmp;
    const QString r = QFileInfo(tmp.path()).canonicalFilePath();
    QDir().mkpath(r + "/a/b/c");
    QDir().mkpath(r + "/ab");
    // A folder counts as containing itself, which is what refuses the source folder itself as a
    // location.
    EXPECT_TRUE(pathContains(r + "/a", r + "/a"));
    EXPECT_TRUE(pathContains(r + "/a", r + "/a/b/c"));
    // "/ab" begins with the text "/a", so the comparison has to end at a whole path part.
    EXPECT_FALSE(pathContains(r + "/a", r + "/ab"));
    EXPECT_FALSE(pathContains(r + "/a/b", r + "/a"));
    QFile::link(r + "/a/b", r + "/link");
    // The link is resolved before comparing: link/c is really a/b/c, which lies inside a.
    EXPECT_TRUE(pathContains(r + "/a", r + "/link/c"));
}

TEST_F(OutputLocationTest, AVolumeIsNamedButNotCreated) {
    testfiles::write(publish + "/Help.vv", "old volume");
    // With "Help 1.vv" taken, the old volume becomes "Help 2.vv": the number goes before the
    // extension.
    testfiles::write(publish + "/Help 1.vv", "older");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(3);
    OutputLocationRequest request{"Help", source, projectFile};
    request.volume = true;
    const OutputLocationResult r = chooseOutputLocation(request);
    EXPECT_EQ(r.outcome, Outcome::Chosen);
    EXPECT_EQ(r.folder, publish + "/Help.vv");
    EXPECT_EQ(r.label, ".../Publish/Help.vv");
    // After the rename nothing stands at the chosen path; for a volume the call hands back a name
    // and creates neither file nor folder.
    EXPECT_FALSE(QFileInfo::exists(publish + "/Help.vv"));
    EXPECT_EQ(testfiles::read(publish + "/Help 2.vv"), "old volume");
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("Virtual Volume"));
}

TEST_F(OutputLocationTest, OverwriteCanPutTheStampFirst) {
    QDir(publish).mkdir("Help");
    QDir().mkpath(QDir::homePath() + "/.local/share");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(1);
    OutputLocationRequest request{"Help", source, projectFile};
    request.stampBeforeName = true;
    EXPECT_EQ(chooseOutputLocation(request).outcome, Outcome::Chosen);
    const QStringList trashed = QDir(QDir::homePath() + "/.local/share/Trash/files").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Only folders are counted here, so a file trashed by another test does not disturb this
    // check, but an earlier trashed folder would.
    ASSERT_EQ(trashed.size(), 1);
    // The blank that separates name and stamp stays in front of the stamp, so the item starts with
    // a blank and the name follows the seconds directly.
    EXPECT_TRUE(QRegularExpression("^ \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\dHelp$").match(trashed[0]).hasMatch())
        << trashed[0].toStdString();
}

TEST_F(OutputLocationTest, AVolumeToOverwriteStaysForTheRun) {
    testfiles::write(publish + "/Help.vv", "old volume");
    ScriptedPrompts prompts;
    prompts.answer(publish).answer(1);
    OutputLocationRequest request{"Help", source, projectFile};
    request.volume = true;
    const OutputLocationResult r = chooseOutputLocation(request);
    EXPECT_EQ(r.outcome, Outcome::Chosen);
    EXPECT_EQ(r.folder, publish + "/Help.vv");
    // The old volume is not touched by the choice; this flag tells the caller that the file at the
    // chosen path is to be replaced.
    EXPECT_TRUE(r.replaceExisting);
    EXPECT_EQ(testfiles::read(publish + "/Help.vv"), "old volume");
    // A folder is still moved away at once.
    QDir(publish).mkdir("Folder");
    // The first two answers are used up by now, so the same script serves a second call.
    prompts.answer(publish).answer(1);
    const OutputLocationResult f = chooseOutputLocation({"Folder", source, projectFile});
    EXPECT_EQ(f.outcome, Outcome::Chosen);
    // The old folder has already been dealt with when the call returns, so nothing is left for the
    // caller to replace.
    EXPECT_FALSE(f.replaceExisting);
    EXPECT_TRUE(QDir(publish + "/Folder").isEmpty());
}
