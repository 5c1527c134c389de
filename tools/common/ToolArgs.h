// Command-line helpers shared by the tools.
#pragma once

// A finite number in the C locale, the whole argument and nothing else: an optional sign (one),
// digits, a decimal point and an exponent. NaN, infinities and trailing text are refused.
bool ParseNumber(const char* pszText, double* pdValue);

// A number in the C locale read with strtod, the whole argument: *pbFinite tells a number that is
// not finite (NaN, infinity, or beyond the double range) from one that is. False for anything
// that is not a number (empty, blanks, trailing text).
bool ReadCNumber(const char* pszText, double* pdValue, bool* pbFinite);

// A whole argument that is a decimal int (strtol in the C locale, which has no grouping).
bool ReadInt(const char* pszText, int* pnValue);

// Walks argv once, front to back: the parser reads the current argument, then takes the values
// that follow it.
class CArgCursor {
public:
    CArgCursor(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    // Moves to the next argument; false after the last one.
    bool Advance() { return ++m_i < m_argc; }
    const char* Current() const { return m_argv[m_i]; }
    bool HasNext() const { return m_i + 1 < m_argc; }
    // The argument after the current one without taking it; nullptr at the end.
    const char* PeekNext() const { return HasNext() ? m_argv[m_i + 1] : nullptr; }
    // Takes the argument after the current one (it becomes the current one); nullptr at the end.
    const char* TakeNext() { return HasNext() ? m_argv[++m_i] : nullptr; }

private:
    int m_argc;
    char** m_argv;
    int m_i = 0;
};
