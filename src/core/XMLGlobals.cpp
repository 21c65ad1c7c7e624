/*
 * Keeps the user's settings and the recent, editor and viewer lists in XML files in one folder.
 * SetPrefsFolder has to run before StartupPrefs, because the paths for loading and writing are
 * built from prefsqpdir; while that is empty, start-up takes the defaults in memory and writes
 * nothing. The settings themselves live in QPGlobals, the lists in this namespace. Input is parsed
 * with pugixml, while output is joined as text and handed to writePrefsFolderFile. The Update
 * functions rewrite a list's whole file, and a change to the recent list also rebuilds its menu.
 */
#include "core/XMLGlobals.h"

#include "core/AtomicWrite.h"

#include "core/CoreHooks.h"
#include "core/QPGlobals.h"
#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <pugixml.hpp>

namespace XMLGlobals {
namespace {

const QString kHeadline = QStringLiteral("Quillpath Preferences could not be opened or saved.");
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

QString reportTo() {
    return QStringLiteral("Please report this error to ") + QPGlobals::supportcontact;
}

void rebuildRecentMenu() {
    if (CoreHooks::ModRecentMenu)
        CoreHooks::ModRecentMenu();
}

// Reads a number the way the preferences always have: leading white space,
// an optional sign and digits with an optional fraction; anything else is 0.
// A fraction is cut off; values beyond the integer range are clamped.
int readInteger(const char* text) {
    // Just the start of the text has to match, so 12px gives 12, while .5 gives 0 because a digit
    // must come before the point.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+(?:\\.\\d*)?)"));
    const QRegularExpressionMatch m = number.match(QString::fromUtf8(text));
    if (!m.hasMatch())
        return 0;
    // trunc cuts towards zero: 12.9 becomes 12 and -3.7 becomes -3.
    const double value = std::trunc(m.captured(1).toDouble());
    // The limits are tested on the double, before the cast, because converting a double outside
    // the range of int is undefined in C++.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

bool folderExists(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// Writes one file of the preferences folder whole, through a temporary file.
// `routine` and `fileName` name it in the messages.
void writePrefsFolderFile(const QString& fileName, const QString& routine,
                          const QByteArray& text) {
    const QString detail = reportTo() + ". " + routine + " Error: ";
    try {
        // The folder is not created here. Without it the user gets a message and the text is
        // dropped, while the values in memory stay.
        if (!folderExists(prefsqpdir)) {
            QPGlobals::AlertWarning(kHeadline, detail + "Quillpath Prefs folder could not be found.");
            return;
        }
        const QString path = QDir(prefsqpdir).filePath(fileName);
        if (QFileInfo(path).isDir()) {
            QPGlobals::AlertWarning(kHeadline, detail + fileName + " could not be saved");
            return;
        }
        if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(path, text); !written)
            throw QPError(fileName + " could not be written: " + written.error);
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(kHeadline, detail + QString::fromUtf8(e.what()));
    }
}

// One row of the integer table in LoadPrefs. The value pointer leads to the live variable, so
// storing through it changes the setting at once; the fallback is used when the element is absent.
struct IntKey {
    const char* key;
    int* value;
    int fallback;
};

struct TextKey {
    const char* key;
    QString* value;
    const char* fallback;
};

QString childPath(const QString& name) {
    return QDir(prefsqpdir).filePath(name);
}

bool childExists(const QString& name) {
    // The test for an empty folder is needed because QDir takes an empty path as the current
    // folder, where a file of the same name could be found by chance.
    return !prefsqpdir.isEmpty() && QFileInfo::exists(childPath(name));
}

QByteArray emptyList(const char* root) {
    return QByteArray(kDeclaration) + "\n<" + root + ">\n</" + root + ">";
}

// Opens and parses a list file. False when it cannot be opened (silently) or
// is not well-formed (with the list's message).
bool readListFile(const QString& file, const QString& headline, pugi::xml_document& doc) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = in.readAll();
    in.close();
    // load_buffer parses a copy of its own, so doc stays valid after content is destroyed on
    // return.
    const pugi::xml_parse_result parsed = doc.load_buffer(content.constData(),
                                                          static_cast<size_t>(content.size()));
    if (!parsed) {
        QPGlobals::AlertWarning(headline, reportTo() + ". Error: " +
                                              QString::fromUtf8(parsed.description()));
        return false;
    }
    return true;
}

void loadApplications(const QString& file, const char* root, const QString& headline,
                      QMap<QString, QString>& dict) {
    try {
        pugi::xml_document doc;
        if (!readListFile(file, headline, doc))
            return;
        // A missing root gives a null node, whose children are an empty range, so such a file adds
        // nothing. The entries are merged into dict, which is not cleared here; StartupPrefs does
        // that first.
        for (pugi::xml_node app : doc.child(root).children("app")) {
            const QString path = QPGlobals::LoadFileRef(app);
            // The key is worked out afresh from the application, not read from the file. Two
            // applications with the same display name share a key, and the later one in the file
            // replaces the earlier.
            if (!path.isEmpty())
                dict.insert(ApplicationDisplayName(path), path);
        }
    } catch (const std::exception&) {
        // Entries loaded so far stay; the file is left as it is.
    }
}

QByteArray applicationList(const char* root, const QMap<QString, QString>& dict) {
    QByteArray text = QByteArray(kDeclaration) + "<" + root + ">";
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Just the path is stored; the name is left out because loadApplications derives it again.
        text += "<app>" + QPGlobals::SaveFileRef(it.value()).toUtf8() + "</app>";
    }
    text += QByteArray("</") + root + ">";
    return text;
}

}  // namespace

