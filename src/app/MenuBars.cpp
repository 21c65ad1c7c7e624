/*
 * Describes the three shared menubars as tables of rows and builds each bar when its accessor is
 * first called. An accessor passes its own pointer, a name and a table function to build(), which
 * fills the pointer once and then keeps returning the same bar. The three pointers are the shared
 * state: accessors set them, MenuBasicBuilt() reads one and ReleaseMenuBars() clears them. Row
 * names are also the keys for later menu lookups, so the tables and the code that adds run-time
 * entries have to agree on them.
 */
#include "app/MenuBars.h"

#include <QCoreApplication>
#include <memory>

namespace {

using Row = MenuBar::Row;
using K = MenuBar::Kind;
// These names keep the fifth column of the tables apart from the plain true in the seventh.
constexpr bool on = true;
constexpr bool off = false;

// A row gives its parent's name first, empty for a menu of the bar itself, then its own name,
// caption and shortcut. Parents stand before their children. Names are unique within one table but
// not across them, since FileMenu and EditCut occur in all three, so a lookup needs the right bar.
std::vector<Row> basicRows() {
    // Rows that hold a submenu end in true, and K::Plain is written out there only to reach that
    // seventh value. FileRecent has no children here because ModRecentMenu() fills it at run time;
    // ViewMenu gets its entries from AddWindowMenu().
    return {
        {"", "FileMenu", "&File", "", on},
        {"FileMenu", "FileNewProj", "&New Project...", "Cmd+N", off},
        {"FileMenu", "FileOpenProj", "&Open Project...", "Cmd+O", off},
        {"FileMenu", "FileRecent", "Open &Recent", "", off, K::Plain, true},
        {"FileMenu", "FileImport", "&Import Set...", "", off},
        {"FileMenu", "UntitledMenu5", "-", "", off},
        {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", on, K::Quit},

        {"", "EditMenu", "&Edit", "", on},
        {"EditMenu", "EditCut", "Cu&t", "Cmd+X", on},
        {"EditMenu", "EditCopy", "&Copy", "Cmd+C", on},
        {"EditMenu", "EditPaste", "&Paste", "Cmd+V", on},
        {"EditMenu", "EditClear", "C&lear", "", on},
        {"EditMenu", "UntitledMenu4", "-", "", off},
        {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", on},
        {"EditMenu", "UntitledMenu3", "-", "", off},
        {"EditMenu", "EditPrefs", "Pr&eferences...", "Cmd+,", on, K::Prefs},

        {"", "ViewMenu", "&Window", "", on},

        {"", "HelpMenu", "&Help", "", on},
        {"HelpMenu", "AboutItem", "&About Quillpath", "", on, K::AppleMenu},
        {"HelpMenu", "UpdatesItem", "&Check for Updates...", "", on, K::AppleMenu},
        {"HelpMenu", "PlugsItem", "&Download Plugins", "", on},
        {"HelpMenu", "UntitledMenu1", "-", "", off},
        {"HelpMenu", "BugItem", "Report a &Bug", "", on},
        {"HelpMenu", "TechItem", "&Online Support", "", on},
        {"HelpMenu", "UntitledMenu0", "-", "", off},
    };
}

// MenuGlobals looks up ViewMenuP and FileRecentP in this bar but ViewMenu and FileRecent in the
// basic one, so renaming such a row means changing its lookup too.
std::vector<Row> projRows() {
    // Submenus nest through the first column: SourceAdd has SourceMenu as its parent and is itself
    // the parent of SourceAddHTML. FileRecentP, SourceEdit and FilePreview have no children here
    // and are filled by MenuGlobals.
    return {
        {"", "FileMenu", "&File", "", off},
        {"FileMenu", "FileNewProjP", "&New Project...", "Cmd+N", off},
        {"FileMenu", "FileOpenProjP", "&Open Project...", "Cmd+O", off},
        {"FileMenu", "FileRecentP", "Open &Recent", "", off, K::Plain, true},
        {"FileMenu", "FileImportP", "&Import Set...", "", off},
        {"FileMenu", "FileSaveP", "&Save", "Cmd+S", off},
        {"FileMenu", "UntitledMenu19", "-", "", off},
        {"FileMenu", "FilePublish", "P&ublish", "", off, K::Plain, true},
        {"FilePublish", "FilePubWeb", "&Web-based Help", "", off},
        {"FilePublish", "FilePubApple", "&Apple Help", "", off},
        {"FilePublish", "FilePubMSHH", "&Microsoft HTML Help", "", off},
        {"FilePublish", "FilePubTes", "&Tessera 4", "", off},
        {"FilePublish", "FilePubPDF", "P&DF", "", off},
        {"FileMenu", "UntitledMenu18", "-", "", off},
        {"FileMenu", "FilePSetupP", "Page Se&tup...", "", off},
        {"FileMenu", "FilePrintP", "&Print...", "Cmd+P", off},
        {"FileMenu", "UntitledMenu17", "-", "", off},
        {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", on, K::Quit},

        {"", "EditMenu", "&Edit", "", off},
        {"EditMenu", "EditCut", "Cu&t", "Cmd+X", on},
        {"EditMenu", "EditCopy", "&Copy", "Cmd+C", on},
        {"EditMenu", "EditPaste", "&Paste", "Cmd+V", on},
        {"EditMenu", "EditClear", "C&lear", "", on},
        {"EditMenu", "UntitledMenu16", "-", "", off},
        {"EditMenu", "EditFind", "&Find and Replace...", "Cmd+F", off},
        {"EditMenu", "UntitledMenu15", "-", "", off},
        {"EditMenu", "EditPrefsP", "Pr&eferences...", "Cmd+,", on, K::Prefs},

        {"", "SourceMenu", "&Source", "", on},
        {"SourceMenu", "SourceAdd", "&Add Files", "", off, K::Plain, true},
        {"SourceAdd", "SourceAddHTML", "New &HTML Page...", "Cmd+Shift+H", off},
        {"SourceAdd", "SourceAddCSS", "New C&SS File", "Cmd+Shift+T", off},
        {"SourceAdd", "SourceAddDir", "New &Folder...", "Cmd+Shift+F", off},
        {"SourceAdd", "UntitledMenu14", "-", "", off},
        {"SourceAdd", "SourceImport", "&Import File...", "", off},
        {"SourceAdd", "SourceImpDir", "Import Fol&der...", "", off},
        {"SourceMenu", "UntitledMenu13", "-", "", off},
        {"SourceMenu", "SourceEdit", "&Edit Page", "", off, K::Plain, true},
        {"SourceMenu", "SourceRename", "&Rename Item", "", off},
        {"SourceMenu", "SourceMove", "&Move Item", "", off},
        {"SourceMenu", "SourceDelete", "Dele&te Item", "", off},
        {"SourceMenu", "UntitledMenu12", "-", "", off},
        {"SourceMenu", "FilePreview", "Pre&view", "", off, K::Plain, true},
        {"SourceMenu", "UntitledMenu11", "-", "", off},
        {"SourceMenu", "SourceChange", "&Change Source Folder...", "", off},
        {"SourceMenu", "SourceRefresh", "Refresh &List", "", off},
        {"SourceMenu", "UntitledMenu10", "-", "", off},
        {"SourceMenu", "SourceTemplates", "&Page Templates...", "", off},

        {"", "TopicsMenu", "&Topics", "", on},
        {"TopicsMenu", "TopicsAdd", "&Add Topic", "", off, K::Plain, true},
        {"TopicsAdd", "TopicsPage", "New &Page...", "Cmd+Shift+P", off},
        {"TopicsAdd", "TopicsChapter", "New &Chapter...", "Cmd+Shift+C", off},
        {"TopicsMenu", "UntitledMenu9", "-", "", off},
        {"TopicsMenu", "TopicsEdit", "&Edit Topic...", "Cmd+T", off},
        {"TopicsMenu", "TopicsRename", "&Rename Item", "", off},
        {"TopicsMenu", "TopicsDelete", "Dele&te Item", "", off},
        {"TopicsMenu", "UntitledMenu8", "-", "", off},
        {"TopicsMenu", "TopicsExport", "E&xport TOC...", "", off},
        {"TopicsMenu", "TopicsReplace", "Replace T&OC...", "", off},
        {"TopicsMenu", "TopicsRefresh", "Refresh &List", "", off},

        {"", "WorkMenu", "W&orkshop", "", on},
        {"WorkMenu", "WorkNewCat", "New &Category...", "Cmd+Shift+N", off},
        {"WorkMenu", "WorkNewDoc", "New &Document...", "Cmd+Shift+D", off},
        {"WorkMenu", "WorkNewURL", "New &URL...", "Cmd+Shift+U", off},
        {"WorkMenu", "UntitledMenu7", "-", "", off},
        {"WorkMenu", "WorkEdit", "&Edit Item", "Cmd+K", off},
        {"WorkMenu", "WorkDelete", "Dele&te Item", "", off},
        {"WorkMenu", "UntitledMenu6", "-", "", off},
        {"WorkMenu", "WorkRefresh", "Refresh &List", "", off},
        {"WorkMenu", "UntitledMenu5", "-", "", off},
        {"WorkMenu", "WorkInternet", "&Internet Search...", "Cmd+L", off},

        {"", "ViewMenuP", "&Window", "", off},

        {"", "HelpMenu", "&Help", "", off},
        {"HelpMenu", "AboutItemP", "&About Quillpath", "", on, K::AppleMenu},
        {"HelpMenu", "UpdatesItemP", "&Check for Updates...", "", on, K::AppleMenu},
        {"HelpMenu", "PlugsItemP", "&Download Plugins", "", on},
        {"HelpMenu", "UntitledMenu0", "-", "", off},
        {"HelpMenu", "BugItemP", "Report a &Bug", "", on},
        {"HelpMenu", "TechItemP", "&Online Support", "", on},
        {"HelpMenu", "UntitledMenu2", "-", "", off},
    };
}

// The submenu rows PageMenu to SpecialMenu carry the names that PluginMenuNames() lists.
// AddPluginMenu() accepts a submenu only when it hangs directly in InsertMenu, so a row moved
// elsewhere would lose its plugins without a message.
std::vector<Row> codeRows() {
    // In a caption a single "&" marks the mnemonic and "&&" shows the character itself: "Replace
    // && Fin&d Next" reads "Replace & Find Next" with d as its mnemonic.
    return {
        {"", "FileMenu", "&File", "", off},
        {"FileMenu", "FileSaveC", "&Save", "Cmd+S", off},
        {"FileMenu", "FileSaveAsC", "Save &As...", "Cmd+Shift+S", off},
        {"FileMenu", "FileClose", "&Close", "Cmd+W", off},
        {"FileMenu", "UntitledMenu10", "-", "", off},
        {"FileMenu", "FilePreview", "Pre&view", "", off, K::Plain, true},
        {"FileMenu", "UntitledMenu9", "-", "", off},
        {"FileMenu", "FilePSetupC", "Page Se&tup...", "", off},
        {"FileMenu", "FilePrintC", "&Print...", "Cmd+P", off},
        {"FileMenu", "UntitledMenu8", "-", "", off},
        {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", on, K::Quit},

        {"", "EditMenu", "&Edit", "", off},
        {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", off},
        {"EditMenu", "EditRedo", "&Redo", "Cmd+Shift+Z", off},
        {"EditMenu", "UntitledSepU", "-", "", off},
        {"EditMenu", "EditCut", "Cu&t", "Cmd+X", on},
        {"EditMenu", "EditCopy", "&Copy", "Cmd+C", on},
        {"EditMenu", "EditPaste", "&Paste", "Cmd+V", on},
        {"EditMenu", "EditClear", "C&lear", "", on},
        {"EditMenu", "UntitledMenu7", "-", "", off},
        {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", on},
        {"EditMenu", "UntitledMenu6", "-", "", off},
        {"EditMenu", "EditFind", "&Find", "", on, K::Plain, true},
        {"EditFind", "FindFind", "&Find...", "Cmd+F", on},
        {"EditFind", "FindFindNext", "Find &Next", "Cmd+G", on},
        {"EditFind", "FindReplace", "&Replace", "Cmd+=", on},
        {"EditFind", "FindReplaceFindNext", "Replace && Fin&d Next", "Cmd+Shift+=", on},
        {"EditMenu", "UntitledMenu5", "-", "", off},
        {"EditMenu", "EditPrefsC", "Pr&eferences...", "Cmd+,", on, K::Prefs},

        {"", "InsertMenu", "&Insert", "", on},
        {"InsertMenu", "SCharMenu", "&Special Characters", "", off},
        {"InsertMenu", "PageMenu", "&Page", "", off, K::Plain, true},
        {"InsertMenu", "FormatMenu", "&Format", "", off, K::Plain, true},
        {"InsertMenu", "TablesMenu", "&Tables", "", off, K::Plain, true},
        {"InsertMenu", "StyleMenu", "St&yle", "", off, K::Plain, true},
        {"InsertMenu", "CSSMenu", "&CSS", "", off, K::Plain, true},
        {"InsertMenu", "ObjectsMenu", "&Objects", "", off, K::Plain, true},
        {"InsertMenu", "FormsMenu", "For&ms", "", off, K::Plain, true},
        {"InsertMenu", "SpecialMenu", "Sp&ecial", "", off, K::Plain, true},

        {"", "ViewMenuC", "&Window", "", off},

        {"", "HelpMenu", "&Help", "", off},
        {"HelpMenu", "AboutItemC", "&About Quillpath", "", on, K::AppleMenu},
        {"HelpMenu", "UpdatesItemC", "&Check for Updates...", "", on, K::AppleMenu},
        {"HelpMenu", "PlugsItemC", "&Download Plugins", "", on},
        {"HelpMenu", "UntitledMenu1", "-", "", off},
        {"HelpMenu", "BugItemC", "Report a &Bug", "", on},
        {"HelpMenu", "TechItemC", "&Online Support", "", on},
        {"HelpMenu", "UntitledMenu0", "-", "", off},
    };
}

// Null means not built. These pointers own the bars, so a reference from an accessor must not be
// kept across ReleaseMenuBars().
MenuBar* basic = nullptr;
MenuBar* proj = nullptr;
MenuBar* code = nullptr;

// The slot is a reference to the pointer, so the new bar lands in the caller's variable. The table
// comes as a function, so its rows are put together only when a bar is really built.
MenuBar& build(MenuBar*& slot, const char* name, std::vector<Row> (*rows)()) {
    if (!slot) {
        static bool routineAdded = false;
        // One flag serves all three bars: after MenuBasic() has registered the clean-up,
        // MenuProj() skips it. Without an application object the flag stays false and the next bar
        // built tries again.
        if (!routineAdded && QCoreApplication::instance()) {
            // Qt runs this routine from the application object's destructor, so the menus are
            // deleted at that point and not left to the end of the process.
            qAddPostRoutine(ReleaseMenuBars);
            routineAdded = true;
        }
        slot = new MenuBar(QString::fromLatin1(name), rows());
    }
    return *slot;
}

}  // namespace

MenuBar& MenuBasic() {
    return build(basic, "MenuBasic", basicRows);
}
MenuBar& MenuProj() {
    return build(proj, "MenuProj", projRows);
}
MenuBar& MenuCode() {
    return build(code, "MenuCode", codeRows);
}
// Asks without building, which a test through MenuBasic() could not do; RefreshMenus() relies on
// this.
bool MenuBasicBuilt() {
    return basic != nullptr;
}

// Deleting a null pointer does nothing, so bars that were never built need no test.
void ReleaseMenuBars() {
    delete basic;
    delete proj;
    delete code;
    // Back at null, the next accessor call builds a fresh bar from its table. Run-time entries are
    // not in the tables and have to be added again.
    basic = proj = code = nullptr;
}
