// Text the tools print: numbers in the C locale, JSON strings, and where messages go.
#pragma once

#include <string>

// "%g" (or "%.17g" for JSON) in the C locale, whatever the process locale is; JSON has no NaN or
// infinity, so a value that is not finite is "null" there.
std::string FormatNumber(double dValue, bool bJson);

// The string quoted for JSON: quotes and backslashes escaped, control characters as \u00XX.
std::string JsonString(const std::string& str);

// One line "TOOL: message: TEXT" on stderr per message box; trace lines ("trace: ...") only when
// MORROW_TRACE is set.
void InstallToolSinks(const char* pszTool);
