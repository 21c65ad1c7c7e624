#include "tools/FindReplace.h"
#include "tools/LinkUpdater.h"
#include "tools/ToolTestSupport.h"

#include "core/PageBackup.h"
#include "core/Prompts.h"
#include "support/LinkSwapper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testfiles::read;
using testfiles::write;

namespace {

// Answers every alert with its first button and counts them.
class AnsweringPrompts : public Prompts {
public:
    AnsweringPrompts() : m_previous(&Prompts::current()) { Prompts::install(this); }
    ~AnsweringPrompts() override { Prompts::install(m_previous); }
    int alert(const Alert&) override {
        ++alerts;
        return 1;
    }
    QString openFile(const FileDialog&) override { return {}; }
    QStringList openFiles(const FileDialog&) override { return {}; }
    QString saveFile(const FileDialog&) override { return {}; }
    QString chooseFolder(const FileDialog&) override { return {}; }
    int runModal(QDialog*) override { return 0; }
    int alerts = 0;

private:
    Prompts* m_previous;
};

// What a second thread keeps swapping for a link to an outside item that
// holds the same references: a page, a folder of pages, or both.
struct SwapRow {
    const char* name;
    bool page;
    bool folder;
};

// A source folder whose entries a second thread keeps swapping while a tool
// runs: no outside byte is read into a page, listed or logged, and no
// outside page is written, neither through a link that took a page's place
// nor through a folder swapped for a link after its pages were read (the
// write goes through the folder the walk opened); and no file of the
// outside folder named like a killed writer's leftover or backup is
// removed or put back by the sweeps and settles of the walk.
class WalkRace : public ::testing::TestWithParam<SwapRow> {
protected:
    void SetUp() override {
        src = dir.path() + "/Source";
        outside = dir.path() + "/outside";
        write(outside + "/secret.htm", kOutside);
        write(outside + "/dir/page.htm", kOutside);
        leaveLeftovers(outside + "/dir");
        write(src + "/page.htm", "<a href=\"intro.htm\">A</a> inside\n");
        write(src + "/dir/page.htm", "<a href=\"../intro.htm\">A</a> inside\n");
        write(src + "/index.htm", "<a href=\"intro.htm\">A</a> index\n");
        write(src + "/intro.htm", "<p>intro</p>\n");
        ASSERT_TRUE(QFile::link(outside + "/secret.htm", src + "/.swap-page"));
        ASSERT_TRUE(QFile::link(outside + "/dir", src + "/.swap-dir"));
    }

    std::vector<std::pair<QString, QString>> swapped() const {
        std::vector<std::pair<QString, QString>> pairs;
        if (GetParam().page)
            pairs.push_back({src + "/page.htm", src + "/.swap-page"});
        if (GetParam().folder)
            pairs.push_back({src + "/dir", src + "/.swap-dir"});
        return pairs;
    }

    // Pages of the source folder holding outside bytes.
    int leaks() const {
        int found = 0;
        QDirIterator all(src, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            if (!all.fileInfo().isSymLink() && read(path).contains("OUTSIDE"))
                ++found;
        }
        return found;
    }
    // Files in the outside folder named and made like what a killed writer
    // leaves: a temporary file of a process that is gone, and a backup
    // whose writer is gone, made for the page there while it holds a cut
    // of the new bytes (so a settle there would put "X" back over it).
    void leaveLeftovers(const QString& folder) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        const QString leftover = ".~qp" + QString::number(child) + "-1-abcdef~page.htm";
        write(folder + "/" + leftover, "a leftover");
        const QByteArray path = QFile::encodeName(folder);
        const OwnedFd dir(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat page {};
        ASSERT_EQ(::fstatat(dir.get(), "page.htm", &page, 0), 0);
        PageBackup::WriteBackup made;
        ASSERT_EQ(PageBackup::make(dir.get(), path, "page.htm", path + "/page.htm", page, "X",
                                   QByteArray(kOutside) + "and more",
                                   &made),
                  0);
        PageBackup::release(made);  // as its writer's end leaves it
        leftovers = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : leftovers)
            leftoverBytes << read(folder + "/" + name);
        ASSERT_EQ(leftovers.size(), 3);
    }

