// Shared by the fuzz targets that write pages back: whether bytes read as a
// text in a page's set, strictly, or after a mark with flaws read as U+FFFD
// (as the page reader reads them).
#pragma once

#include "core/PageCharSet.h"
#include "core/TextEncoding.h"

#include <QString>
#include <unicode/ucnv.h>

inline bool readsAs(const PageCharSet& set, const QByteArray& bytes, const QString& text) {
    if (!set.byteOrderMark) {
        const auto read = QPGlobals::DecodeIcuText(set.icuName, bytes);
        return read && *read == text;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(set.icuName.toLatin1().constData(), &status);
    if (U_FAILURE(status))
        return false;
    QString read(bytes.size() + 2, Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(read.data());
    const char* source = bytes.constData();
    ucnv_toUnicode(cnv, &target, target + read.size(), &source, source + bytes.size(), nullptr,
                   true, &status);
    ucnv_close(cnv);
    if (U_FAILURE(status))
        return false;
    read.truncate(target - reinterpret_cast<UChar*>(read.data()));
    return read.startsWith(QChar(0xFEFF)) && QStringView(read).mid(1) == text;
}
