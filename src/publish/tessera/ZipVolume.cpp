#include "publish/tessera/ZipVolume.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <zip.h>

ZipVolume::~ZipVolume() {
    if (m_zip)
        zip_discard(m_zip);
}

QString ZipVolume::lastError() const {
    return QString::fromUtf8(zip_strerror(m_zip));
}

bool ZipVolume::create(const QString& path, QString& error) {
    if (m_zip) {
        error = QStringLiteral("A volume is already open.");
        return false;
    }
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        error = QStringLiteral("An item named \"%1\" is already there.").arg(QFileInfo(path).fileName());
        return false;
    }
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    return true;
}

bool ZipVolume::addFolder(const QString& name, QString& error) {
    if (zip_dir_add(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) {
        error = lastError();
        return false;
    }
    return true;
}

bool ZipVolume::addFile(const QString& name, const QByteArray& bytes, QString& error) {
    // The source owns a copy, freed by libzip once the archive is written.
    void* data = bytes.isEmpty() ? nullptr : std::malloc(size_t(bytes.size()));
    if (!bytes.isEmpty()) {
        if (!data) {
            error = QStringLiteral("Not enough memory.");
            return false;
        }
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    }
    zip_source_t* source = zip_source_buffer(m_zip, data, zip_uint64_t(bytes.size()), 1);
    if (!source) {
        std::free(data);
        error = lastError();
        return false;
    }
    if (zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        error = lastError();
        return false;
    }
    return true;
}

bool ZipVolume::close(QString& error) {
    if (!m_zip) {
        error = QStringLiteral("The volume is not open.");
        return false;
    }
    if (zip_close(m_zip) < 0) {
        error = lastError();
        zip_discard(m_zip);
        m_zip = nullptr;
        return false;
    }
    m_zip = nullptr;
    return true;
}