// --- Range routines ----------------------------------------------------------

void EnsureCodeSize() {
    // The nearest limit is taken: 5 becomes 9, 40 becomes 24, and 9 to 24 stay as they are.
    if (QPGlobals::codesize < 9)
        QPGlobals::codesize = 9;
    else if (QPGlobals::codesize > 24)
        QPGlobals::codesize = 24;
}

bool EnsureCodeFont() {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (family.compare(QPGlobals::codefont, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// One rule wherever the code font is set, by the defaults or by loading: a
// font that is not installed becomes "System". Without a GUI no font is
// known (and none is shown), so the name stays.
void keepInstalledCodeFont() {
    // The cast gives null both for a console QCoreApplication and when no application object
    // exists. The font database needs a QGuiApplication, so it must not be asked then.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (!EnsureCodeFont())
        QPGlobals::codefont = QStringLiteral("System");
}

}  // namespace

void EnsureCodeColors() {
    using namespace QPGlobals;
    struct Component {
        int* value;
        int reset;
    };
    // The order of the rows decides which component is put right: with ckeyred at 300 and
    // cattgreen at -1, ckeyred becomes 0 and cattgreen stays -1.
    const Component components[] = {
        {&ckeyred, 0},   {&ckeygreen, 0}, {&ckeyblue, 204}, {&cattred, 0},
        {&cattgreen, 153}, {&cattblue, 0}, {&cvalred, 153}, {&cvalgreen, 0},
        {&cvalblue, 102}, {&ccmtred, 153}, {&ccmtgreen, 51}, {&ccmtblue, 0},
    };
    for (const Component& c : components) {
        if (*c.value < 0 || *c.value > 255) {
            *c.value = c.reset;
            return;
        }
    }
}

// --- Preferences file --------------------------------------------------------

void SetDefaultPrefs(bool save) {
    using namespace QPGlobals;
    // The assignments go to the variables in QPGlobals, and nothing reaches the disk unless save
    // is true. LoadPrefs depends on this: it passes false, so a file it could not use is left for
    // the user as it was.
    qpsavewin = 1;
    wintop = 100;
    winleft = 30;
    winwidth = 620;
    winheight = 450;
    wsplitleft = 200;
    wsplitright = 240;
    ckeyred = 0, ckeygreen = 0, ckeyblue = 204;
    cattred = 130, cattgreen = 0, cattblue = 130;
    cvalred = 0, cvalgreen = 153, cvalblue = 0;
    ccmtred = 153, ccmtgreen = 51, ccmtblue = 0;
    codetenc = QStringLiteral("UTF-8");
    codeplat = 0;
    codefont = QStringLiteral("Verdana");
    keepInstalledCodeFont();
    codesize = 11;
    qppubset = 1;
    pubomitdot = 1;
    pubomitus = 1;
    pubomitcvs = 1;
    defcedit = QStringLiteral("Quillpath Code Editor");
    defhfext = QStringLiteral(".html");
    if (save)
        SavePrefsFile();
}

QByteArray PrefsFileText() {
    using namespace QPGlobals;
    // The corrected values go into locals and from there into the text; wintop and winheight are
    // not assigned here.
    const int top = GetCorrectTop(wintop);
    const int height = GetCorrectHeight(winheight);

    QStringList lines;
    auto integer = [&lines](const char* key, int value) {
        lines << QStringLiteral("<%1 nval=\"%2\"/>").arg(QLatin1String(key)).arg(value);
    };
    auto text = [&lines](const char* key, const QString& value) {
        // Both arguments go into one arg call, which fills the places in a single pass, so a value
        // that itself contains %1 or %2 is kept literally.
        lines << QStringLiteral("<%1 nval=\"%2\"/>").arg(QLatin1String(key), ConvertCharXML(value));
    };

    lines << QLatin1String(kDeclaration) << QStringLiteral("<preferences>");
    if (qpsavewin == 1) {
        integer("savewin", qpsavewin);
        integer("top", top);
        integer("left", winleft);
        integer("width", winwidth);
        integer("height", height);
        integer("splitleft", wsplitleft);
        integer("splitright", wsplitright);
    } else {
        // With saving of the window off, fixed numbers are written instead of the present
        // geometry, so the file holds top 100, left 30 and 620 by 450 whatever the window was
        // like.
        integer("savewin", 0);
        integer("top", 100);
        integer("left", 30);
        integer("width", 620);
        integer("height", 450);
        integer("splitleft", 200);
        integer("splitright", 240);
    }
    integer("keyred", ckeyred);
    integer("keygreen", ckeygreen);
    integer("keyblue", ckeyblue);
    integer("attred", cattred);
    integer("attgreen", cattgreen);
    integer("attblue", cattblue);
    integer("valred", cvalred);
    integer("valgreen", cvalgreen);
    integer("valblue", cvalblue);
    integer("cmtred", ccmtred);
    integer("cmtgreen", ccmtgreen);
    integer("cmtblue", ccmtblue);
    text("codenc", codetenc);
    integer("codeos", codeplat);
    text("codefnt", codefont);
    integer("codesz", codesize);
    integer("pubsettings", qppubset);
    integer("omitdot", pubomitdot);
    integer("omitus", pubomitus);
    integer("omitcvs", pubomitcvs);
    text("defeditor", defcedit);
    text("defhfe", defhfext);
    lines << QStringLiteral("</preferences>");
    return lines.join(QLatin1Char('\n')).toUtf8();
}

void SavePrefsFile() {
    QByteArray text;
    try {
        // The text is built before the file is touched, so an error here leaves the old file
        // whole.
        text = PrefsFileText();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(kHeadline, reportTo() + ". SavePrefsFile Error: " +
                                               QString::fromUtf8(e.what()));
        return;
    }
    writePrefsFolderFile(kPrefsFileName, QStringLiteral("SavePrefsFile"), text);
}

void LoadPrefs(const QString& file) {
    using namespace QPGlobals;
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            SetDefaultPrefs(false);
            return;
        }
        const QByteArray content = in.readAll();
        in.close();

        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(content.constData(), static_cast<size_t>(content.size()));
        if (!parsed) {
            SetDefaultPrefs(false);
            AlertWarning(kHeadline, reportTo() + ". LoadPrefs XML Error: " +
                                        QString::fromUtf8(parsed.description()));
            return;
        }
        // If this element is missing, root is a null node. Looking up children in it is allowed
        // and finds none, so each key below takes its fallback.
        const pugi::xml_node root = doc.child("preferences");

        // In reading order; `top` comes before `height`, whose limit uses it.
        const IntKey integers[] = {
            {"savewin", &qpsavewin, 1},     {"top", &wintop, 100},
            {"left", &winleft, 30},         {"width", &winwidth, 620},
            {"height", &winheight, 400},    {"splitleft", &wsplitleft, 194},
            {"splitright", &wsplitright, 240}, {"keyred", &ckeyred, 0},
            {"keygreen", &ckeygreen, 0},    {"keyblue", &ckeyblue, 204},
            {"cmtred", &ccmtred, 153},      {"cmtgreen", &ccmtgreen, 51},
            {"cmtblue", &ccmtblue, 0},      {"codeos", &codeplat, 0},
            {"codesz", &codesize, 11},      {"pubsettings", &qppubset, 1},
            {"omitdot", &pubomitdot, 1},    {"omitus", &pubomitus, 1},
            {"omitcvs", &pubomitcvs, 1},    {"attred", &cattred, 130},
            {"attgreen", &cattgreen, 0},    {"attblue", &cattblue, 130},
            {"valred", &cvalred, 0},        {"valgreen", &cvalgreen, 153},
            {"valblue", &cvalblue, 0},
        };
        for (const IntKey& k : integers) {
            const pugi::xml_node node = root.child(k.key);
            if (!node) {
                *k.value = k.fallback;
                continue;
            }
            // An element without nval yields an empty string here, which readInteger turns into 0;
            // the fallback is for a missing element alone.
            int value = readInteger(node.attribute("nval").value());
            if (k.value == &wintop)
                value = GetCorrectTop(value);
            else if (k.value == &winheight)
                value = GetCorrectHeight(value);
            *k.value = value;
        }

        const TextKey texts[] = {
            {"codenc", &codetenc, "UTF-8"},
            {"codefnt", &codefont, "Verdana"},
            {"defeditor", &defcedit, "Quillpath Code Editor"},
            {"defhfe", &defhfext, ".html"},
        };
        for (const TextKey& k : texts) {
            // A present element with an empty or missing nval gives empty text, not the fallback.
            const pugi::xml_node node = root.child(k.key);
            *k.value = node ? QString::fromUtf8(node.attribute("nval").value())
                            : QString::fromUtf8(k.fallback);
        }

        // The checks work on the variables in QPGlobals, so they have to wait until both tables
        // are stored.
        EnsureCodeColors();
        keepInstalledCodeFont();
        EnsureCodeSize();
    } catch (const std::exception&) {
        // Replaces whatever was already stored, so the settings do not end up half from the file.
        SetDefaultPrefs(false);
    }
}

