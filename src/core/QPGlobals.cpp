/*
 * Implements the helpers behind the program-wide settings: two-button and three-button questions,
 * window placement, stored path references, preparing the support folders and the reset. Questions
 * and error boxes end in Prompts::current(), so a script installed there answers them without a
 * dialog. The geometry functions share one source for the usable screen area and do nothing when
 * it is null. SaveFileRef and LoadFileRef are a pair: what one encodes the other decodes, but
 * loading also demands that the item exists. SetAppSupport fills codepluginsdir and templatesdir,
 * which ResetAll empties again, so it has to run after a reset for them to hold folders.
 */
#include "core/QPGlobals.h"

#include "core/CopyTree.h"
#include "core/CoreHooks.h"
#include "core/FolderListing.h"
#include "core/Prompts.h"
#include "core/XMLGlobals.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>

namespace QPGlobals {
namespace {

// Leaves the button texts empty, which gives the single "OK" button, and drops the answer because
// there is nothing to choose.
void showAlert(Prompts::Alert::Icon icon, const QString& message, const QString& explanation) {
    Prompts::Alert alert;
    alert.icon = icon;
    alert.message = message;
    alert.explanation = explanation;
    Prompts::current().alert(alert);
}

// The usable area of the main screen; null when there is no screen.
QRect mainScreenArea() {
    // An installed hook decides alone, even when it returns a null area.
    if (CoreHooks::MainScreenArea)
        return CoreHooks::MainScreenArea();
    // Screens exist only under a GUI application. The cast also fails when there is no application
    // object at all, and the callers then leave their values unchanged.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// --- Message boxes -----------------------------------------------------------

void AlertNotice(const QString& message, const QString& explanation) {
    showAlert(Prompts::Alert::Icon::Note, message, explanation);
}

void AlertWarning(const QString& message, const QString& explanation) {
    showAlert(Prompts::Alert::Icon::Caution, message, explanation);
}

int AlertChoice(const QString& message, const QString& explanation, int style) {
    return AlertChoice(message, explanation, style, nullptr);
}

int AlertChoice(const QString& message, const QString& explanation, int style, QWidget* window) {
    struct Row {
        int style;
        const char* action;
        const char* cancel;
        const char* alternate;
        bool escapeIsAlternate;  // "No" goes on; the alternate answer changes nothing
    };
    // StyleSave is missing here on purpose of the lookup: it and any unknown number fall through
    // to the row below. A null alternate means the box has two buttons.
    static const Row rows[] = {
        {StyleDelete, "Delete", "Cancel", nullptr, false},
        {StyleRename, "Yes", "No", "Don't Rename", true},
        {StyleMove, "Yes", "No", "Don't Move", true},
        {StyleDeleteFile, "Yes", "No", "Don't Delete", true},
        {StyleChange, "Change", "Cancel", nullptr, false},
        {StyleRenameOnly, "Rename", "Cancel", nullptr, false},
        {StyleOverwrite, "Overwrite", "Cancel", "Rename", false},
    };
    static const Row other = {StyleSave, "Save", "Cancel", "Don't Save", false};

    const Row* row = &other;
    for (const Row& r : rows)
        if (r.style == style) {
            row = &r;
            break;
        }

    Prompts::Alert alert;
    // Compares addresses, not contents: the row pointer still points at the fallback only when no
    // style matched. Style 4 thus gives the caution icon, style 0 or 99 the note icon.
    alert.icon = row == &other ? Prompts::Alert::Icon::Note : Prompts::Alert::Icon::Caution;
    alert.action = QString::fromUtf8(row->action);
    alert.cancel = QString::fromUtf8(row->cancel);
    if (row->alternate)
        alert.alternate = QString::fromUtf8(row->alternate);
    alert.escapeIsAlternate = row->escapeIsAlternate;
    alert.message = message;
    alert.explanation = explanation;
    alert.window = window;
    const int pressed = Prompts::current().alert(alert);
    // An answer of 3 counts only for a style that has a third button; for StyleDelete it becomes
    // 0, like any other unexpected result.
    if (pressed == 1 || pressed == 2 || (pressed == 3 && row->alternate))
        return pressed;
    return 0;
}

// --- Window geometry -----------------------------------------------------------

int GetCorrectTop(int top) {
    const QRect area = mainScreenArea();
    if (area.isNull())
        return top;
    // With a usable top of 25 the minimum is 105, so a top of 90 becomes 105 and one of 300 stays.
    const int minimum = area.top() + 80;
    return top < minimum ? minimum : top;
}

int GetCorrectHeight(int height) {
    const QRect area = mainScreenArea();
    if (area.isNull())
        return height;
    // Computed in 64 bits so that an extreme stored wintop cannot overflow the subtraction. With
    // an area from 0 to a height of 1080 and wintop at 200, the limit is 880: a height of 1000
    // becomes 880, one of 600 stays.
    const long long limit = static_cast<long long>(area.top()) + area.height() - wintop;
    return limit < height ? static_cast<int>(limit) : height;
}

void KeepInsideScreen(QWidget* window) {
    const QRect area = mainScreenArea();
    if (!window || area.isEmpty())
        return;
    // The frame is known once the window has been shown; before, allow for a title bar.
    QMargins frame(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        // Each margin is the distance between the outer and inner edge on that side, so QRect's
        // right and bottom being one less than left plus width cancels out.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        // The minimum size is applied last and wins over the room, so a window with a large
        // minimum can remain bigger than the area.
        size = size.boundedTo(room).expandedTo(window->minimumSize());
        window->resize(size);
    }
    const QSize outer = size.grownBy(frame);
    QPoint at = window->pos();
    // Only a hidden window without an explicit position is centred; otherwise its present position
    // is the starting point.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved))
        at = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // The + 1 makes up for QRect::right() being the last pixel inside: for an area of 0 to 1919
    // and an outer width of 800 the largest x is 1120. The qMax keeps the upper bound from falling
    // below the lower one when the window is too wide, which then sits at the left edge.
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - outer.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - outer.height())));
    // Moves even to the same position when WA_Moved is unset, because move() sets that attribute
    // and so makes the position count as chosen.
    if (at != window->pos() || !window->testAttribute(Qt::WA_Moved))
        window->move(at);
}

