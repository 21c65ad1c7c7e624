#pragma once

// The program's version, fixed when it is built. The build may pass the
// numbers of its project version as QP_VERSION_MAJOR/MINOR/BUG.
#ifndef QP_VERSION_MAJOR
#define QP_VERSION_MAJOR 1
#endif
#ifndef QP_VERSION_MINOR
#define QP_VERSION_MINOR 0
#endif
#ifndef QP_VERSION_BUG
#define QP_VERSION_BUG 0
#endif
// 0 development, 1 alpha, 2 beta, 3 final.
#ifndef QP_VERSION_STAGE
#define QP_VERSION_STAGE 3
#endif
#ifndef QP_VERSION_NONRELEASE
#define QP_VERSION_NONRELEASE 0
#endif

namespace AppVersion {
inline constexpr int MajorVersion = QP_VERSION_MAJOR;
inline constexpr int MinorVersion = QP_VERSION_MINOR;
inline constexpr int BugVersion = QP_VERSION_BUG;
inline constexpr int StageCode = QP_VERSION_STAGE;
inline constexpr int NonReleaseVersion = QP_VERSION_NONRELEASE;
}  // namespace AppVersion
