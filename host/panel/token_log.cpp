#include "token_log.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace gaugehost {

TokenLog::TokenLog(std::string path) : path_(std::move(path))
{
    const std::filesystem::path target(path_);
    temporary_ =
        (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".part"))
            .string();
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error(path_ + ": cannot write the token log");
    out_ << "time";
    for (uint32_t t : Aircraft::tokens()) out_ << ',' << t;
    out_ << '\n';
}

TokenLog::~TokenLog()
{
    if (out_.is_open()) {
        out_.close();
        std::remove(temporary_.c_str());
    }
}

void TokenLog::row(double host_time, const Aircraft& aircraft)
{
    char cell[64];
    std::snprintf(cell, sizeof cell, "%.4f", host_time);
    out_ << cell;
    for (uint32_t t : Aircraft::tokens()) {
        const TokenInfo* info = token_info(t);
        const double v = aircraft.value(t);
        if (info && info->enumerated)
            std::snprintf(cell, sizeof cell, ",%d", int32_t(v));
        else
            std::snprintf(cell, sizeof cell, ",%.9g", v);
        out_ << cell;
    }
    out_ << '\n';
}

void TokenLog::finish()
{
    out_.close();
    if (!out_) throw std::runtime_error(path_ + ": cannot write the token log");
    std::error_code ec;
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) throw std::runtime_error(path_ + ": cannot write the token log (" + ec.message() + ")");
}

}  // namespace gaugehost
