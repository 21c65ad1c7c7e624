/*
 * Covers small lookups and conversions: numbers and paths to icon names, colours to outline
 * colours, version parts to text. Most are checked through tables of inputs and results, but the
 * picture lookup goes through the global NamedPicture hook, which has to be put back before its
 * test ends. Pixmaps and the palette need a running QApplication.
 */
#include "core/AppVersion.h"
#include "core/SystemHelpers.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace QPGlobals;

TEST(SystemHelpers, GetIconName) {
    // Only 1 to 9 have icons of their own; 0, 10 and -1 fall back to the folder icon.
    const std::pair<int, const char*> cases[] = {
        {1, "iconnote"},    {2, "icontodo"},   {3, "icontest"},    {4, "iconfeature"},
        {5, "iconbug"},     {6, "iconlimitation"}, {7, "iconhtml"}, {8, "iconurl"},
        {9, "iconhistory"}, {0, "iconfolderleop"}, {10, "iconfolderleop"},
        {-1, "iconfolderleop"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(GetIconName(number), name) << number;
}

TEST(SystemHelpers, GetListIcon) {
    // The last suffix decides, so "x.htm.bak" gets no name, and "page.xhtml" does not count as
    // html. An unknown suffix gives an empty name, but an empty path gives "iconbadfile".
    const std::pair<const char*, const char*> cases[] = {
        {"/p/index.html", "docsource"}, {"/p/a.HTML", "docsource"}, {"/p/page.htm", "docsource"},
        {"/p/notes.txt", "docwhite"},   {"/p/style.css", "doccss"}, {"/p/app.js", "docjs"},
        {"/p/data.json", "docjs"},      {"/p/feed.xml", "docxml"},  {"/p/doc.rtf", "docrtf"},
        {"/p/x.htm.bak", ""},           {"/p/page.xhtml", ""},      {"/p/page.php", ""},
        {"/p/README", ""},              {"/p/folder.css", "doccss"},
        {"", "iconbadfile"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(GetListIcon(path), name) << path;
}

TEST(SystemHelpers, ListIconPictureUsesTheLoader) {
    QStringList asked;
    // The lambda holds a reference to the local list, so the hook must be cleared before this test
    // returns.
    NamedPicture = [&](const QString& name) {
        asked << name;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    };
    EXPECT_FALSE(GetListIconPicture("/p/index.html").isNull());
    EXPECT_FALSE(GetListIconPicture("").isNull());
    // One request per call, in call order, with the name GetListIcon gives for that path.
    EXPECT_EQ(asked, (QStringList{"docsource", "iconbadfile"}));
    NamedPicture = nullptr;
    EXPECT_TRUE(GetListIconPicture("/p/index.html").isNull());
    GetListIconPicture("/tmp");  // the system's icon; must not crash
}

TEST(SystemHelpers, SystemVersionTests) {
    // All three hold at once, so they cannot tell one system version from another.
    EXPECT_TRUE(RunningTiger());
    EXPECT_TRUE(RunningLeopard());
    EXPECT_TRUE(RunningSnowLeopard());
}

TEST(SystemHelpers, BarOutlineColorStaysInRange) {
    // Each channel rises by 25 and stops at 255: 230 lands on it exactly, while 231 would reach
    // 256, which QColor rejects as invalid.
    EXPECT_EQ(BarOutlineColor(QColor(100, 120, 140)), QColor(125, 145, 165));
    EXPECT_EQ(BarOutlineColor(QColor(230, 231, 255)), QColor(255, 255, 255));
    EXPECT_EQ(BarOutlineColor(QColor(0, 0, 0)), QColor(25, 25, 25));
    const QColor bevel = QApplication::palette().color(QPalette::Dark);
    EXPECT_EQ(BarOutlineColor(), BarOutlineColor(bevel));
}

TEST(SystemHelpers, HelpTagsDoNotNeedAWindow) {
    // Nothing is asserted; the calls pass by returning, even with empty text.
    HelpTagMacShow(100, 200, "");
    HelpTagMacShow(100, 200, "Page One");
    HelpTagMacHide();
}

TEST(SystemHelpers, GetAppVersion) {
    struct Case {
        int major, minor, bug, stage, nonRelease;
        const char* text;
    };
    // Stages 0, 1 and 2 add d, a or b and the last number, so 2, 1, 3, 2, 4 reads "2.1.3b4". Stage
    // 3 and the unknown 7 add nothing, even with a last number of 5. A bug number of 0 is left
    // out.
    const Case cases[] = {
        {2, 0, 0, 3, 0, "2.0"},     {2, 1, 3, 2, 4, "2.1.3b4"}, {3, 0, 0, 0, 12, "3.0d12"},
        {1, 5, 0, 1, 2, "1.5a2"},   {4, 2, 1, 3, 0, "4.2.1"},   {4, 2, 1, 7, 5, "4.2.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAppVersion(c.major, c.minor, c.bug, c.stage, c.nonRelease), c.text);
    // Comparing against the constants keeps this valid when the version changes.
    EXPECT_EQ(GetAppVersion(),
              GetAppVersion(AppVersion::MajorVersion, AppVersion::MinorVersion,
                            AppVersion::BugVersion, AppVersion::StageCode,
                            AppVersion::NonReleaseVersion));
}
