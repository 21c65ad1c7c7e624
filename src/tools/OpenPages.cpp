#include "tools/ToolFiles.h"

OpenPages OpenPages::codeWindows() {
    return {};
}
