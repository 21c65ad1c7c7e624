/*
 * Carries out file chores for the rest of the program: copying through copyTree, starting
 * applications on a file, comparing paths, and wording sizes and times. To open a file with a
 * desktop entry, the entry is read, its Exec value is split into arguments and the result is
 * started directly by QProcess. RaiseOpenFileLimit saves the earlier soft limit in
 * startingFileLimit, and StartWithStartingFileLimit puts it back for the length of one start.
 * OpenFileWithApp and OpenUrlExternally both go through the latter.
 */
#include "core/FileHelpers.h"

#include "core/CopyTree.h"
#include "core/LargePages.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <algorithm>
#include <QFile>
#include <cstring>
#include <cerrno>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <charconv>
#include <optional>

namespace {

// Desktop-entry string escapes (\s \n \t \r \\).
QString unescapeDesktopValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and stays as it is.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            switch (n.unicode()) {
            case 's': out += QLatin1Char(' '); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            default: out += n;  // "\\" and anything else
            }
        } else {
            out += c;
        }
    }
    return out;
}

struct DesktopEntry {
    QString name;
    QString exec;
};

// A file that cannot be opened, or that has no Exec line, gives an empty exec, which
// OpenFileWithApp turns into its warning.
DesktopEntry readDesktopEntry(const QString& path) {
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the main group counts: other groups, such as those of extra actions, can hold
            // Name and Exec keys that would overwrite these.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeDesktopValue(line.mid(eq + 1).trimmed());
        // Keys are compared whole, so a translated "Name[de]" is passed over.
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Name"))
            entry.name = value;
    }
    return entry;
}

// Splits an Exec= value into arguments (double quotes group, backslash
// escapes inside them) and replaces the field codes.
QStringList execArguments(const DesktopEntry& entry, const QString& desktopFile,
                          const QString& file) {
    // The text is split before the field codes are replaced, so a file path with spaces stays one
    // argument.
    QStringList tokens;
    QString current;
    bool inToken = false;
    bool quoted = false;
    const QString& exec = entry.exec;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set by the quote itself, so "" yields an empty argument instead of vanishing.
            inToken = true;
        } else if (c.isSpace()) {
            if (inToken)
                tokens << current;
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken)
        tokens << current;

    bool fileGiven = false;
    QStringList args;
    for (const QString& token : tokens) {
        QString arg;
        for (qsizetype i = 0; i < token.size(); ++i) {
            const QChar c = token.at(i);
            // A "%" at the end of a token has no code after it and is kept as text.
            if (c != QLatin1Char('%') || i + 1 >= token.size()) {
                arg += c;
                continue;
            }
            const QChar code = token.at(++i);
            switch (code.unicode()) {
            case '%': arg += QLatin1Char('%'); break;
            case 'f': case 'F': arg += file; fileGiven = true; break;
            case 'u': case 'U':
                arg += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
                fileGiven = true;
                break;
            case 'c': arg += entry.name; break;
            case 'k': arg += desktopFile; break;
            default: break;  // %i and the deprecated codes expand to nothing
            }
        }
        // A field code standing alone that expands to nothing is no argument.
        if (!(arg.isEmpty() && token.size() == 2 && token.startsWith(QLatin1Char('%'))))
            args << arg;
    }
    // An Exec line without a file code still gets the file, as its last argument.
    if (!fileGiven)
        args << file;
    return args;
}

}  // namespace