    // The outside items the swapped entries led to, as they were.
    void expectOutsideIntact() const {
        EXPECT_EQ(read(outside + "/secret.htm"), kOutside);
        EXPECT_EQ(read(outside + "/dir/page.htm"), kOutside);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"dir", "secret.htm"}));
        EXPECT_EQ(QDir(outside + "/dir").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  leftovers);
        for (qsizetype i = 0; i < leftovers.size(); ++i)
            EXPECT_EQ(read(outside + "/dir/" + leftovers[i]), leftoverBytes[i]) << leftovers[i].toStdString();
    }

    static constexpr const char* kOutside = "<a href=\"intro.htm\">A</a> OUTSIDE\n";
    QTemporaryDir dir;
    QString src, outside;
    QStringList leftovers;  // the outside folder's files
    QList<QByteArray> leftoverBytes;
};

INSTANTIATE_TEST_SUITE_P(Swapped, WalkRace,
                         ::testing::Values(SwapRow{"Page", true, false}, SwapRow{"Folder", false, true},
                                           SwapRow{"PageAndFolder", true, true}),
                         [](const ::testing::TestParamInfo<SwapRow>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(WalkRace, ReplaceAllNeverReadsOrWritesThroughAnEntrySwappedForALink) {
    AnsweringPrompts prompts;
    ProjectFinder finder;
    finder.pages = OpenPages{};
    finder.sourceFilesOnly = true;
    finder.frsrcitem = src;
    QStringList listed;
    finder.addRow = [&](const FindRow& row) { listed << row.file; };
    int swaps = 0;
    {
        LinkSwapper swapper(swapped());
        for (int i = 0; i < 500; ++i) {
            finder.texts.find = i % 2 ? "B" : "A";
            finder.texts.replace = i % 2 ? "A" : "B";
            finder.replaceAll();
            ASSERT_FALSE(finder.failed && finder.label.contains("OUTSIDE")) << finder.label.toStdString();
        }
        finder.texts.find = "OUTSIDE";
        for (int i = 0; i < 500; ++i)
            finder.findAll();
        swaps = swapper.swaps();
    }
    EXPECT_GT(swaps, 0);
    EXPECT_TRUE(listed.filter(".swap").isEmpty()) << listed.join("\n").toStdString();
    // The pages inside were rewritten meanwhile.
    EXPECT_GT(listed.filter(src + "/dir/page.htm").size(), 0);
    EXPECT_GT(listed.filter(src + "/page.htm").size(), 0);
    EXPECT_EQ(leaks(), 0);
    expectOutsideIntact();
}

TEST_P(WalkRace, TheLinkUpdaterNeverReadsOrWritesThroughAnEntrySwappedForALink) {
    AnsweringPrompts prompts;
    const XmlRef toc = tocOf("<helpbook name=\"Book\"><page name=\"Intro\" source=\"intro.htm\"/></helpbook>");
    QStringList logged;
    int swaps = 0;
    {
        LinkSwapper swapper(swapped());
        for (int i = 0; i < 300; ++i) {
            const QString from = i % 2 ? "start.htm" : "intro.htm";
            const QString to = i % 2 ? "intro.htm" : "start.htm";
            ASSERT_TRUE(QDir().rename(src + "/" + from, src + "/" + to));
            LinkUpdater up;
            up.pages = OpenPages{};
            up.origsource = src + "/" + from;
            up.newsource = src + "/" + to;
            up.thischange = LinkUpdater::LinkChangeRename;
            up.sourcewell = src;
            up.seldoc = src + "/" + to;
            up.maintocnode = toc;
            up.logLine = [&](const QString& line) {
                if (line.contains("OUTSIDE") || line.contains(".swap"))
                    logged << line;
            };
            up.check();
            up.update();
        }
        swaps = swapper.swaps();
    }
    EXPECT_GT(swaps, 0);
    EXPECT_TRUE(logged.isEmpty()) << logged.join("\n").toStdString();
    EXPECT_EQ(leaks(), 0);
    expectOutsideIntact();
}
