/*
 * Builds the source code a developer pastes into an application to open the published help, and
 * picks the file to put it in. kilnCodeText turns the options and the output's name into a fixed
 * list of lines, swapping in default values where a choice makes the user's own irrelevant.
 * kilnCodeFile works from the same output path and volume flag, so both must be given the same
 * pair. Neither writes anything to disk.
 */
#include "publish/tessera/KilnCode.h"

#include "publish/common/FramesetNames.h"

#include <QFileInfo>

namespace {

// Adds the surrounding quotes that make the text a string literal in the generated code.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString kilnCodeText(const TesseraOptions& o, const QString& output) {
    // The output path must not end in a slash, since QFileInfo would then give an empty name.
    const QString name = QFileInfo(output).fileName();
    // The generated constructor has a branch for a volume and one for a folder, so both names are
    // needed whichever was published. A folder "Guide" gives the volume name "Guide.vv" and the
    // folder name "Guide".
    QString volumeName = name + QStringLiteral(".vv");
    QString folderName = name;
    if (o.volume) {
        volumeName = name;
        // Here the output is the volume itself: "Guide.vv" stays the volume name, and dropping its
        // last 3 characters gives the folder name "Guide". The test is case-sensitive, so
        // "Guide.VV" is kept whole for both.
        folderName = name.endsWith(QLatin1String(".vv")) ? name.chopped(3) : name;
    }
    // Row 0 of the popup means a custom window, which is why the AutoSet line below writes the
    // opposite of this flag.
    const bool custom = o.autoset == 0;
    // Row 0 stands for True in this popup and in the highlight popup.
    const bool full = o.searchText == 0;
    const QString rule(48, QLatin1Char('-'));
    const QString stars = QStringLiteral("  //") + QString(38, QLatin1Char('*'));
    // Spells booleans the way the generated code needs them.
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };

    // Each entry is one line of output, blank ones included, so adding or removing an entry
    // changes the line count given in the header. Size and position come from the fields only in
    // custom mode: with autoset at 1 and a width field of "900", the line still reads "TSHelpWidth
    // = 700". Highlighting is written as True only when full text search is on as well, whatever
    // its own popup says. The open category icon is the chosen icon's name with "open" added to
    // it.
    const QStringList lines{
        rule,
        "Insert Code Below in Your App.Open Event",
        rule,
        "",
        "Tessera = New TesseraEngine //Initialize Tessera",
        "",
        "",
        rule,
        "Customized Code for the Help Menu Item Handler",
        rule,
        "",
        "Sub Action()",
        "",
        "  Dim hlppage As FolderItem",
        "  hlppage = Tessera.HelpFolder.Child(" + quoted(o.startPageText()) +
            ") //Set FolderItem of the help page you want displayed.",
        "  Tessera.Run(hlppage) //Display selected page in Tessera Viewer!",
        "",
        "End Sub",
        "",
        "",
        rule,
        "Customized Code for the TesseraEngine.Constructor",
        rule,
        "",
        "Sub Constructor()",
        "",
        stars,
        "  // Edit the Properties Below to Customize Tessera",
        "",
        "  //Set autoset = TRUE for Default 700 x 400 centered window or",
        "  //Set autoset = FALSE to set custom window width, height, etc.",
        "  me.AutoSet = " + flag(!custom),
        "",
        "  //If autoset = FALSE, then customize Tessera window size and positioning.",
        "  TSHelpWidth = " + (custom ? o.width : QStringLiteral("700")),
        "  TSHelpHeight = " + (custom ? o.height : QStringLiteral("400")),
        "  TSHelpTop = " + (custom ? o.top : QStringLiteral("80")),
        "  TSHelpLeft = " + (custom ? o.left : QStringLiteral("60")),
        "",
        "  me.IconCategory = " + o.catIconText() + " //TOC category icon",
        "  me.IconCategoryOpen = " + o.catIconText() + "open //TOC open book icon",
        "  me.IconPage = " + o.pageIconText() + " //TOC document icon",
        "  me.FontName = " + quoted(o.mainFontText()) + " //Primary Default Font of Tessera UI Elements.",
        "  me.AltFont = " + quoted(o.altFontText()) + " //Alternate Default Font of Tessera UI Elements.",
        "",
        "  // Assign the Text Size of Tessera UI Elements, such as the TOC, Index, and Search list.",
        "  // The default is 11, but you can choose a value within the range of 9-16.",
        "  // For example, if your users need larger text that's very easy to read, try 14.",
        "  me.FontSize = " + o.fontSizeText(),
        "",
        "  //Set to FALSE to only search TOC Topic Names, Keywords & Description.",
        "  //     FALSE - Performs faster and provides greater control over search results.",
        "  //Set to TRUE to search the TOC and the full text content of your help pages.",
        "  //     TRUE - Performs a bit slower, but with broader, more comprehensive search results.",
        "  me.UseFullTextSearch = " + flag(full),
        "",
        "  // If UseFullTextSearch=TRUE, then setting ShowSearchHighlights=TRUE",
        "  // will highlight search matches in search-related help pages.",
        "  // If UseFullTextSearch=FALSE, then ShowSearchHighlights is ignored.",
        "  me.ShowSearchHighlights = " + flag(full && o.searchHigh == 0),
        "",
        "  // Set ShowPrintButton=TRUE to enable Printing in Tessera.",
        "  // Set ShowPrintButton=FALSE to disable/remove Printing in Tessera.",
        "  // If set to TRUE, then clicking the Print Button fires the TesseraGlobals.TSPrint method.",
        "  me.ShowPrintButton = " + flag(o.showPrint),
        "",
        "  //Set KilnScript Context for optional TSScript feature.",
        "  me.ScriptObject = ",
        "",
        "  //Set to FALSE when using help pages in a standard folder.",
        "  //Set to TRUE when using help pages bundled in a Virtual Volume.",
        "  me.UseVirtualVolume = " + flag(o.volume),
        "",
        "  If me.UseVirtualVolume then //Its a Virtual Volume.",
        "    me.VVInitialize( " + quoted(volumeName) + " ) //Set filename of your VirtualVolume file.",
        "  Else //Its a standard folder.",
        "    me.HelpFolder = GetFolderItem(" + quoted(folderName) + ") //Set name of your help folder.",
        "  End If",
        "",
        "  me.HomePage = " + quoted(o.homePageText()) +
            " //Set Filename of the help page that will be the default home page.",
        "  me.HelpTitle = " + quoted(o.helpTitle) + " //Set the window title of your help book.",
        "",
        "  // Edit the Properties Above to Customize Tessera",
        stars,
        "",
        "End Sub",
    };
    // join() puts line ends between entries only, so the last line gets its own here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString kilnCodeFile(const TesseraOptions& o, const QString& output) {
    if (!o.volume)
        return output + QStringLiteral("/Code_for_Tessera.txt");
    // A volume is a single file, so the text has to go beside it, in a folder that may hold other
    // files.
    const QString folder = QFileInfo(output).absolutePath();
    // Names are compared ignoring letter case, as the help is read on
    // systems that do.
    FramesetNames taken;
    taken.seed(folder);
    QString name = QStringLiteral("Code_for_Tessera.txt");
    // The plain name is tested first and numbering starts at 1. If the plain name and
    // "Code_for_Tessera 1.txt" are both taken, the second pass of the body makes "Code_for_Tessera
    // 2.txt", and the loop ends there if that is free.
    for (int n = 1; taken.isTaken(name); ++n)
        name = QStringLiteral("Code_for_Tessera %1.txt").arg(n);
    return folder + QLatin1Char('/') + name;
}
