// Shared by the fuzz targets that write pages back: whether bytes read as a
// text in a page's set, flaws read as the page reader reads them.
#pragma once

#include "core/PageCharSet.h"
#include "core/TextEncoding.h"

#include <QString>
#include <optional>

inline bool readsAs(const PageCharSet& set, const QByteArray& bytes, const QString& text) {
    const std::optional<QPGlobals::TextCodec> codec = QPGlobals::TextCodec::open(set.icuName);
    const auto read = codec ? codec->decodeFlawed(bytes) : std::nullopt;
    if (!read)
        return false;
    if (!set.byteOrderMark)
        return read->text == text;
    return read->text.startsWith(QChar(0xFEFF)) && QStringView(read->text).mid(1) == text;
}
