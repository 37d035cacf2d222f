/*
 * Writes the CSV described in token_log.h through a PendingFile. The constructor writes the header
 * row of token numbers, and each row() call appends one line, iterating Aircraft::tokens() just as
 * the header does. finish() commits the file.
 */
#include "token_log.h"

#include <cstdio>
#include <stdexcept>

namespace gaugehost {

TokenLog::TokenLog(const std::string& path) : file_(path, "the token log")
{
    std::FILE* out = file_.stream();
    std::fputs("time", out);
    for (uint32_t t : Aircraft::tokens()) std::fprintf(out, ",%u", t);
    std::fputc('\n', out);
}

void TokenLog::row(double host_time, const Aircraft& aircraft)
{
    std::FILE* out = file_.stream();
    std::fprintf(out, "%.4f", host_time);
    for (uint32_t t : Aircraft::tokens()) {
        const TokenInfo* info = token_info(t);
        const double v = aircraft.value(t);
        // An enumerated token is truncated to int32, so 3.0 prints as 3. Every other token keeps
        // nine significant digits.
        if (info && info->enumerated)
            std::fprintf(out, ",%d", int32_t(v));
        else
            std::fprintf(out, ",%.9g", v);
    }
    std::fputc('\n', out);
}

void TokenLog::finish()
{
    file_.commit();
}

}  // namespace gaugehost