// --- Lists -------------------------------------------------------------------

QByteArray EmptyRecentList() {
    return emptyList("recent");
}

QByteArray EmptyEditorsList() {
    return emptyList("editors");
}

QByteArray EmptyViewersList() {
    return emptyList("viewers");
}

void UpdateRecentList(const QString& projectFile) {
    try {
        // Makes the path absolute and removes dots and doubled slashes, so /work/a/../b.qp is
        // compared and stored as /work/b.qp.
        const QString path = QDir::cleanPath(QFileInfo(projectFile).absoluteFilePath());
        const QString name = QFileInfo(path).fileName();
        // Paths are compared exactly: Linux file systems tell letter case apart.
        for (qsizetype i = 0; i < recentproj.size(); ++i)
            if (recentproj.at(i) == path && recentname.value(i) == name)
                return;

        // A project already listed has returned above, with its place and the file unchanged. Path
        // and name go in together to keep the two lists at matching indexes.
        recentproj.prepend(path);
        recentname.prepend(name);

        QByteArray text = QByteArray(kDeclaration) + "<recent>";
        // At most ten entries are written: 12 in memory give a last index of 9, and 3 give 2. The
        // lists in memory are not shortened, so they can hold more than the file.
        const qsizetype last = std::min<qsizetype>(recentproj.size() - 1, 9);
        for (qsizetype i = 0; i <= last; ++i) {
            if (recentproj.at(i).isEmpty())
                continue;
            text += "<proj>" + QPGlobals::SaveFileRef(recentproj.at(i)).toUtf8() + "</proj>";
        }
        text += "</recent>";
        SaveRecentList(text);
        rebuildRecentMenu();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(kHeadline, reportTo() + ". UpdateRecentList Error: " +
                                               QString::fromUtf8(e.what()));
    }
}

