/*
 * Fills the page dialog, the template window and the character palette with sample content, then
 * draws each into an image and checks its fixed size. The images are saved only when a folder is
 * given, so an ordinary run leaves no pictures behind.
 */
#include "AuthoringFixture.h"

#include "authoring/HTMLDefWin.h"
#include "authoring/SpCharPal.h"
#include "authoring/TemplateWin.h"
#include "app/Pictures.h"
#include "core/SystemHelpers.h"
#include "editor/control/CodeEditField.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

using namespace authoringtest;

// The three windows draw at their fixed sizes. Set QP_SCREENSHOT_DIR to a
// folder to look at them.
TEST_F(AuthoringTest, TheWindowsDrawAtTheirFixedSizes) {
    ScriptedPrompts prompts;
    for (const char* name : {"Topic.html", "Task.html", "Reference Table.html"})
        ASSERT_TRUE(testfiles::write(tpl(name), "t"));
    auto* page = new HTMLDefWin;
    page->setWindowTitle("untitled.html");
    page->TitleField->setText("Getting Started");
    // The hook is needed only while Populate builds the list; it is cleared right afterwards so
    // that no later code depends on it. The first item's icon proves it was used.
    QPGlobals::NamedPicture = [](const QString& name) { return Pictures::icon(name); };
    auto* manager = new TemplateWin;
    manager->Populate();
    QPGlobals::NamedPicture = nullptr;
    EXPECT_FALSE(manager->PTList->item(0)->icon().isNull());
    manager->PTList->setCurrentRow(1);
    auto* host = new QWidget;
    auto* palette = new SpCharPal(new CodeEditField(host), host);
    palette->SpecList->setCurrentItem(palette->SpecList->topLevelItem(2));
    const std::pair<QWidget*, const char*> windows[] = {
        {page, "htmldefwin.png"}, {manager, "templatewin.png"}, {palette, "spcharpal.png"}};
    const QString folder = qEnvironmentVariable("QP_SCREENSHOT_DIR");
    for (const auto& [window, file] : windows) {
        window->show();
        const QImage image = window->grab().toImage();
        // A grabbed image is measured in device pixels: at a ratio of 2, a 360 by 192 window gives
        // 720 by 384.
        EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio()) << file;
        if (!folder.isEmpty())
            image.save(folder + "/" + file);
    }
    EXPECT_EQ(page->size(), QSize(362, 288));
    EXPECT_EQ(manager->size(), QSize(360, 192));
    EXPECT_EQ(palette->size(), QSize(380, 300));
}