// --- Saved file references -------------------------------------------------------

QString SaveFileRef(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return Base64Lines(absolute.toUtf8());
}

QString Base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    // 60 bytes encode to 80 characters, giving a line of 76 and one of 4. The break goes before
    // each later line, so the text never ends in one.
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        if (at > 0)
            lines += '\n';
        lines += encoded.mid(at, 76);
    }
    return QString::fromLatin1(lines);
}

QString LoadFileRef(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("Nil"))
        return {};
    QByteArray compact;
    for (QChar c : text) {
        // The line breaks put in by Base64Lines must go, since the strict decoding below rejects
        // characters outside the alphabet.
        if (c.isSpace())
            continue;
        // Checked before the cast to char, which would otherwise cut a wider character down to
        // some unrelated byte.
        if (c.unicode() > 0x7f)
            return {};
        compact += static_cast<char>(c.unicode());
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.contains('\0'))
        return {};
    const QString path = QString::fromUtf8(decoded.decoded);
    // Invalid UTF-8 is replaced while decoding, so encoding the path again gives different bytes
    // and the reference is refused.
    if (path.toUtf8() != decoded.decoded || !QDir::isAbsolutePath(path) ||
        !QFileInfo::exists(path)) {
        return {};
    }
    return path;
}

QString LoadFileRef(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    // A missing element or one without children yields a null node, whose type matches neither
    // kind.
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)
        return {};
    return LoadFileRef(QString::fromUtf8(first.value()));
}

// --- Application support folder ---------------------------------------------------

