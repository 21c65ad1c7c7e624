#pragma once

// The time bound of a speed test. The sanitizer build is unoptimised and
// checks every access, so the same work takes about ten times as long there;
// a bound still far below what the slow algorithm takes either way.
constexpr int speedBoundMs(int ms) {
#if defined(__SANITIZE_ADDRESS__)
    return ms * 10;
#else
    return ms;
#endif
}
