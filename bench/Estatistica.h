#pragma once

// Summaries and the one output format every benchmark shares. A figure line is
//   R|figure|median|min|max|unit|note
// and an information line (shown under the table) is
//   I|text
// scripts/bench collects both into its single table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct TResumo {
    double mediana = NAN;
    double minimo = NAN;
    double maximo = NAN;
};

inline TResumo resume(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double mediana = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {mediana, v.front(), v.back()};
}

// Nearest-rank percentile of an already sorted series.
inline double percentil(const std::vector<double>& ordenados, double p) {
    if (ordenados.empty())
        return NAN;
    size_t i = size_t(std::ceil(p / 100.0 * double(ordenados.size())));
    i = std::clamp<size_t>(i, 1, ordenados.size());
    return ordenados[i - 1];
}

inline std::string numero(double v) {
    if (std::isnan(v))
        return "-";
    char b[64];
    if (std::fabs(v) >= 100 || v == std::floor(v))
        std::snprintf(b, sizeof b, "%.0f", v);
    else
        std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

inline void figura(const std::string& nome, const TResumo& r, const std::string& unidade,
                   const std::string& nota = {}) {
    std::printf("R|%s|%s|%s|%s|%s|%s\n", nome.c_str(), numero(r.mediana).c_str(),
                numero(r.minimo).c_str(), numero(r.maximo).c_str(), unidade.c_str(), nota.c_str());
    std::fflush(stdout);
}

// A single derived value (a ratio, a count): no spread to show.
inline void valor(const std::string& nome, double v, const std::string& unidade,
                  const std::string& nota = {}) {
    std::printf("R|%s|%s|||%s|%s\n", nome.c_str(), numero(v).c_str(), unidade.c_str(),
                nota.c_str());
    std::fflush(stdout);
}

// Publications per second (over 1 s windows) and latency p50 / p99 of a load
// run; `latenciasMs` sorted.
inline void figurasDeCarga(const std::string& nome, const std::vector<double>& porSegundo,
                           const std::vector<double>& latenciasMs, const std::string& nota) {
    const std::vector<double>& lat = latenciasMs;
    figura(nome + ": publications/s", resume(porSegundo), "1/s", nota);
    figura(nome + ": latency p50", {percentil(lat, 50), lat.empty() ? NAN : lat.front(), NAN}, "ms",
           "min shown");
    figura(nome + ": latency p99", {percentil(lat, 99), NAN, lat.empty() ? NAN : lat.back()}, "ms",
           "max shown");
}

inline void informa(const std::string& texto) {
    std::printf("I|%s\n", texto.c_str());
    std::fflush(stdout);
}