void SetAppSupport() {
    const QString headline =
        QStringLiteral("An error occurred when copying Quillpath files to required support directories.");
    const QString reportTo = QStringLiteral("Please report this SetAppSupport error to ") + supportcontact;
    try {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // The XDG base folder is created when missing; only one that cannot be
        // created counts as none.
        if (base.isEmpty() || !QDir().mkpath(base)) {
            AlertWarning(headline, "Error: Application support folder could not be found. " + reportTo);
            return;
        }
        if (!QFileInfo(base).isWritable()) {
            AlertWarning(headline, "Error: Application support folder is not writeable. " + reportTo);
            return;
        }
        const QString qpsupportdir = QDir(base).filePath(QStringLiteral("Quillpath"));
        if (!QFileInfo::exists(qpsupportdir))
            QDir().mkdir(qpsupportdir);
        // Checked after the mkdir, so this catches both a failed creation and a plain file of that
        // name.
        if (!QFileInfo(qpsupportdir).isDir()) {
            AlertWarning(headline, "Error: qpsupportdir=Nil - " + reportTo);
            return;
        }

        const QString resources =
            CoreHooks::ResourcesFolder ? CoreHooks::ResourcesFolder() : resourcesFolder();
        if (resources.isEmpty())
            throw QPError("The program's resources folder is not available.");

        struct Shipped {
            const char* name;
            const char* code;
            QString* value;
        };
        const Shipped folders[] = {
            {"Code Plugins", "cpsrc", &codepluginsdir},
            {"Page Templates", "ptsrc", &templatesdir},
        };
        // A folder the user already has is taken as it stands and never copied over. Otherwise the
        // shipped one is copied into the support folder, and if nothing arrives there the value
        // falls back to the shipped path.
        for (const Shipped& f : folders) {
            const QString name = QString::fromUtf8(f.name);
            const QString mine = QDir(qpsupportdir).filePath(name);
            if (QFileInfo::exists(mine)) {
                *f.value = mine;
                continue;
            }
            const QString shipped = QDir(resources).filePath(name);
            if (QFileInfo(shipped).isDir()) {
                // A copy that fails part-way leaves what it copied, and the
                // folder is used as it is; what was left out is reported.
                const CopyReport report = copyTree(shipped, qpsupportdir);
                if (!report.ok())
                    AlertWarning(headline,
                                 QStringLiteral("Error: %1 - These items could not be copied:\n")
                                         .arg(QLatin1String(f.code)) +
                                     report.message() + QLatin1Char('\n') + reportTo);
            } else {
                AlertWarning(headline, QStringLiteral("Error: %1=Nil - ").arg(QLatin1String(f.code)) +
                                           reportTo);
            }
            *f.value = QFileInfo::exists(mine) ? mine : shipped;
        }
    } catch (const std::exception&) {
        // Reached for missing resources, among others; a folder variable not yet assigned keeps
        // its earlier value.
        AlertWarning(headline, reportTo);
    }
}

// The support contact and the two web addresses are left alone, as their initial values are not
// empty.
void ResetAll() {
    qpsavewin = 0;
    wintop = winleft = winwidth = winheight = 0;
    wsplitleft = wsplitright = 0;
    ckeyred = ckeygreen = ckeyblue = 0;
    cattred = cattgreen = cattblue = 0;
    cvalred = cvalgreen = cvalblue = 0;
    ccmtred = ccmtgreen = ccmtblue = 0;
    codetenc.clear();
    codeplat = 0;
    codefont.clear();
    codesize = 0;
    qppubset = 0;
    pubomitdot = pubomitus = pubomitcvs = 0;
    defcedit.clear();
    defhfext.clear();

    mostrecentdir.clear();
    userpubdir.clear();
    PageSettings.clear();
    needtosave = false;
    pubfinsuccess = false;
    pubfintext1.clear();
    pubfintext2.clear();
    pubfinfolder.clear();
    origtoctext.clear();
    origsrctext.clear();
    // Releases only this reference; the definition lives on while another shared_ptr holds it.
    HTMLSyntaxDefinition.reset();
    codepluginsdir.clear();
    templatesdir.clear();

    XMLGlobals::ResetAll();
}

}  // namespace QPGlobals
