/*
 * Builds the generic HTML shell and writes it in a chosen character set; titleFits lets the caller
 * test the title before writeShell, which throws on failure.
 */
#include "authoring/NewPage.h"

#include "core/TextEncoding.h"

namespace NewPage {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const QStringList& charSets() {
    static const QStringList sets = {
        QStringLiteral("ISO-8859-1"), QStringLiteral("Shift_JIS"), QStringLiteral("ISO-2022-JP"),
        QStringLiteral("EUC-JP"),     QStringLiteral("Big5"),      QStringLiteral("UTF-8"),
        QStringLiteral("UTF-16"),
    };
    return sets;
}

QString shellText(const QString& charset, const QString& title) {
    const QStringList lines = {
        QStringLiteral("<html>"),
        QStringLiteral("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
            charset + QStringLiteral("\">"),
        QStringLiteral("<title>") + title + QStringLiteral("</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QString(),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    return lines.join(QLatin1Char('\n'));
}

// Trying the title alone is enough for the offered sets: the rest of the shell is ASCII.
bool titleFits(const QString& charset, const QString& title) {
    return QPGlobals::CharSetTextEncoding(charset, title).ok;
}

// The set named in the meta tag is also the one used to encode the bytes, so the two agree.
void writeShell(const QString& file, const QString& charset, const QString& title) {
    QPGlobals::WriteCharSetTextFile(file, charset, shellText(charset, title),
                                    QPGlobals::WriteMode::Atomic);
}

}  // namespace NewPage
