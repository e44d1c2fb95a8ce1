/*
 * Looks options up by scanning argv from the left, so the first match wins.
 */
#pragma once

// `--name value` options of the benchmark programs.
#include <cstdlib>
#include <cstring>
#include <string>

inline const char* opcao(int argc, char** argv, const char* nome, const char* padrao) {
    // A name given last has no value after it and is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], nome) == 0)
            return argv[i + 1];
    return padrao;
}

inline long opcaoInteira(int argc, char** argv, const char* nome, long padrao) {
    const char* v = opcao(argc, argv, nome, nullptr);
    // Text with no leading number yields 0, not `padrao`.
    return v ? std::strtol(v, nullptr, 10) : padrao;
}
