/*
 * Gives the rest of the program icon names and icons, tooltips, a bar colour and the version text.
 * A list icon takes two steps: the path becomes a picture name, which then goes through the
 * NamedPicture hook, while a path without such a name gets the system's icon. Beyond constant
 * tables and one icon provider nothing is kept between calls, so the order of calls does not
 * matter.
 */
#include "core/SystemHelpers.h"

#include "core/AppVersion.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QToolTip>

namespace QPGlobals {

QString GetIconName(int number) {
    static const char* const names[] = {"iconnote",    "icontodo",       "icontest",
                                        "iconfeature", "iconbug",        "iconlimitation",
                                        "iconhtml",    "iconurl",        "iconhistory"};
    // The table counts from 0: number 1 gives "iconnote", 9 gives "iconhistory", while 0 and 10 go
    // on to the folder.
    if (number >= 1 && number <= 9)
        return QLatin1String(names[number - 1]);
    return RunningLeopard() ? QStringLiteral("iconfolderleop") : QStringLiteral("iconfolder");
}

QString GetListIcon(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("iconbadfile");
    static const std::pair<const char*, const char*> extensions[] = {
        {".htm", "docsource"}, {".txt", "docwhite"}, {".css", "doccss"},
        {".js", "docjs"},      {".xml", "docxml"},   {".rtf", "docrtf"},
    };
    // The match may lie anywhere in these six characters: "page.html" leaves "e.html", which holds
    // ".htm".
    const QString tail = QFileInfo(path).fileName().right(6);
    for (const auto& [text, picture] : extensions) {
        if (tail.contains(QLatin1String(text), Qt::CaseInsensitive))
            return QLatin1String(picture);
    }
    return {};
}

QIcon GetListIconPicture(const QString& path) {
    const QString name = GetListIcon(path);
    // With a name but no loader connected the icon is null; the system's icon is not tried.
    if (!name.isEmpty())
        return NamedPicture ? NamedPicture(name) : QIcon();
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

bool RunningTiger() {
    return true;
}

bool RunningLeopard() {
    return true;
}

bool RunningSnowLeopard() {
    return true;
}

void HelpTagMacShow(int x, int y, const QString& text) {
    if (text.isEmpty())
        return;
    QToolTip::showText(QPoint(x, y), text);
}

void HelpTagMacHide() {
    QToolTip::hideText();
}

QColor BarOutlineColor(const QColor& bevel) {
    // A red of 240 would become 265 and is held at 255.
    return QColor(qMin(bevel.red() + 25, 255), qMin(bevel.green() + 25, 255),
                  qMin(bevel.blue() + 25, 255));
}

QColor BarOutlineColor() {
    // Without a QGuiApplication a default palette is used.
    const QPalette palette =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                      : QPalette();
    return BarOutlineColor(palette.color(QPalette::Dark));
}

QString GetAppVersion(int major, int minor, int bug, int stage, int nonRelease) {
    QString text = QString::number(major) + QLatin1Char('.') + QString::number(minor);
    // Version 2, 1, 0 at stage 2 with 5 gives "2.1b5".
    if (bug != 0)
        text += QLatin1Char('.') + QString::number(bug);
    switch (stage) {
    case 0: text += QLatin1Char('d') + QString::number(nonRelease); break;
    case 1: text += QLatin1Char('a') + QString::number(nonRelease); break;
    case 2: text += QLatin1Char('b') + QString::number(nonRelease); break;
    default: break;
    }
    return text;
}

QString GetAppVersion() {
    return GetAppVersion(AppVersion::MajorVersion, AppVersion::MinorVersion,
                         AppVersion::BugVersion, AppVersion::StageCode,
                         AppVersion::NonReleaseVersion);
}

}  // namespace QPGlobals
