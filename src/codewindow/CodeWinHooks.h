#pragma once

#include <functional>

class CodeWin;

// Seams the code window calls into other parts of the program; connected
// where the program starts. Empty: the command says it is not available.
namespace CodeWinHooks {
// Opens the special-characters palette for the window.
inline std::function<void(CodeWin&)> SpecialCharacters;
}  // namespace CodeWinHooks
