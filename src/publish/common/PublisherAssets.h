#pragma once

#include <QList>
#include <QString>

// The tab-label presets of the publisher windows' language menu.
struct TabPreset {
    QString language, contents, index, search;
};
const QList<TabPreset>& tabPresets();

// Which pictures a logo or icon picker accepts.
enum class LogoKinds { JpegOrGif, GifOnly };

// Reads a logo image's size in pixels; false (width and height unchanged)
// when the file is not a readable picture of the accepted kinds, judged by
// its content.
bool readLogoSize(const QString& path, int& width, int& height, LogoKinds kinds = LogoKinds::JpegOrGif);
