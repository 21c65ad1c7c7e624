#include "tools/ToolFiles.h"

#include <QFile>
#include <QSaveFile>

bool ToolFiles::skipped(const QFileInfo& item) {
    return item.fileName().startsWith(QLatin1Char('.')) || item.isSymLink();
}

ToolPage ToolFiles::read(const QString& path) {
    ToolPage page;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return page;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return page;
    PageRead read = PageCharSets::read(bytes);
    page.ok = true;
    page.set = read.set;
    page.text = std::move(read.text);
    return page;
}

ToolFiles::Written ToolFiles::write(const QString& path, const ToolPage& page, const QString& text,
                                    const OpenPages& pages) {
    const OpenPages::State state = pages.stateOf(path);
    if (state == OpenPages::State::Unsaved)
        return Written::Unsaved;
    PageEncoded encoded;
    try {
        encoded = PageCharSets::encode(page.set, text);
    } catch (const std::exception&) {
        return Written::Failed;
    }
    if (!encoded.ok)
        return Written::Unencodable;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded.bytes) != encoded.bytes.size() ||
        !file.commit())
        return Written::Failed;
    if (state == OpenPages::State::Saved && pages.reload)
        pages.reload(path, encoded.bytes);
    return Written::Done;
}
