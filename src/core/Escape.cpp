#include "core/Escape.h"

QString htmlText(const QString& text) { return text; }
QString htmlAttr(const QString& text) { return text; }
QString jsString(const QString& text) { return text; }
QString xmlText(const QString& text) { return text; }
QString xmlAttr(const QString& text) { return text; }
QString urlPath(const QString& path) { return path; }
