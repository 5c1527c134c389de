/*
 * Formats numbers and JSON strings for the tools' printed output, and routes framework messages
 * and traces to stderr. FormatNumber switches only the calling thread to the C locale around its
 * snprintf, so a decimal point is always '.'.
 */
#include "ToolText.h"

#include "framework/Services.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

std::string FormatNumber(double dValue, bool bJson) {
    if (bJson && !std::isfinite(dValue))
        return "null";
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // If newlocale fails, formatting falls back to the thread's current locale.
    locale_t old = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    char sz[40];
    // %.17g keeps enough digits to round-trip a double: 0.1 prints as 0.10000000000000001, where
    // %g gives 0.1.
    std::snprintf(sz, sizeof sz, bJson ? "%.17g" : "%g", dValue);
    if (cLocale) {
        uselocale(old);
        freelocale(cLocale);
    }
    return sz;
}

std::string JsonString(const std::string& str) {
    std::string strOut = "\"";
    // unsigned char keeps UTF-8 bytes (0x80 and up) non-negative, so they pass through unescaped.
    for (unsigned char ch : str) {
        if (ch == '"' || ch == '\\') {
            strOut += '\\';
            strOut += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\u%04x", ch);
            strOut += sz;
        } else {
            strOut += static_cast<char>(ch);
        }
    }
    return strOut + "\"";
}

void InstallToolSinks(const char* pszTool) {
    // Copied so the lambda does not depend on pszTool outliving this call.
    const std::string strTool = pszTool;
    SetMessageSink([strTool](const std::string& strText) {
        std::fprintf(stderr, "%s: message: %s\n", strTool.c_str(), strText.c_str());
    });
    if (std::getenv("MORROW_TRACE"))
        SetTraceSink([](const std::string& strLine) {
            // A newline is added only when the line lacks one.
            std::fprintf(stderr, "trace: %s%s", strLine.c_str(),
                         !strLine.empty() && strLine.back() == '\n' ? "" : "\n");
        });
    else
        SetTraceSink(TraceSink());
}