void ClearRecentList() {
    try {
        const int answer = QPGlobals::AlertChoice(
            QStringLiteral("Are you sure you want to clear the Open Recent list?"),
            QStringLiteral("If cleared, your Open Recent list will be reset."),
            QPGlobals::StyleDelete);
        if (answer != 1)
            return;
        // A missing folder is reported by the writer but does not throw, so the lists in memory
        // are cleared even then.
        SaveRecentList(EmptyRecentList());
        recentname.clear();
        recentproj.clear();
        rebuildRecentMenu();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(kHeadline, reportTo() + ". ClearRecentList Error: " +
                                               QString::fromUtf8(e.what()));
    }
}

void UpdateEditorList() {
    SaveEditorList(applicationList("editors", editordict));
}

void UpdateViewerList() {
    SaveViewerList(applicationList("viewers", previewdict));
}

void SaveRecentList(const QByteArray& text) {
    writePrefsFolderFile(kRecentFileName, QStringLiteral("SaveRecentList"), text);
}

void SaveEditorList(const QByteArray& text) {
    writePrefsFolderFile(kEditorsFileName, QStringLiteral("SaveEditorList"), text);
}

void SaveViewerList(const QByteArray& text) {
    writePrefsFolderFile(kViewersFileName, QStringLiteral("SaveViewerList"), text);
}

