#include "core/CopyTree.h"

QString CopyReport::message() const { return {}; }
CopyReport copyTree(const QString&, const QString&, const CopyOptions&) { return {}; }
CopyError::CopyError(CopyReport report)
    : QPError(report.message()), m_report(std::move(report)) {}
