/*
 * Three readers of a whole argument: ParseNumber through locale-free from_chars, ReadCNumber
 * through strtod under a temporary C locale, and ReadInt through strtol. None of them takes
 * leading blanks or trailing text.
 */
#include "ToolArgs.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

bool ParseNumber(const char* pszText, double* pdValue) {
    const char* p = pszText;
    const char* pEnd = pszText + std::strlen(pszText);
    // from_chars refuses a plus, so one is stepped over here; "+-5" is then refused by the test
    // below.
    if (p != pEnd && *p == '+')
        ++p;
    // from_chars takes a leading minus itself, but never after a plus.
    if (p == pEnd || *p == '+' || (*p == '-' && pszText != p))
        return false;
    const std::from_chars_result result = std::from_chars(p, pEnd, *pdValue);
    // from_chars reads "inf" and "nan", so the isfinite test is what refuses them.
    return result.ec == std::errc() && result.ptr == pEnd && std::isfinite(*pdValue);
}

bool ReadCNumber(const char* pszText, double* pdValue, bool* pbFinite) {
    if (!*pszText || std::isspace(static_cast<unsigned char>(*pszText)))
        return false;
    // uselocale changes only this thread's locale, and it is restored before any return; if
    // newlocale fails, strtod runs in the current locale.
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t old = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    char* pEnd = nullptr;
    *pdValue = std::strtod(pszText, &pEnd);
    if (cLocale) {
        uselocale(old);
        freelocale(cLocale);
    }
    if (pEnd == pszText || *pEnd != '\0')
        return false;
    // An overflow gives HUGE_VAL, an infinity; an underflow a tiny finite value, which is kept.
    *pbFinite = std::isfinite(*pdValue);
    return true;
}

bool ReadInt(const char* pszText, int* pnValue) {
    if (!*pszText || std::isspace(static_cast<unsigned char>(*pszText)))
        return false;
    char* pEnd = nullptr;
    // strtol sets errno only on error, so errno is cleared first; long may be wider than int,
    // hence the range test below.
    errno = 0;
    const long nValue = std::strtol(pszText, &pEnd, 10);
    if (pEnd == pszText || *pEnd != '\0' || errno == ERANGE || nValue < INT_MIN || nValue > INT_MAX)
        return false;
    *pnValue = static_cast<int>(nValue);
    return true;
}