void LoadRecent(const QString& file) {
    try {
        pugi::xml_document doc;
        if (!readListFile(file, QStringLiteral("The Recent Projects List XML file could not be read."),
                          doc)) {
            return;
        }
        // The file lists the newest project first, so appending keeps that order, whereas
        // UpdateRecentList prepends. Entries already in the lists stay in front.
        for (pugi::xml_node proj : doc.child("recent").children("proj")) {
            const QString path = QPGlobals::LoadFileRef(proj);
            if (path.isEmpty())
                continue;
            recentproj.append(path);
            recentname.append(QFileInfo(path).fileName());
        }
        rebuildRecentMenu();
    } catch (const std::exception&) {
        // Entries loaded so far stay; the file is left as it is.
    }
}

void LoadEditors(const QString& file) {
    loadApplications(file, "editors", QStringLiteral("The Editors List XML file could not be read."),
                     editordict);
}

void LoadViewers(const QString& file) {
    loadApplications(file, "viewers", QStringLiteral("The Viewers List XML file could not be read."),
                     previewdict);
}

QString ApplicationDisplayName(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            bool inEntry = false;
            while (!in.atEnd()) {
                const QString line = in.readLine().trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    // Other groups, such as desktop actions, may have a Name of their own; entries
                    // count just while the main group is open.
                    inEntry = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                // Translated names such as Name[de]= do not match, so the untranslated one is
                // taken.
                if (inEntry && line.startsWith(QLatin1String("Name="))) {
                    const QString name = line.mid(5).trimmed();
                    if (!name.isEmpty())
                        return name;
                }
            }
        }
        // Reached when the file cannot be opened or has no usable name: org.tool.Edit.desktop
        // gives org.tool.Edit.
        return info.completeBaseName();
    }
    return info.fileName();
}

// --- Start-up ----------------------------------------------------------------

void SetPrefsFolder() {
    // Without a usable base folder prefsqpdir keeps its value, which is empty at program start,
    // and StartupPrefs then runs on the defaults.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The XDG base folder is created when missing; only one that cannot be
    // created counts as none.
    if (base.isEmpty() || !QDir().mkpath(base))
        return;
    const QString folder = QDir(base).filePath(QStringLiteral("Quillpath"));
    // A folder exists only after an accepted agreement (one of an earlier
    // version, which recorded no answer, counts as accepted).
    if (QFileInfo::exists(folder)) {
        prefsqpdir = folder;
        return;
    }
    // Nothing is made before the answer, so a declined start asks again.
    const bool agreed = CoreHooks::AgreeWin ? CoreHooks::AgreeWin() : true;
    if (!agreed)
        throw AgreementDeclined();
    QDir().mkdir(folder);
    prefsqpdir = folder;
    // Only an acceptance is recorded.
    QPGlobals::writeFileAtomic(QDir(folder).filePath(kAgreementFileName), QByteArrayLiteral("accepted\n"));
}

void StartupPrefs() {
    try {
        // loadApplications merges into the dictionaries, so a second start-up run would otherwise
        // keep old entries.
        editordict.clear();
        previewdict.clear();
        if (!folderExists(prefsqpdir)) {
            SetDefaultPrefs(false);
            return;
        }
        // Each file is handled on its own: one that exists is loaded and one that is missing is
        // created, so after a first run without errors all four are there.
        if (childExists(kRecentFileName))
            LoadRecent(childPath(kRecentFileName));
        else
            SaveRecentList(EmptyRecentList());

        if (childExists(kEditorsFileName))
            LoadEditors(childPath(kEditorsFileName));
        else
            SaveEditorList(EmptyEditorsList());

        if (childExists(kViewersFileName))
            LoadViewers(childPath(kViewersFileName));
        else
            SaveViewerList(EmptyViewersList());

        if (childExists(kPrefsFileName))
            LoadPrefs(childPath(kPrefsFileName));
        else
            SetDefaultPrefs(true);
    } catch (const std::exception&) {
        SetDefaultPrefs(false);
    }
}

void ResetAll() {
    // With prefsqpdir empty, childExists finds nothing and writePrefsFolderFile refuses to write
    // until SetPrefsFolder has run again. The settings in QPGlobals are not touched.
    prefsqpdir.clear();
    recentproj.clear();
    recentname.clear();
    editordict.clear();
    previewdict.clear();
}

}  // namespace XMLGlobals