namespace QPGlobals {

void CopyFileFolder(const QString& item, const QString& destFolder) {
    CopyReport report = copyTree(item, destFolder);
    if (!report.ok())
        throw CopyError(std::move(report));
}

void CopyPubFileFolder(const QString& item, const QString& destFolder) {
    CopyReport report = copyTree(item, destFolder, publishOmissions());
    if (!report.ok())
        throw CopyError(std::move(report));
}

void OpenFileWithApp(const QString& app, const QString& file, QWidget*) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        throw QPError(QStringLiteral("The file to open does not exist: ") + file);
    // Absolute, so that it does not depend on the working folder of the started program and %u
    // yields a full file address.
    const QString path = QFileInfo(file).absoluteFilePath();
    QString program;
    QStringList args;
    const QFileInfo appInfo(app);
    if (app.endsWith(QLatin1String(".desktop")) && appInfo.isFile()) {
        const DesktopEntry entry = readDesktopEntry(app);
        args = execArguments(entry, app, path);
        // An Exec of just "%f" leaves the file alone in args; the size test keeps that file from
        // being started as the program.
        if (!entry.exec.isEmpty() && args.size() > 1) {
            program = args.takeFirst();
        } else {
            args.clear();
        }
    } else if (appInfo.isFile() && appInfo.isExecutable()) {
        program = appInfo.absoluteFilePath();
        args << path;
    }
    // program is still empty when the choice above was unusable, and then nothing is started.
    if (program.isEmpty() ||
        !StartWithStartingFileLimit([&] { return QProcess::startDetached(program, args); })) {
        AlertWarning(
            QStringLiteral("The selected file could not be opened in the requested application."),
            QStringLiteral("Make sure the requested application is still installed and accessible."));
    }
}

QString CalcFileSize(qint32 bytes) {
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    const bool mega = bytes >= 1000000;
    const double quotient = double(bytes) / (mega ? 1000000.0 : 1000.0);
    char buffer[64];
    // to_chars writes the shortest digits that read back as the same number, ignores the locale
    // and adds no final zero byte, hence the length taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, quotient,
                                      std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // 1999 gives 1.999 and so "1 KB"; 1234567 gives "1.23 MB". Short fractions stay short: 1500000
    // gives "1.5 MB", and 1000000 has no point at all and gives "1 MB".
    if (point >= 0)
        text.truncate(mega ? qMin(text.size(), point + 3) : point);
    return text + (mega ? QStringLiteral(" MB") : QStringLiteral(" KB"));
}

QString GetTimeStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss"));
}

bool SameSourceFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a missing file; without the test, two different missing files
    // would count as the same.
    return !canonical.isEmpty() && QFileInfo(b).canonicalFilePath() == canonical;
}

bool IsSrcFileOpen(const QString& path) {
    if (!OpenCodeWindowFiles || path.isEmpty())
        return false;
    const QStringList files = OpenCodeWindowFiles();
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& docfile) { return SameSourceFile(path, docfile); });
}

}  // namespace QPGlobals

namespace {

// The soft limit of open files before it was raised; unset while it is not.
std::optional<rlim_t>& startingFileLimit() {
    static std::optional<rlim_t> limit;
    return limit;
}

}  // namespace

void QPGlobals::RaiseOpenFileLimit() {
    struct rlimit limit {};
    // Lifting the soft limit as far as the hard one needs no privilege. The old value is saved
    // only once the change has succeeded, and a second call finds both limits equal and leaves the
    // saved value alone.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            startingFileLimit() = before;
    }
}

bool QPGlobals::StartWithStartingFileLimit(const std::function<bool()>& start) {
    struct rlimit raised {};
    const std::optional<rlim_t> starting = startingFileLimit();
    bool lowered = false;
    // When the limit was not raised, or is already no higher than the saved one, start simply
    // runs.
    if (starting && ::getrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur > *starting) {
        struct rlimit limit = raised;
        // Only the soft limit goes down, since an ordinary process could not raise a lowered hard
        // limit again. The limit belongs to the whole process, so other threads are held to it
        // until start returns; files already open stay open.
        limit.rlim_cur = *starting;
        lowered = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    const bool started = start();
    if (lowered)
        ::setrlimit(RLIMIT_NOFILE, &raised);
    return started;
}

bool QPGlobals::OpenUrlExternally(const QUrl& url) {
    return StartWithStartingFileLimit([&] { return QDesktopServices::openUrl(url); });
}
