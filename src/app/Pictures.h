#pragma once

// The named pictures are a shared service below the windows and the editor.
#include "core/Pictures.h"
