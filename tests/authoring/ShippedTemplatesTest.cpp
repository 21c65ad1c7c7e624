/*
 * Reads the real templates through the same listing the dialog's folder uses and checks that each
 * has its typical element, plain newlines, a closing end tag and one title.
 */
#include "authoring/PageTemplates.h"
#include "core/FolderListing.h"
#include "core/PageCharSet.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

// The templates shipped with the program, read from the resources folder.
TEST(ShippedTemplates, FourCleanUtf8PagesThatNameTheirSet) {
    const QString folder = resourcesFolder() + "/Page Templates";
    const QStringList names = PageTemplates::names(folder);
    // The list is exact, so adding or renaming a template means changing it and the marks below.
    // "Topic with" comes before "Topic." because a space sorts before a full stop.
    EXPECT_EQ(names, QStringList({"Reference Table.html", "Task.html", "Topic with See Also.html",
                                  "Topic.html"}));
    const std::pair<const char*, const char*> marks[] = {
        {"Reference Table.html", "<table"},
        {"Task.html", "<ol>"},
        {"Topic with See Also.html", "<h2>See also</h2>"},
        {"Topic.html", "<h1>"},
    };
    for (const auto& [name, mark] : marks) {
        const QByteArray bytes = testfiles::read(folder + "/" + name);
        EXPECT_TRUE(bytes.contains(mark)) << name;
        EXPECT_FALSE(bytes.contains('\r')) << name;
        EXPECT_TRUE(bytes.endsWith("</html>\n")) << name;
        // The name written in the page's tag and the set chosen when reading it must agree.
        EXPECT_EQ(PageCharSets::tagName(bytes), "UTF-8") << name;
        EXPECT_EQ(PageCharSets::read(bytes).set.shown, "UTF-8") << name;
        EXPECT_EQ(bytes.count("<title>"), 1) << name;
    }
}
