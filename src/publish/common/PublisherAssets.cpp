/*
 * Provides the fixed table of tab labels by language and measures logo pictures. The table is
 * built on first use and shared by all callers.
 */
#include "publish/common/PublisherAssets.h"

#include <QImage>
#include <QImageReader>

const QList<TabPreset>& tabPresets() {
    static const QList<TabPreset> presets{
        {"English", "Contents", "Index", "Search"},
        {"Spanish", "Contenido", QString::fromUtf8("Índice"), QString::fromUtf8("Búsqueda")},
        {"French", "Contenu", "Index", "Recherche"},
        {"German", "Inhalt", "Index", "Suchen"},
        {"Italian", "Sommario", "Indice", "Ricerca"},
        {"Portuguese", QString::fromUtf8("Conteúdos"), QString::fromUtf8("Índice"), "Procura"},
        {"Dutch", "Inhoud", "Index", "Zoeken"},
        {"Japanese", QString::fromUtf8("コンテンツ"), QString::fromUtf8("索引 "), QString::fromUtf8("サーチ")},
        {"Swedish", QString::fromUtf8("Innehåll"), "Index", QString::fromUtf8("Sök")},
    };
    return presets;
}

bool readLogoSize(const QString& path, int& width, int& height, LogoKinds kinds) {
    QImageReader reader(path);
    // The file's name suffix is ignored, so a GIF named logo.jpg counts as a GIF and passes
    // GifOnly.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    const bool gif = format == "gif";
    const bool jpeg = format == "jpeg" || format == "jpg";
    // Other kinds are refused before the picture is decoded; a JPEG passes just when the caller
    // allows it.
    if (!gif && !(jpeg && kinds == LogoKinds::JpegOrGif))
        return false;
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // Written only after decoding succeeded, so a failed call keeps the caller's old size.
    width = image.width();
    height = image.height();
    return true;
}
